#pragma once
// A small raster library for drawing the game's art: anti-aliased shapes described by signed
// distance functions, gradients, blur, noise and compositing, into premultiplied RGBA images.
//
// Art is described in points; a Canvas maps points to pixels with a scale (1 or 2), so the 2x
// art is drawn at its own resolution instead of being upscaled.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace assetgen {

struct Vec2 {
    float x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vec2 operator*(Vec2 a, float s) {
    return {a.x * s, a.y * s};
}
inline Vec2 operator*(float s, Vec2 a) {
    return {a.x * s, a.y * s};
}
float dot(Vec2 a, Vec2 b);
float length(Vec2 a);
Vec2 rotate(Vec2 v, float radians);
Vec2 polar(float radius, float radians);  // angle 0 points right, pi/2 points down (y down)

// A straight-alpha colour in sRGB, channels 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};
Color rgb(int r, int g, int b, float a = 1.0f);
Color mix(Color a, Color b, float t);
Color withAlpha(Color c, float a);
Color darker(Color c, float amount);   // towards black
Color lighter(Color c, float amount);  // towards white
inline const Color kWhite{1, 1, 1, 1};
inline const Color kBlack{0, 0, 0, 1};
inline const Color kClear{0, 0, 0, 0};

// Premultiplied pixel.
struct Pixel {
    float r = 0, g = 0, b = 0, a = 0;
};

class Image {
  public:
    Image() = default;
    Image(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    Pixel& at(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    const Pixel& at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    // Composites a straight colour over the pixel with the given coverage.
    void blend(int x, int y, Color c, float coverage);
    void blendPremul(int x, int y, Pixel p);
    std::vector<Pixel>& pixels() { return pixels_; }
    const std::vector<Pixel>& pixels() const { return pixels_; }

  private:
    int width_ = 0, height_ = 0;
    std::vector<Pixel> pixels_;
};

// An axis-aligned box in points.
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Box unite(Box a, Box b);
Box intersect(Box a, Box b);
Box grow(Box b, float d);

// A shape: signed distance in points (negative inside) and a box that holds it.
struct Shape {
    std::function<float(Vec2)> sdf;
    Box box;
};

Shape circle(Vec2 centre, float radius);
Shape ellipse(Vec2 centre, float rx, float ry);
Shape rect(float x, float y, float w, float h);
Shape roundRect(float x, float y, float w, float h, float radius);
Shape polygon(std::vector<Vec2> points);
Shape segment(Vec2 a, Vec2 b, float halfWidth);  // capsule
Shape polyline(const std::vector<Vec2>& points, float halfWidth);
Shape ring(Vec2 centre, float radius, float halfWidth);
// Arc from angle a0 to a1 (radians, clockwise on screen as y points down), round caps.
Shape arc(Vec2 centre, float radius, float a0, float a1, float halfWidth);
Shape star(Vec2 centre, float outer, float inner, int points, float rotation);
Shape regularPolygon(Vec2 centre, float radius, int sides, float rotation);

Shape operator|(const Shape& a, const Shape& b);  // union
Shape operator&(const Shape& a, const Shape& b);  // intersection
Shape operator-(const Shape& a, const Shape& b);  // difference
Shape offset(const Shape& s, float d);            // grow by d (shrink when negative)
Shape outline(const Shape& s, float halfWidth);   // a band along the edge
Shape translate(const Shape& s, Vec2 d);

// A paint gives the colour at a point (in points).
using Paint = std::function<Color(Vec2)>;
struct Stop {
    float at;
    Color color;
};
Paint solid(Color c);
Paint linear(Vec2 from, Vec2 to, std::initializer_list<Stop> stops);
Paint radial(Vec2 centre, float radius, std::initializer_list<Stop> stops);

// Draws into an image in points; one point is `scale` pixels.
class Canvas {
  public:
    Canvas(Image& image, float scale) : image_(image), scale_(scale) {}
    float scale() const { return scale_; }
    float width() const { return image_.width() / scale_; }
    float height() const { return image_.height() / scale_; }
    Image& image() { return image_; }

    void fill(const Shape& shape, const Paint& paint, float opacity = 1.0f);
    void fill(const Shape& shape, Color color, float opacity = 1.0f);
    // Fills only where `clip` is: coverage is the product of both shapes' coverage.
    void fillClipped(const Shape& shape, const Shape& clip, const Paint& paint,
                     float opacity = 1.0f);
    // Removes what lies under the shape (destination-out).
    void erase(const Shape& shape, float amount = 1.0f);
    // Paints every pixel (a background), with the paint's own alpha.
    void fillAll(const Paint& paint);

  private:
    Image& image_;
    float scale_;
};

// --- image operations ---------------------------------------------------------
// Gaussian-like blur (three box passes) with the given radius in pixels.
void blur(Image& image, float radiusPixels);
// Composites src over dst, src's top-left at (dx, dy) pixels.
void composite(Image& dst, const Image& src, int dx, int dy, float opacity = 1.0f);
// Multiplies every pixel's colour (not alpha) by a colour: a tint.
void tint(Image& image, Color c);
// A drop shadow or glow of a shape: the shape filled with `color`, blurred, under the image.
void dropShadow(Image& image, float scale, const Shape& shape, Color color, Vec2 offsetPoints,
                float blurPoints);
// Gives fully transparent pixels the colour of their nearest visible neighbours, so that
// filtering at sprite edges does not pull in black fringes.
void bleedEdges(Image& image);

// --- noise --------------------------------------------------------------------
uint32_t hash32(uint32_t x);
float hashUnit(int x, int y, uint32_t seed);  // 0..1
// Smooth value noise in 0..1 on a lattice of one unit; periods (in lattice cells) wrap it.
float valueNoise(float x, float y, uint32_t seed, int periodX = 0, int periodY = 0);
float fbm(float x, float y, uint32_t seed, int octaves, int periodX = 0, int periodY = 0);

// A small deterministic random generator for laying out decoration.
class Random {
  public:
    explicit Random(uint32_t seed) : state_(seed ? seed : 1u) {}
    uint32_t next();
    float unit();                   // 0..1
    float range(float a, float b);  // a..b
    int intRange(int a, int b);     // a..b inclusive

  private:
    uint32_t state_;
};

float clamp01(float v);
float smoothstep(float e0, float e1, float x);
inline constexpr float kPi = 3.14159265358979f;

}  // namespace assetgen
