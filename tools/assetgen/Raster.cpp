/*
 * A small anti-aliased software rasteriser with image effects and repeatable noise. A shape is a
 * signed distance function, negative inside, plus a bounding box; a paint is a function from a
 * point to a straight colour. Canvas walks the pixels of the box, samples the distance at each
 * pixel centre in points, turns it into coverage and blends the paint into a premultiplied Image.
 * Shapes and paints capture copies of their inputs, so they can be combined and kept after those
 * are gone. The effects work on whole images and rely on the pixels being premultiplied.
 */
#include "Raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace assetgen {

// --- vectors and colours ------------------------------------------------------

float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
float length(Vec2 a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}
Vec2 rotate(Vec2 v, float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
Vec2 polar(float radius, float radians) {
    return {radius * std::cos(radians), radius * std::sin(radians)};
}

float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
// e0 and e1 must differ, as their difference is the divisor. With e0 above e1 the ramp falls
// instead: smoothstep(1, 0, x) is 1 at x = 0 and 0 at x = 1.
float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// The channels are given as 0 to 255, but alpha is already 0 to 1.
Color rgb(int r, int g, int b, float a) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}
// t is not clamped, so values outside 0 to 1 extrapolate past a or b.
Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
Color withAlpha(Color c, float a) {
    return {c.r, c.g, c.b, a};
}
Color darker(Color c, float amount) {
    float f = 1 - amount;
    return {c.r * f, c.g * f, c.b * f, c.a};
}
Color lighter(Color c, float amount) {
    return {c.r + (1 - c.r) * amount, c.g + (1 - c.g) * amount, c.b + (1 - c.b) * amount, c.a};
}

// --- image --------------------------------------------------------------------

Image::Image(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height) {}

// Source-over with a straight colour, which is premultiplied here by its effective alpha.
// Half-covered opaque red over opaque white gives r = 0.5 + 0.5 = 1, g = b = 0.5 and alpha 1. The
// position is not checked here, so callers clip first.
void Image::blend(int x, int y, Color c, float coverage) {
    float a = c.a * coverage;
    if (a <= 0) {
        return;
    }
    Pixel& p = at(x, y);
    float k = 1 - a;
    p.r = c.r * a + p.r * k;
    p.g = c.g * a + p.g * k;
    p.b = c.b * a + p.b * k;
    p.a = a + p.a * k;
}

void Image::blendPremul(int x, int y, Pixel s) {
    // All four channels are tested, not just alpha: a premultiplied pixel with colour but zero
    // alpha still adds its light to what is below.
    if (s.a <= 0 && s.r <= 0 && s.g <= 0 && s.b <= 0) {
        return;
    }
    Pixel& p = at(x, y);
    float k = 1 - s.a;
    p.r = s.r + p.r * k;
    p.g = s.g + p.g * k;
    p.b = s.b + p.b * k;
    p.a = s.a + p.a * k;
}

// --- boxes and shapes -----------------------------------------------------------

Box unite(Box a, Box b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
// Boxes that do not meet give an inverted result, with x1 before x0 or y1 before y0. Once the gap
// exceeds the pixel margin, the canvas loops run zero times.
Box intersect(Box a, Box b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
Box grow(Box b, float d) {
    return {b.x0 - d, b.y0 - d, b.x1 + d, b.y1 + d};
}

Shape circle(Vec2 c, float r) {
    return {[c, r](Vec2 p) { return length(p - c) - r; }, {c.x - r, c.y - r, c.x + r, c.y + r}};
}

Shape ellipse(Vec2 c, float rx, float ry) {
    // Not an exact distance, but close enough at the edge for anti-aliasing.
    return {[c, rx, ry](Vec2 p) {
                // Scaled so that the ellipse becomes the unit circle. With rx = 4 and ry = 2, a
                // point 6 to the right of the centre has l = 1.5 and a local radius of 4, giving
                // (1.5 - 1) * 4 = 2.
                Vec2 q{(p.x - c.x) / rx, (p.y - c.y) / ry};
                float l = length(q);
                // At the centre there is no direction to divide out, so the nearest edge, the
                // shorter radius, is used.
                if (l < 1e-6f) {
                    return -std::min(rx, ry);
                }
                // Distance scaled by the local radius along the ray.
                Vec2 dir{q.x / l, q.y / l};
                float radius = length({dir.x * rx, dir.y * ry});
                return (l - 1) * radius;
            },
            {c.x - rx, c.y - ry, c.x + rx, c.y + ry}};
}

Shape rect(float x, float y, float w, float h) {
    return roundRect(x, y, w, h, 0);
}

Shape roundRect(float x, float y, float w, float h, float radius) {
    // A radius above half the shorter side is cut to that half, so a 100 by 20 box with radius 50
    // gets radius 10 and becomes a pill.
    float r = std::min(radius, std::min(w, h) * 0.5f);
    Vec2 c{x + w * 0.5f, y + h * 0.5f};
    // The box is shrunk by r and the distance then reduced by r, which rounds the corners. For 10
    // by 4 with r = 1, half is (4, 1); the middle of the right side has d = (1, -1), and 1 + 0 - 1
    // = 0 puts it on the edge.
    Vec2 half{w * 0.5f - r, h * 0.5f - r};
    return {[c, half, r](Vec2 p) {
                Vec2 d{std::fabs(p.x - c.x) - half.x, std::fabs(p.y - c.y) - half.y};
                Vec2 outside{std::max(d.x, 0.0f), std::max(d.y, 0.0f)};
                return length(outside) + std::min(std::max(d.x, d.y), 0.0f) - r;
            },
            {x, y, x + w, y + h}};
}

// Needs at least one point, and neighbouring points must differ because each edge is divided by
// its squared length. The last point joins back to the first, and either winding works because the
// sign only counts crossings.
Shape polygon(std::vector<Vec2> pts) {
    Box box{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
            std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    for (Vec2 p : pts) {
        box = unite(box, {p.x, p.y, p.x, p.y});
    }
    return {[pts = std::move(pts)](Vec2 p) {
                // Exact distance to the edges; the sign from the crossing count.
                size_t n = pts.size();
                // Distances stay squared until the end, so a single square root serves all the
                // edges.
                float d = dot(p - pts[0], p - pts[0]);
                float s = 1;
                // j trails i by one, starting at the last point, so the closing edge is handled
                // first.
                for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
                    Vec2 e = pts[j] - pts[i];
                    Vec2 w = p - pts[i];
                    float t = std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
                    Vec2 b = w - e * t;
                    d = std::min(d, dot(b, b));
                    bool c1 = p.y >= pts[i].y, c2 = p.y < pts[j].y;
                    bool c3 = e.x * w.y > e.y * w.x;
                    // The edge spans the point's height and passes on the counted side of it, in
                    // either direction. Each such crossing flips the sign, so an odd count ends
                    // negative, meaning inside.
                    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) {
                        s = -s;
                    }
                }
                return s * std::sqrt(d);
            },
            box};
}

Shape segment(Vec2 a, Vec2 b, float hw) {
    Box box{std::min(a.x, b.x) - hw, std::min(a.y, b.y) - hw, std::max(a.x, b.x) + hw,
            std::max(a.y, b.y) + hw};
    return {[a, b, hw](Vec2 p) {
                Vec2 pa = p - a, ba = b - a;
                float len2 = dot(ba, ba);
                // The nearest point on the segment, as a fraction from a to b. Clamping gives
                // round ends, and when a equals b the shape is a circle of radius hw.
                float h = len2 > 0 ? std::clamp(dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
                return length(pa - ba * h) - hw;
            },
            box};
}

// Needs at least two points. The pieces are joined into one shape, so a translucent fill covers
// the joints once instead of darkening where segments overlap.
Shape polyline(const std::vector<Vec2>& pts, float hw) {
    Shape s = segment(pts[0], pts[1], hw);
    for (size_t i = 2; i < pts.size(); ++i) {
        s = s | segment(pts[i - 1], pts[i], hw);
    }
    return s;
}

Shape ring(Vec2 c, float r, float hw) {
    // Covers distances from r - hw to r + hw: r = 10 and hw = 2 fills from 8 to 12.
    return {[c, r, hw](Vec2 p) { return std::fabs(length(p - c) - r) - hw; },
            {c.x - r - hw, c.y - r - hw, c.x + r + hw, c.y + r + hw}};
}

// Sweeps from a0 up to a1, so a1 should not be below a0. The box is that of the full ring, which
// is larger than needed but never cuts the arc.
Shape arc(Vec2 c, float r, float a0, float a1, float hw) {
    Vec2 e0 = c + polar(r, a0), e1 = c + polar(r, a1);
    return {[c, r, a0, a1, hw, e0, e1](Vec2 p) {
                Vec2 d = p - c;
                float a = std::atan2(d.y, d.x);
                // Bring the angle into [a0, a0 + 2pi).
                while (a < a0) {
                    a += 2 * kPi;
                }
                while (a >= a0 + 2 * kPi) {
                    a -= 2 * kPi;
                }
                if (a <= a1) {
                    return std::fabs(length(d) - r) - hw;
                }
                // Beyond the sweep the nearer end point decides, which gives the arc round caps.
                return std::min(length(p - e0), length(p - e1)) - hw;
            },
            {c.x - r - hw, c.y - r - hw, c.x + r + hw, c.y + r + hw}};
}

Shape star(Vec2 c, float outer, float inner, int points, float rotation) {
    std::vector<Vec2> pts;
    for (int i = 0; i < points * 2; ++i) {
        // Outer and inner corners alternate, pi / points apart: five points make ten corners at 36
        // degree steps. As y grows downwards, the quarter turn taken off puts the first tip
        // straight up.
        float a = rotation + i * kPi / points - kPi / 2;
        pts.push_back(c + polar(i % 2 == 0 ? outer : inner, a));
    }
    return polygon(std::move(pts));
}

Shape regularPolygon(Vec2 c, float radius, int sides, float rotation) {
    std::vector<Vec2> pts;
    for (int i = 0; i < sides; ++i) {
        pts.push_back(c + polar(radius, rotation + i * 2 * kPi / sides - kPi / 2));
    }
    return polygon(std::move(pts));
}

Shape operator|(const Shape& a, const Shape& b) {
    // The smaller distance wins, so a point is inside when it is inside either shape. The stored
    // functions are copied, so the operands may be temporaries.
    return {[sa = a.sdf, sb = b.sdf](Vec2 p) { return std::min(sa(p), sb(p)); },
            unite(a.box, b.box)};
}
Shape operator&(const Shape& a, const Shape& b) {
    return {[sa = a.sdf, sb = b.sdf](Vec2 p) { return std::max(sa(p), sb(p)); },
            intersect(a.box, b.box)};
}
Shape operator-(const Shape& a, const Shape& b) {
    // Negating b's distance swaps its inside and outside. Cutting can only shrink a, so a's box
    // still holds the result.
    return {[sa = a.sdf, sb = b.sdf](Vec2 p) { return std::max(sa(p), -sb(p)); }, a.box};
}
Shape offset(const Shape& s, float d) {
    // A positive d grows the shape and a negative one shrinks it; the box is never shrunk, which
    // costs some empty pixels but loses nothing.
    return {[sf = s.sdf, d](Vec2 p) { return sf(p) - d; }, grow(s.box, std::max(d, 0.0f))};
}
Shape outline(const Shape& s, float hw) {
    // The absolute value folds the inside onto the outside, leaving a band that reaches hw to each
    // side of the edge, 2 * hw wide in all.
    return {[sf = s.sdf, hw](Vec2 p) { return std::fabs(sf(p)) - hw; }, grow(s.box, hw)};
}
Shape translate(const Shape& s, Vec2 d) {
    // The shape moves by d because the sample point moves by -d.
    return {[sf = s.sdf, d](Vec2 p) { return sf(p - d); },
            {s.box.x0 + d.x, s.box.y0 + d.y, s.box.x1 + d.x, s.box.y1 + d.y}};
}

// --- paints -----------------------------------------------------------------------

namespace {

// Needs at least one stop, in ascending order. Before the first and after the last the end colours
// hold. With stops at 0 and 0.5, t = 0.25 gives an even mix; two stops at the same position make a
// hard edge.
Color sampleStops(const std::vector<Stop>& stops, float t) {
    if (t <= stops.front().at) {
        return stops.front().color;
    }
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            float span = stops[i].at - stops[i - 1].at;
            float u = span > 0 ? (t - stops[i - 1].at) / span : 1.0f;
            return mix(stops[i - 1].color, stops[i].color, u);
        }
    }
    return stops.back().color;
}

}  // namespace

Paint solid(Color c) {
    return [c](Vec2) { return c; };
}

Paint linear(Vec2 from, Vec2 to, std::initializer_list<Stop> list) {
    // Copied because the array behind an initializer_list does not live as long as the returned
    // paint.
    std::vector<Stop> stops(list);
    Vec2 d = to - from;
    float len2 = dot(d, d);
    return [from, d, len2, stops](Vec2 p) {
        // Projects the point onto the line: 0 at from, 1 at to. With both ends equal there is no
        // direction, so t is 0 everywhere.
        float t = len2 > 0 ? dot(p - from, d) / len2 : 0.0f;
        return sampleStops(stops, t);
    };
}

Paint radial(Vec2 c, float radius, std::initializer_list<Stop> list) {
    std::vector<Stop> stops(list);
    // t is 0 at the centre and 1 at radius, which must not be zero.
    return [c, radius, stops](Vec2 p) { return sampleStops(stops, length(p - c) / radius); };
}

// --- canvas -----------------------------------------------------------------------

namespace {

struct PixelSpan {
    int x0, y0, x1, y1;
};

// Turns a box in points into a half-open pixel range clipped to the image, so the loops using it
// never index outside. At scale 2, x from 1 to 3 becomes pixels 1 up to but not including 7.
PixelSpan pixelSpan(const Image& img, Box b, float scale) {
    // One pixel of margin for the anti-aliased edge.
    int x0 = static_cast<int>(std::floor(b.x0 * scale)) - 1;
    int y0 = static_cast<int>(std::floor(b.y0 * scale)) - 1;
    int x1 = static_cast<int>(std::ceil(b.x1 * scale)) + 1;
    int y1 = static_cast<int>(std::ceil(b.y1 * scale)) + 1;
    return {std::max(x0, 0), std::max(y0, 0), std::min(x1, img.width()),
            std::min(y1, img.height())};
}

inline float coverage(float distancePoints, float scale) {
    // The edge is spread over one pixel: distance 0 gives one half, half a pixel inside gives 1
    // and half a pixel outside gives 0. At scale 2, half a pixel is 0.25 points.
    return clamp01(0.5f - distancePoints * scale);
}

}  // namespace

void Canvas::fill(const Shape& shape, const Paint& paint, float opacity) {
    PixelSpan s = pixelSpan(image_, shape.box, scale_);
    for (int y = s.y0; y < s.y1; ++y) {
        for (int x = s.x0; x < s.x1; ++x) {
            // The pixel centre in points. Shapes and paints see only points, so the same drawing
            // works at another scale.
            Vec2 p{(x + 0.5f) / scale_, (y + 0.5f) / scale_};
            float cov = coverage(shape.sdf(p), scale_);
            if (cov > 0) {
                image_.blend(x, y, paint(p), cov * opacity);
            }
        }
    }
}

void Canvas::fill(const Shape& shape, Color color, float opacity) {
    fill(shape, solid(color), opacity);
}

void Canvas::fillClipped(const Shape& shape, const Shape& clip, const Paint& paint, float opacity) {
    PixelSpan s = pixelSpan(image_, intersect(shape.box, clip.box), scale_);
    for (int y = s.y0; y < s.y1; ++y) {
        for (int x = s.x0; x < s.x1; ++x) {
            Vec2 p{(x + 0.5f) / scale_, (y + 0.5f) / scale_};
            float cov = coverage(shape.sdf(p), scale_);
            if (cov <= 0) {
                continue;
            }
            // The two coverages are multiplied, so where both edges run through the same pixel
            // centre it gets 0.5 * 0.5 = 0.25.
            cov *= coverage(clip.sdf(p), scale_);
            if (cov > 0) {
                image_.blend(x, y, paint(p), cov * opacity);
            }
        }
    }
}

void Canvas::erase(const Shape& shape, float amount) {
    PixelSpan s = pixelSpan(image_, shape.box, scale_);
    for (int y = s.y0; y < s.y1; ++y) {
        for (int x = s.x0; x < s.x1; ++x) {
            Vec2 p{(x + 0.5f) / scale_, (y + 0.5f) / scale_};
            // Scaling all four premultiplied channels by the same factor lowers the alpha but
            // leaves the straight colour as it was.
            float keep = 1 - coverage(shape.sdf(p), scale_) * amount;
            Pixel& px = image_.at(x, y);
            px.r *= keep;
            px.g *= keep;
            px.b *= keep;
            px.a *= keep;
        }
    }
}

void Canvas::fillAll(const Paint& paint) {
    for (int y = 0; y < image_.height(); ++y) {
        for (int x = 0; x < image_.width(); ++x) {
            // Blended rather than assigned, so a translucent paint keeps what was drawn before.
            image_.blend(x, y, paint({(x + 0.5f) / scale_, (y + 0.5f) / scale_}), 1.0f);
        }
    }
}

// --- image operations -----------------------------------------------------------------

namespace {

// One box pass along rows (or columns) with radius r, edges clamped to transparent.
void boxPass(std::vector<Pixel>& px, int w, int h, int r, bool horizontal) {
    int n = horizontal ? w : h;
    int lines = horizontal ? h : w;
    // Results are gathered here first, because the running sum still has to subtract the original
    // values of pixels already passed.
    std::vector<Pixel> line(n);
    float inv = 1.0f / (2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        auto idx = [&](int i) {
            return horizontal ? static_cast<size_t>(l) * w + i : static_cast<size_t>(i) * w + l;
        };
        Pixel acc;
        // Starts with the window centred on pixel 0. Each later step drops one pixel and adds one,
        // so the cost does not depend on r. This relies on a new Pixel starting at zero.
        for (int i = -r; i <= r; ++i) {
            if (i >= 0 && i < n) {
                const Pixel& p = px[idx(i)];
                acc.r += p.r, acc.g += p.g, acc.b += p.b, acc.a += p.a;
            }
        }
        for (int i = 0; i < n; ++i) {
            // The divisor stays 2 * r + 1 even where the window hangs over the border, so missing
            // pixels count as transparent. With r = 1, pixel 0 is the sum of two pixels divided by
            // 3.
            line[i] = {acc.r * inv, acc.g * inv, acc.b * inv, acc.a * inv};
            int out = i - r, in = i + r + 1;
            if (out >= 0) {
                const Pixel& p = px[idx(out)];
                acc.r -= p.r, acc.g -= p.g, acc.b -= p.b, acc.a -= p.a;
            }
            if (in < n) {
                const Pixel& p = px[idx(in)];
                acc.r += p.r, acc.g += p.g, acc.b += p.b, acc.a += p.a;
            }
        }
        for (int i = 0; i < n; ++i) {
            px[idx(i)] = line[i];
        }
    }
}

}  // namespace

void blur(Image& image, float radiusPixels) {
    // Three box passes of radius r approximate a gaussian of sigma ~ r.
    int r = std::max(1, static_cast<int>(std::lround(radiusPixels / 1.7f)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image.pixels(), image.width(), image.height(), r, true);
        boxPass(image.pixels(), image.width(), image.height(), r, false);
    }
}

void composite(Image& dst, const Image& src, int dx, int dy, float opacity) {
    for (int y = 0; y < src.height(); ++y) {
        int ty = y + dy;
        if (ty < 0 || ty >= dst.height()) {
            continue;
        }
        for (int x = 0; x < src.width(); ++x) {
            int tx = x + dx;
            if (tx < 0 || tx >= dst.width()) {
                continue;
            }
            Pixel p = src.at(x, y);
            // All four channels take the opacity, since the colour already contains alpha.
            dst.blendPremul(tx, ty, {p.r * opacity, p.g * opacity, p.b * opacity, p.a * opacity});
        }
    }
}

// Multiplies colour only and ignores c.a, so the coverage is unchanged and a white image takes
// exactly the colour c.
void tint(Image& image, Color c) {
    for (Pixel& p : image.pixels()) {
        p.r *= c.r;
        p.g *= c.g;
        p.b *= c.b;
    }
}

void dropShadow(Image& image, float scale, const Shape& shape, Color color, Vec2 off,
                float blurPoints) {
    // Built in an image of the same size, so the indices match below and any shadow past the
    // border is cut off. The offset and blur are in points; the blur is scaled to pixels here.
    Image shadow(image.width(), image.height());
    Canvas(shadow, scale).fill(translate(shape, off), color);
    blur(shadow, blurPoints * scale);
    // The shadow goes under what is already drawn.
    for (size_t i = 0; i < image.pixels().size(); ++i) {
        Pixel top = image.pixels()[i];
        Pixel& p = shadow.pixels()[i];
        float k = 1 - top.a;
        p = {top.r + p.r * k, top.g + p.g * k, top.b + p.b * k, top.a + p.a * k};
    }
    image = std::move(shadow);
}

// Gives transparent pixels near visible ones a neighbouring colour, so that filtering a
// straight-alpha texture does not mix black into its edges.
void bleedEdges(Image& image) {
    int w = image.width(), h = image.height();
    // Straight colours of the visible pixels, grown outwards a few rings at a time.
    std::vector<Color> colour(static_cast<size_t>(w) * h);
    std::vector<char> known(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Pixel& p = image.at(x, y);
            size_t i = static_cast<size_t>(y) * w + x;
            if (p.a > 0.002f) {
                colour[i] = {p.r / p.a, p.g / p.a, p.b / p.a, 1};
                known[i] = 1;
            }
        }
    }
    for (int ringStep = 0; ringStep < 4; ++ringStep) {
        // Neighbours are looked up in known while new pixels are marked in next, so each step
        // grows by exactly one ring whatever the scan order. A mark of 1 means visible and 2 means
        // filled in.
        std::vector<char> next = known;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                size_t i = static_cast<size_t>(y) * w + x;
                if (known[i]) {
                    continue;
                }
                Color sum{0, 0, 0, 0};
                int n = 0;
                for (int oy = -1; oy <= 1; ++oy) {
                    for (int ox = -1; ox <= 1; ++ox) {
                        int nx = x + ox, ny = y + oy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
                            continue;
                        }
                        size_t j = static_cast<size_t>(ny) * w + nx;
                        if (known[j]) {
                            sum.r += colour[j].r, sum.g += colour[j].g, sum.b += colour[j].b;
                            ++n;
                        }
                    }
                }
                if (n > 0) {
                    colour[i] = {sum.r / n, sum.g / n, sum.b / n, 1};
                    next[i] = 2;
                }
            }
        }
        known.swap(next);
    }
    // Only the straight colour changes; a transparent pixel stays transparent. The saved
    // file carries the colour in its RGB (see the PNG writer).
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            size_t i = static_cast<size_t>(y) * w + x;
            Pixel& p = image.at(x, y);
            if (known[i] == 2 && p.a <= 0.002f) {
                // Stored as a premultiplied pixel of a tiny alpha that rounds to 0 on save.
                const float tiny = 1e-6f;
                // savePng divides by this alpha and gets the colour back; an alpha of exactly 0
                // would be written as black.
                p = {colour[i].r * tiny, colour[i].g * tiny, colour[i].b * tiny, tiny};
            }
        }
    }
}

// --- noise --------------------------------------------------------------------------

uint32_t hash32(uint32_t x) {
    // Each step can be undone, so different inputs always give different results; 0 stays 0.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float hashUnit(int x, int y, uint32_t seed) {
    // y is hashed with the seed before x is mixed in, so swapping x and y does not simply repeat
    // the value.
    uint32_t h = hash32(static_cast<uint32_t>(x) * 0x9E3779B1u ^
                        hash32(static_cast<uint32_t>(y) + seed * 0x85EBCA77u));
    // The top 24 bits over 2^24 fit a float exactly, so the result is at least 0 and below 1.
    return (h >> 8) * (1.0f / 16777216.0f);
}

float valueNoise(float x, float y, uint32_t seed, int periodX, int periodY) {
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    float fx = x - xi, fy = y - yi;
    auto wrap = [](int v, int period) {
        if (period <= 0) {
            return v;
        }
        // C++ keeps the sign in a remainder: -1 % 4 is -1, which becomes 3. Wrapping the corners
        // makes the far side reuse the near side's values, so the noise tiles; a period of 0 or
        // less turns this off.
        int m = v % period;
        return m < 0 ? m + period : m;
    };
    auto corner = [&](int cx, int cy) {
        return hashUnit(wrap(cx, periodX), wrap(cy, periodY), seed);
    };
    // Smoothed weights have zero slope at the grid lines, which hides the cell borders.
    float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
    float a = corner(xi, yi), b = corner(xi + 1, yi);
    float c = corner(xi, yi + 1), d = corner(xi + 1, yi + 1);
    return a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy;
}

float fbm(float x, float y, uint32_t seed, int octaves, int periodX, int periodY) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // Each octave gets its own seed so the layers do not line up at the origin.
        sum += amp * valueNoise(x, y, seed + o * 101u, periodX, periodY);
        norm += amp;
        x *= 2, y *= 2;
        // The periods double along with the coordinates, so every octave still repeats over the
        // same tile.
        periodX *= 2, periodY *= 2;
        amp *= 0.5f;
    }
    // Dividing by the total weight keeps the range of a single octave: three octaves sum to 0.875.
    // At least one octave is needed.
    return sum / norm;
}

uint32_t Random::next() {
    // xorshift32
    state_ ^= state_ << 13;
    // state_ must not start at 0, because these steps would then return 0 forever.
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}
float Random::unit() {
    return (next() >> 8) * (1.0f / 16777216.0f);
}
float Random::range(float a, float b) {
    return a + (b - a) * unit();
}
int Random::intRange(int a, int b) {
    // Both ends are included, and b must not be below a: intRange(2, 4) takes a remainder of 0 to
    // 2 and adds 2.
    return a + static_cast<int>(next() % static_cast<uint32_t>(b - a + 1));
}

}  // namespace assetgen
