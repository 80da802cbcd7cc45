/*
 * Draws a textured, coloured triangle into 32-bit pixels, one row at a time, in integer
 * arithmetic. The setup in make turns vertices into doubled corner coordinates, texel corners,
 * edge biases and blend flags, and drawRow only reads these, so make must have returned true
 * first. Three edge weights decide which pixels are inside and also mix texel positions and
 * colours. The texels are kept by pointer and must outlive the drawing.
 */
#include "engine/backend/sdl/SoftwareTriangle.h"

#include <algorithm>

namespace engine {

namespace {

// AB × AC, in half pixels.
int64_t cross(const int* a, const int* b, int64_t cx, int64_t cy) {
    // Positive when the third point lies clockwise of the edge, with y pointing down; zero when it
    // is on the edge.
    return int64_t(b[0] - a[0]) * (cy - a[1]) - int64_t(b[1] - a[1]) * (cx - a[0]);
}

// With y down, a clockwise triangle's top edge runs right and its left edges run up. Only these
// own the pixel centres lying on them, so two triangles sharing an edge do not both draw such a
// pixel.
bool topLeft(const int* a, const int* b, bool clockwise) {
    if (clockwise)
        return (a[1] == b[1] && a[0] < b[0]) || b[1] < a[1];
    return (a[1] == b[1] && b[0] < a[0]) || a[1] < b[1];
}

// n / d for d > 0, as quotient and remainder of the floor division, so that
// a sum can be stepped without dividing again.
struct Quotient {
    int64_t q = 0, r = 0;  // n = q·d + r, 0 <= r < d
    static Quotient of(int64_t n, int64_t d) {
        Quotient out{n / d, n % d};
        // C++ leaves a negative remainder: -7 / 3 gives -2 and -1, corrected here to -3 and 2.
        if (out.r < 0) {
            out.r += d;
            --out.q;
        }
        return out;
    }
    void add(const Quotient& o, int64_t d) {
        q += o.q;
        r += o.r;
        // Both remainders are below d, so their sum is below 2d and one carry is enough.
        if (r >= d) {
            r -= d;
            ++q;
        }
    }
    // n / d as C++ divides: rounded towards zero.
    int64_t towardsZero() const { return q + (q < 0 && r != 0 ? 1 : 0); }
};

bool sameColor(const Color4B& a, const Color4B& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace

bool SoftwareTriangle::hasUprightCorner(const Vertex v[3]) {
    for (int i = 0; i < 3; ++i) {
        const Vertex& c = v[i];
        const Vertex& a = v[(i + 1) % 3];
        const Vertex& b = v[(i + 2) % 3];
        // Exact comparison of the raw coordinates: one side must be vertical and the other
        // horizontal, in either order.
        if ((a.x == c.x && b.y == c.y) || (a.y == c.y && b.x == c.x))
            return true;
    }
    return false;
}

// On false, t may be partly written and must not be drawn.
bool SoftwareTriangle::make(const Vertex v[3], const uint32_t* texels, int pitch, int w, int h,
                            Blend blend, SoftwareTriangle& t) {
    if (!texels || w <= 0 || h <= 0)
        return false;
    int s[3][2];
    for (int i = 0; i < 3; ++i) {
        // Whole pixels, then half pixels; whole texels.
        t.d_[i][0] = static_cast<int>(v[i].x) * 2;
        t.d_[i][1] = static_cast<int>(v[i].y) * 2;
        s[i][0] = static_cast<int>(v[i].u * static_cast<float>(w));
        s[i][1] = static_cast<int>(v[i].v * static_cast<float>(h));
        t.c_[i][0] = v[i].color.r;
        t.c_[i][1] = v[i].color.g;
        t.c_[i][2] = v[i].color.b;
        t.c_[i][3] = v[i].color.a;
    }
    // Taken after the cut to whole pixels, so a sliver whose corners fall in line is refused. The
    // three weights at any point add up to this value.
    const int64_t area = cross(t.d_[0], t.d_[1], t.d_[2][0], t.d_[2][1]);
    if (area == 0)
        return false;
    t.x0 = std::min({t.d_[0][0], t.d_[1][0], t.d_[2][0]}) / 2;
    t.y0 = std::min({t.d_[0][1], t.d_[1][1], t.d_[2][1]}) / 2;
    t.x1 = std::max({t.d_[0][0], t.d_[1][0], t.d_[2][0]}) / 2;
    t.y1 = std::max({t.d_[0][1], t.d_[1][1], t.d_[2][1]}) / 2;
    if (t.x1 <= t.x0 || t.y1 <= t.y0)
        return false;
    // Interpolated up to the highest texel included, not one past it.
    for (int axis = 0; axis < 2; ++axis) {
        const int lo = std::min({s[0][axis], s[1][axis], s[2][axis]});
        const int hi = std::max({s[0][axis], s[1][axis], s[2][axis]});
        // Corners at texels 0 and 16 become 0 and 15; when all are equal, nothing is taken off.
        if (hi > lo)
            for (auto& p : s)
                p[axis] -= p[axis] == hi ? 1 : 0;
    }
    const bool clockwise = area > 0;
    // The sign makes weights positive inside for either winding, and the area positive, as
    // Quotient requires.
    t.sign_ = clockwise ? 1 : -1;
    t.area_ = static_cast<int>(clockwise ? area : -area);
    // Weights are whole numbers, so -1 shuts out just those that are exactly zero: centres on an
    // edge that is neither top nor left.
    t.bias_[0] = topLeft(t.d_[1], t.d_[2], clockwise) ? 0 : -1;
    t.bias_[1] = topLeft(t.d_[2], t.d_[0], clockwise) ? 0 : -1;
    t.bias_[2] = topLeft(t.d_[0], t.d_[1], clockwise) ? 0 : -1;
    // The third weight is area - w0 - w1, so only differences from corner 2 are needed, plus
    // corner 2 times the area.
    t.s2s0x_ = s[0][0] - s[2][0];
    t.s2s1x_ = s[1][0] - s[2][0];
    t.s2s0y_ = s[0][1] - s[2][1];
    t.s2s1y_ = s[1][1] - s[2][1];
    // In 32 bits, wrapping as SDL's own product does on a huge triangle.
    auto times = [](int a, int b) {
        // Multiplied unsigned because signed overflow is undefined.
        return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    };
    t.s2xArea_ = times(s[2][0], t.area_);
    t.s2yArea_ = times(s[2][1], t.area_);
    t.texels_ = texels;
    t.pitch_ = pitch;
    t.w_ = w;
    t.h_ = h;
    t.blend_ = blend;
    t.uniform_ = sameColor(v[0].color, v[1].color) && sameColor(v[1].color, v[2].color);
    t.modColor_ = false;
    t.modAlpha_ = false;
    for (const auto& c : t.c_) {
        t.modColor_ = t.modColor_ || c[0] != 255 || c[1] != 255 || c[2] != 255;
        t.modAlpha_ = t.modAlpha_ || c[3] != 255;
    }
    const bool modulated = !t.uniform_ || t.modColor_ || t.modAlpha_;
    // Texels can be stored whole only if nothing tints, fades or blends them.
    t.plainCopy_ = blend == Blend::None && !modulated;
    return true;
}

// Here row[x] is written without a bounds check: the caller must keep from and to within the row,
// and row must point at its x = 0.
void SoftwareTriangle::drawRow(uint32_t* row, int y, int from, int to) const {
    // Corners are even and pixel centres odd in half pixels: pixel 3 has its centre at 7.
    const int64_t cy = 2 * int64_t(y) + 1, cx = 2 * int64_t(from) + 1;
    // The weights at the row's first pixel, and what a pixel to the right adds.
    int64_t w0 = sign_ * cross(d_[1], d_[2], cx, cy);
    int64_t w1 = sign_ * cross(d_[2], d_[0], cx, cy);
    int64_t w2 = sign_ * cross(d_[0], d_[1], cx, cy);
    // One pixel is two half pixels, hence the factor 2 on each edge's height.
    const int64_t step0 = 2 * sign_ * int64_t(d_[1][1] - d_[2][1]);
    const int64_t step1 = 2 * sign_ * int64_t(d_[2][1] - d_[0][1]);
    const int64_t step2 = 2 * sign_ * int64_t(d_[0][1] - d_[1][1]);
    // The texel's coordinates are (weights · corners) / area, rounded towards
    // zero: divided once where the row enters the triangle, then stepped
    // with the remainder kept, pixel by pixel.
    const int64_t area = area_;
    Quotient u, v;
    const Quotient du = Quotient::of(step0 * s2s0x_ + step1 * s2s1x_, area);
    const Quotient dv = Quotient::of(step0 * s2s0y_ + step1 * s2s1y_, area);
    bool entered = false;
    for (int x = from; x < to; ++x, w0 += step0, w1 += step1, w2 += step2) {
        if (w0 + bias_[0] < 0 || w1 + bias_[1] < 0 || w2 + bias_[2] < 0) {
            if (entered)
                break;  // a triangle crosses a row once
            continue;
        }
        if (!entered) {
            // Skipped pixels have moved the weights on but not u and v, so these start from the
            // current weights.
            u = Quotient::of(w0 * s2s0x_ + w1 * s2s1x_ + s2xArea_, area);
            v = Quotient::of(w0 * s2s0y_ + w1 * s2s1y_ + s2yArea_, area);
            entered = true;
        } else {
            u.add(du, area);
            v.add(dv, area);
        }
        const int sx = static_cast<int>(u.towardsZero());
        const int sy = static_cast<int>(v.towardsZero());
        // The clamp keeps the read inside the picture even if a wrapped product threw the
        // coordinates far off.
        const uint32_t texel = texels_[static_cast<ptrdiff_t>(std::clamp(sy, 0, h_ - 1)) * pitch_ +
                                       std::clamp(sx, 0, w_ - 1)];
        if (plainCopy_) {
            row[x] = texel;
            continue;
        }
        uint32_t sr = (texel >> 16) & 0xFF, sg = (texel >> 8) & 0xFF, sb = texel & 0xFF,
                 sa = texel >> 24;
        const uint32_t d = row[x];
        uint32_t dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF, da = d >> 24;
        uint32_t mr = c_[0][0], mg = c_[0][1], mb = c_[0][2], ma = c_[0][3];
        if (!uniform_) {
            auto mix = [&](int k) {
                // Weights 8, 8 and 16 over area 32 with reds 255, 0 and 0 give 2040 / 32, so 63.
                return static_cast<uint32_t>((w0 * c_[0][k] + w1 * c_[1][k] + w2 * c_[2][k]) /
                                             area_);
            };
            mr = mix(0);
            mg = mix(1);
            mb = mix(2);
            ma = mix(3);
        }
        if (modColor_) {
            sr = sr * mr / 255;
            sg = sg * mg / 255;
            sb = sb * mb / 255;
        }
        if (modAlpha_)
            sa = sa * ma / 255;
        // Blending needs colour already multiplied by alpha; at 255 that would change nothing.
        if (blend_ != Blend::None && sa < 255) {
            sr = sr * sa / 255;
            sg = sg * sa / 255;
            sb = sb * sa / 255;
        }
        switch (blend_) {
            case Blend::None:
                dr = sr;
                dg = sg;
                db = sb;
                da = sa;
                break;
            case Blend::Alpha:
                // Source 100 at alpha 128 over 100 gives 100 + 49 = 149. The source is at most sa
                // and the rest at most 255 - sa, so no clamp is needed.
                dr = sr + (255 - sa) * dr / 255;
                dg = sg + (255 - sa) * dg / 255;
                db = sb + (255 - sa) * db / 255;
                da = sa + (255 - sa) * da / 255;
                break;
            case Blend::Add:
                // Clamped, or a sum such as 200 + 100 would spill into the next channel's bits.
                // The destination's alpha stays as it was.
                dr = std::min(255u, sr + dr);
                dg = std::min(255u, sg + dg);
                db = std::min(255u, sb + db);
                break;
        }
        row[x] = da << 24 | dr << 16 | dg << 8 | db;
    }
}

}  // namespace engine
