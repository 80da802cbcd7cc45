#pragma once
// Segment tests from one point against many lines, for the hero's collision
// pass: its four probes all start at its centre. A fan gives, for every one
// of its segments, exactly the answer of segmentIntersect(A, end, C, D,
// point), bit for bit, including the point. It shares the work that depends
// on the line alone, divides only for a hit, and turns most lines away with
// one bound that still holds after every float rounding: a line it turns
// away is one segmentIntersect would have refused for every segment asked.

#include <cmath>
#include <limits>

#include "engine/core/Math.h"

namespace engine {

// Whether the float quotient numerator / denominator lies in [0, 1], for a
// nonzero denominator, without dividing. The quotient rounds below zero only
// beneath −2^−150 (the halfway point to the least float, which rounds to −0)
// and above one only beyond 1 + 2^−24 (halfway to the next float, which
// rounds back to 1); both bounds times a float are exact in double. NaNs and
// infinities answer as the division would.
inline bool quotientInUnit(float numerator, float denominator) {
    double n = numerator;
    double d = denominator;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return !(n < -0x1p-150 * d || n > (1 + 0x1p-24) * d);
}

// A line prepared once for any number of fans.
struct FanLine {
    Vec2 c;
    Vec2 d;
    Vec2 cd;  // D − C, as segmentIntersect takes it
    // |cd.x| and |cd.y| where the fan's bound is proven (finite coordinates,
    // not huge, no vanishing extents); infinite elsewhere, so that no bound
    // turns the line away and it is always tested in full.
    float spanX = 0, spanY = 0;
    bool cdZero = true;  // cd.isZero(), asked of every segment the line meets

    FanLine() = default;
    FanLine(const Vec2& from, const Vec2& to) : c(from), d(to), cd(to - from), cdZero(cd.isZero()) {
        const bool bounded = inRange(c.x) && inRange(c.y) && inRange(d.x) && inRange(d.y) &&
                             notTiny(std::fabs(cd.x)) && notTiny(std::fabs(cd.y));
        spanX = bounded ? std::fabs(cd.x) : kUnbounded;
        spanY = bounded ? std::fabs(cd.y) : kUnbounded;
    }

    // Up to 2^40 the products stay far from overflow; extents that are zero or
    // at least 2^−50 keep every product clear of the subnormal range, where
    // rounding stops being relative.
    static bool inRange(float v) { return std::fabs(v) <= 0x1p40f; }
    static bool notTiny(float v) { return (v == 0) | (v >= 0x1p-50f); }
    static constexpr float kUnbounded = std::numeric_limits<float>::infinity();
};

class SegmentFan {
  public:
    static constexpr int kMaxSegments = 4;

    // The shared work of one line: C's offset and the numerator of the
    // parameter along the fan's segments, both as segmentIntersect has them.
    struct LineQuery {
        Vec2 ca;
        float along = 0;
    };

    // Segments from `a` to each of `ends` (at most kMaxSegments).
    SegmentFan(const Vec2& a, const Vec2* ends, int count) : a_(a), count_(count) {
        // Without early exits: the pass builds a fan every frame.
        // Ints, not bools: & on bools is taken for a misspelt && by some
        // compilers (the web build's), and && would exit early.
        int bounded = int(FanLine::inRange(a.x)) & int(FanLine::inRange(a.y));
        for (int i = 0; i < count; ++i) {
            ab_[i] = ends[i] - a;
            abZero_[i] = ab_[i].isZero();
            const float x = std::fabs(ab_[i].x);
            const float y = std::fabs(ab_[i].y);
            bounded = bounded & int(FanLine::inRange(ends[i].x)) &
                      int(FanLine::inRange(ends[i].y)) & int(FanLine::notTiny(x)) &
                      int(FanLine::notTiny(y));
            // The reach, widened past what a few roundings can take back.
            reachX_[i] = x * kSlack;
            reachY_[i] = y * kSlack;
            reachX_[kAll] = reachX_[kAll] < reachX_[i] ? reachX_[i] : reachX_[kAll];
            reachY_[kAll] = reachY_[kAll] < reachY_[i] ? reachY_[i] : reachY_[kAll];
        }
        if (!bounded) {
            for (int i = 0; i <= kAll; ++i)
                reachX_[i] = reachY_[i] = FanLine::kUnbounded;
        }
    }

    // Index for mayCross: every segment of the fan at once.
    static constexpr int kAll = kMaxSegments;

    // The shared work of one line.
    LineQuery query(const FanLine& line) const {
        LineQuery q;
        q.ca = a_ - line.c;
        q.along = Vec2::cross(line.cd, q.ca);
        return q;
    }

    // False only when segmentIntersect refuses `line` for segment `only` (or,
    // with kAll, for every segment). The bound: a parameter in [0, 1] needs
    // |along| <= (1 + 2^−24)·|denominator|, and the denominator, cross(ab, cd),
    // is at most |ab.x|·|cd.y| + |ab.y|·|cd.x| up to two roundings.
    bool mayCross(const FanLine& line, int only, LineQuery& q) const {
        q = query(line);
        return mayCrossWith(line, only, q);
    }
    // The same, for a line whose query is made.
    bool mayCrossWith(const FanLine& line, int only, const LineQuery& q) const {
        const float bound = reachX_[only] * line.spanY + reachY_[only] * line.spanX;
        return !(std::fabs(q.along) > bound);
    }

    // Level and upright lines far across from the fan, without asking each:
    // a bounded line with cd.y == 0 whose |fl(origin.y − c.y)| is at least
    // rowReach(), or with cd.x == 0 whose |fl(origin.x − c.x)| is at least
    // columnReach(), is one mayCross turns away for every segment. For such a
    // line `along` is fl(cd.x·cay) (or −fl(cd.y·cax)) and the bound
    // fl(reachY·|cd.x|) (or fl(reachX·|cd.y|)); a distance beyond the reach
    // by 2^−20 of it keeps the product above the bound through both
    // roundings, and 2^−60 keeps it clear of the subnormal range. Infinite
    // when the fan's own coordinates leave the proven range.
    float rowReach() const { return widen(reachY_[kAll]); }
    float columnReach() const { return widen(reachX_[kAll]); }

    const Vec2& origin() const { return a_; }
    int count() const { return count_; }
    // Segment i as segmentIntersect takes it: end − origin.
    const Vec2& segment(int i) const { return ab_[i]; }
    // Whether the fan's own coordinates are in the range its bounds are proven for.
    bool bounded() const { return reachX_[kAll] != FanLine::kUnbounded; }
    // What mayCross scales the line's spans with: infinite when the fan's own
    // coordinates leave the proven range.
    float reachX(int only) const { return reachX_[only]; }
    float reachY(int only) const { return reachY_[only]; }

    // segmentIntersect(a, ends[i], line.c, line.d, point), exactly.
    bool cross(int i, const FanLine& line, const LineQuery& q, Vec2* point) const {
        const Vec2& ab = ab_[i];
        if (abZero_[i] || line.cdZero)
            return false;
        const float denominator = Vec2::cross(ab, line.cd);
        if (denominator == 0)
            return false;
        const float across = Vec2::cross(ab, q.ca);
        if (!quotientInUnit(q.along, denominator) || !quotientInUnit(across, denominator))
            return false;
        if (point)
            *point = a_ + ab * (q.along / denominator);
        return true;
    }

  private:
    // ((1 + 2^−24) / (1 − 2^−24))^3 is under 1 + 7·2^−24; this is well over.
    static constexpr float kSlack = 1 + 0x1p-20f;

    static float widen(float reach) { return reach * (1 + 0x1p-19f) + 0x1p-60f; }

    Vec2 a_;
    int count_ = 0;
    Vec2 ab_[kMaxSegments];
    bool abZero_[kMaxSegments] = {};
    float reachX_[kMaxSegments + 1] = {};
    float reachY_[kMaxSegments + 1] = {};
};

}  // namespace engine
