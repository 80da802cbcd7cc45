/*
 * Draws parts of one image into another through an affine map. spriteTransform builds the map from
 * game-style placement, and drawImage inverts it to find a source point for each destination
 * pixel, which leaves no holes when a sprite is enlarged or turned. drawNineSlice reduces to up to
 * nine drawImage calls. Colours are handled premultiplied, so weighted sums and opacity apply to
 * all four components alike.
 */
#include "Compose.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

Affine spriteTransform(const AtlasRect& src, Vec2 position, Vec2 anchor, Vec2 scale,
                       float rotationDegrees) {
    // Source pixels run y down; the anchor is given y up, as the game gives it.
    Vec2 pivot{anchor.x * src.w, (1 - anchor.y) * src.h};
    float r = rotationDegrees * kPi / 180;
    float cs = std::cos(r), sn = std::sin(r);
    Affine m;
    m.a = cs * scale.x;
    m.b = sn * scale.x;
    m.c = -sn * scale.y;
    m.d = cs * scale.y;
    // The pivot is mapped with no translation yet, and the offset then moves it onto `position`.
    // For a 200 x 100 source with anchor (0.5, 0) the pivot is (100, 100), the middle of the
    // bottom edge.
    Vec2 p = m.apply(pivot);
    m.tx = position.x - p.x;
    m.ty = position.y - p.y;
    return m;
}

namespace {

Pixel sample(const Image& src, const AtlasRect& r, float x, float y) {
    // Bilinear, clamped to the rectangle's edge (as the atlas's extruded padding does).
    float fx = x - 0.5f, fy = y - 0.5f;
    // Pixel centres lie at half coordinates. floor is needed because x = 0.2 gives fx = -0.3,
    // which must land on pixel -1 before the clamp; a plain cast would give 0.
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    Pixel out;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            int sx = std::clamp(x0 + i, 0, r.w - 1), sy = std::clamp(y0 + j, 0, r.h - 1);
            float w = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
            const Pixel& p = src.at(r.x + sx, r.y + sy);
            out.r += p.r * w, out.g += p.g * w, out.b += p.b * w, out.a += p.a * w;
        }
    }
    return out;
}

}  // namespace

void drawImage(Image& dst, const Image& src, const AtlasRect& r, const Affine& m, Color tintColor,
               float opacity) {
    Vec2 corners[4] = {m.apply({0, 0}), m.apply({static_cast<float>(r.w), 0}),
                       m.apply({0, static_cast<float>(r.h)}),
                       m.apply({static_cast<float>(r.w), static_cast<float>(r.h)})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (Vec2 c : corners) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    float det = m.a * m.d - m.b * m.c;
    // A zero scale flattens the sprite and has no inverse, so nothing is drawn. Mirroring only
    // makes the determinant negative and works.
    if (std::fabs(det) < 1e-9f) {
        return;
    }
    // Inverse of the linear part.
    float ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
    // The box is widened by a pixel against rounding and clipped to the destination; the exact
    // test against the source rectangle comes per pixel.
    int px0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
    int py0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
    int px1 = std::min(dst.width(), static_cast<int>(std::ceil(x1)) + 1);
    int py1 = std::min(dst.height(), static_cast<int>(std::ceil(y1)) + 1);
    for (int y = py0; y < py1; ++y) {
        for (int x = px0; x < px1; ++x) {
            float dx = x + 0.5f - m.tx, dy = y + 0.5f - m.ty;
            float sx = ia * dx + ic * dy, sy = ib * dx + id * dy;
            if (sx < 0 || sy < 0 || sx >= r.w || sy >= r.h) {
                continue;
            }
            Pixel p = sample(src, r, sx, sy);
            float k = opacity;
            dst.blendPremul(
                x, y,
                {p.r * tintColor.r * k, p.g * tintColor.g * k, p.b * tintColor.b * k, p.a * k});
        }
    }
}

void drawNineSlice(Image& dst, const Image& src, const AtlasRect& r, float x, float y, float w,
                   float h, float opacity) {
    // Whole pixels: a width of 50 gives corners of 16 and a middle of 18.
    const int cw = r.w / 3, ch = r.h / 3;
    const int sxs[4] = {0, cw, r.w - cw, r.w};
    const int sys[4] = {0, ch, r.h - ch, r.h};
    const float dxs[4] = {x, x + cw, x + w - cw, x + w};
    const float dys[4] = {y, y + ch, y + h - ch, y + h};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            AtlasRect piece{r.x + sxs[i], r.y + sys[j], sxs[i + 1] - sxs[i], sys[j + 1] - sys[j]};
            float pw = dxs[i + 1] - dxs[i], ph = dys[j + 1] - dys[j];
            // A target narrower than its two corners has a middle of negative width, which is
            // skipped.
            if (piece.w <= 0 || piece.h <= 0 || pw <= 0 || ph <= 0) {
                continue;
            }
            Affine m;
            m.a = pw / piece.w;
            m.d = ph / piece.h;
            m.tx = dxs[i];
            m.ty = dys[j];
            drawImage(dst, src, piece, m, kWhite, opacity);
        }
    }
}

Image downsample(const Image& src, int f) {
    // Leftover columns and rows are dropped: 101 pixels by a factor of 2 give 50.
    Image out(src.width() / f, src.height() / f);
    float inv = 1.0f / (f * f);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            Pixel acc;
            for (int j = 0; j < f; ++j) {
                for (int i = 0; i < f; ++i) {
                    const Pixel& p = src.at(x * f + i, y * f + j);
                    acc.r += p.r, acc.g += p.g, acc.b += p.b, acc.a += p.a;
                }
            }
            out.at(x, y) = {acc.r * inv, acc.g * inv, acc.b * inv, acc.a * inv};
        }
    }
    return out;
}

}  // namespace assetgen
