/*
 * Inverts affine transforms and intersects segments; both refuse an exactly zero divisor before
 * dividing.
 */
#include "engine/core/Math.h"

namespace engine {

AffineTransform AffineTransform::inverse() const {
    const float det = a * d - b * c;
    if (det == 0)
        return identity();
    const float inv = 1.0f / det;
    AffineTransform r;
    r.a = d * inv;
    r.b = -b * inv;
    r.c = -c * inv;
    r.d = a * inv;
    // The offset is mapped back through the inverted matrix: scale 2 with tx = 6 gives a = 0.5 and
    // tx = -3.
    r.tx = (c * ty - d * tx) * inv;
    r.ty = (b * tx - a * ty) * inv;
    return r;
}

bool segmentIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, Vec2* point) {
    const Vec2 ab = B - A;
    const Vec2 cd = D - C;
    if (ab.isZero() || cd.isZero())
        return false;
    const float denominator = Vec2::cross(ab, cd);
    if (denominator == 0)
        return false;
    const Vec2 ca = A - C;
    // For (0,0)–(4,0) and (1,-1)–(1,1): denominator 8, s = 2/8, t = 4/8, point (1,0).
    const float s = Vec2::cross(cd, ca) / denominator;
    const float t = Vec2::cross(ab, ca) / denominator;
    if (s < 0 || s > 1 || t < 0 || t > 1)
        return false;
    if (point)
        *point = A + ab * s;
    return true;
}

}  // namespace engine
