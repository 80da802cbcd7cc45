/*
 * Supplies plain value types that are copied freely and own nothing. Vec2 is the base: Rect
 * combines it with Size, AffineTransform maps it, and the intersection test takes its segments as
 * pairs of it. Equality is exact throughout, with no tolerance for float rounding. Apart from
 * inverse() and segmentIntersect(), the functions are defined inline here.
 */
#pragma once
// 2D math: vectors, sizes, rectangles, colours, affine transforms and the
// segment intersection test the hero's collision pass relies on.

#include <cmath>
#include <cstdint>

namespace engine {

struct Vec2 {
    float x = 0;
    float y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    // The divisor is not checked: a zero s yields infinities or NaN, so callers rule it out first.
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // Compares bit-exact results, not nearness: 0.1f + 0.2f style rounding can make two computed
    // points differ. -0 equals 0, and a NaN coordinate makes a point unequal even to itself.
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }

    // (0, 0) is the game's "none" point.
    constexpr bool isZero() const { return x == 0 && y == 0; }
    float length() const { return std::sqrt(x * x + y * y); }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    // Signed area of the parallelogram on a and b: zero when they are parallel, and its sign flips
    // when they are swapped. (1,0) with (0,1) gives 1, while (0,1) with (1,0) gives -1.
    static constexpr float cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }
    // Zero for perpendicular vectors, positive when they point broadly the same way, negative when
    // they oppose.
    static constexpr float dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
};

struct Size {
    float width = 0;
    float height = 0;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr bool operator==(const Size& o) const {
        return width == o.width && height == o.height;
    }
    constexpr bool operator!=(const Size& o) const { return !(*this == o); }
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
};

// The origin is the corner with the smallest coordinates as long as the size is not negative. The
// maxima are derived on each call, so moving the origin moves the whole rectangle. A negative
// width puts the maximum below the minimum, and containsPoint then finds nothing.
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}

    constexpr float getMinX() const { return origin.x; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMaxY() const { return origin.y + size.height; }
    // Points on the edges count as inside.
    constexpr bool containsPoint(const Vec2& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    constexpr bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
};

struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Color3B& o) const { return !(*this == o); }

    // Only declared here, because a class is still incomplete inside its own body; the values
    // follow further down.
    static const Color3B WHITE;
    static const Color3B BLACK;
    static const Color3B GREEN;
};

struct Color4B {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_)
        : r(r_), g(g_), b(b_), a(a_) {}
    // Explicit, so a colour never gains an alpha silently; without a second argument it is opaque.
    constexpr explicit Color4B(const Color3B& c, uint8_t a_ = 255)
        : r(c.r), g(c.g), b(c.b), a(a_) {}
    constexpr bool operator==(const Color4B& o) const {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }
    constexpr bool operator!=(const Color4B& o) const { return !(*this == o); }
    constexpr Color3B rgb() const { return {r, g, b}; }

    static const Color4B WHITE;
    static const Color4B BLACK;
};

// Inline lets each source file that includes this header share one definition instead of clashing
// at link time.
inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
inline constexpr Color3B Color3B::GREEN{0, 255, 0};
inline constexpr Color4B Color4B::WHITE{255, 255, 255, 255};
inline constexpr Color4B Color4B::BLACK{0, 0, 0, 255};

// Affine transform: x' = a*x + c*y + tx ; y' = b*x + d*y + ty.
struct AffineTransform {
    // The defaults form the identity, which is why identity() can return an empty initialiser.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    constexpr Vec2 apply(const Vec2& p) const {
        return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
    }
    // (this ∘ other): first apply `other`, then this.
    constexpr AffineTransform operator*(const AffineTransform& o) const {
        // Order matters. Moving by (10,0) times scaling by 2 takes (1,1) to (2,2) and then (12,2);
        // with the factors swapped it goes to (11,1) and then (22,2).
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    // Yields the identity when the determinant is exactly zero, so a caller that must tell the
    // cases apart checks a*d - b*c itself.
    AffineTransform inverse() const;
};

// Segment intersection: A–B and C–D intersect when the lines through them
// cross at parameters s (along A–B) and t (along C–D) with 0 <= s, t <= 1.
// Parallel or coinciding segments, and zero-length ones, never intersect.
// On success *point (if given) is A + s·(B − A).
bool segmentIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D,
                      Vec2* point = nullptr);

constexpr float kDegreesPerRadian = 57.29578f;

}  // namespace engine
