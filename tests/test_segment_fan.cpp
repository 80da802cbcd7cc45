// The segment fan must answer exactly what segmentIntersect answers, point
// included, and its quick bound must never turn away a line that one of its
// segments crosses: the hero's collision pass relies on both, and seeded runs
// replay bit for bit only if no rounding changes an answer.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "engine/core/Math.h"
#include "engine/core/SegmentFan.h"

using engine::FanLine;
using engine::quotientInUnit;
using engine::SegmentFan;
using engine::Vec2;

namespace {

bool divisionInUnit(float n, float d) {
    const float q = n / d;
    return !(q < 0 || q > 1);
}

bool sameBits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Asks a fan of four segments from `a` about the line C–D and compares each
// answer with segmentIntersect's. Returns how many segments cross the line.
int expectSameAnswers(const Vec2& a, const Vec2 (&ends)[4], const Vec2& c, const Vec2& d) {
    const SegmentFan fan(a, ends, 4);
    const FanLine line(c, d);
    int crossing = 0;
    SegmentFan::LineQuery all;
    const bool anyMay = fan.mayCross(line, SegmentFan::kAll, all);
    for (int i = 0; i < 4; ++i) {
        Vec2 expected, got;
        const bool hits = engine::segmentIntersect(a, ends[i], c, d, &expected);
        SegmentFan::LineQuery q;
        const bool may = fan.mayCross(line, i, q);
        const bool crosses = fan.cross(i, line, q, &got);
        EXPECT_EQ(crosses, hits) << "segment " << i << " from (" << a.x << ", " << a.y << ") to ("
                                 << ends[i].x << ", " << ends[i].y << ") against (" << c.x << ", "
                                 << c.y << ")-(" << d.x << ", " << d.y << ")";
        if (hits) {
            EXPECT_TRUE(may && anyMay) << "the bound turned away a crossing line, segment " << i;
            EXPECT_TRUE(sameBits(got.x, expected.x) && sameBits(got.y, expected.y))
                << "point (" << got.x << ", " << got.y << ") instead of (" << expected.x << ", "
                << expected.y << ")";
            ++crossing;
        }
    }
    return crossing;
}

// The hero's four probes from its centre for a movement by (vx, vy).
void heroProbes(const Vec2& from, float vx, float vy, Vec2 (&ends)[4]) {
    const Vec2 to = from + Vec2(vx, vy);
    ends[0] = to + Vec2(-25, 0);
    ends[1] = to + Vec2(25, 0);
    ends[2] = to + Vec2(0, 25);
    ends[3] = to + Vec2(0, -25);
}

}  // namespace

TEST(SegmentFan, QuotientTestAgreesWithTheDivisionEverywhere) {
    // Every kind of float: random bit patterns (subnormals, NaNs, infinities
    // among them), then quotients right at the edges of [0, 1], where
    // rounding decides.
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 200000; ++i) {
        const float n = std::bit_cast<float>(bits(rng));
        const float d = std::bit_cast<float>(bits(rng));
        if (d == 0)
            continue;
        ASSERT_EQ(quotientInUnit(n, d), divisionInUnit(n, d)) << n << " / " << d;
    }
    const float inf = std::numeric_limits<float>::infinity();
    const float edgeDenominators[] = {1.0f,   3.0f,    -7.0f,     0.1f, 1e-30f, -1e30f,   1e-44f,
                                      2e-45f, 3.4e38f, -2.5e-38f, inf,  -inf,   1.5e-40f, 123.456f};
    std::uniform_real_distribution<float> unit(0.5f, 2.0f);
    for (float d : edgeDenominators) {
        for (float around :
             {d, -d, 0.0f, -0.0f, d * 1e-39f, d * 0x1p-149f, d * 0x1p-126f * 0x1p-24f}) {
            float n = around;
            for (int step = 0; step < 40; ++step)
                n = std::nextafter(n, -inf);
            for (int step = 0; step < 80; ++step, n = std::nextafter(n, inf))
                ASSERT_EQ(quotientInUnit(n, d), divisionInUnit(n, d)) << n << " / " << d;
        }
        for (int i = 0; i < 2000; ++i) {
            const float n = d * unit(rng);
            ASSERT_EQ(quotientInUnit(n, d), divisionInUnit(n, d)) << n << " / " << d;
        }
        const float nan = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ(quotientInUnit(nan, d), divisionInUnit(nan, d));
        EXPECT_EQ(quotientInUnit(d, nan), divisionInUnit(d, nan));
    }
}

TEST(SegmentFan, SameAnswersAsSegmentIntersectOnGameLikeScreens) {
    // Lines on whole and half points across a tall level, heroes anywhere on
    // it, at whole, half and arbitrary positions (a teleport's travel leaves
    // the latter), running and falling at any speed.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coordinate(0, 1920);
    std::uniform_int_distribution<int> height(0, 90000);
    std::uniform_int_distribution<int> near(-60, 60);
    std::uniform_real_distribution<float> wiggle(-1.0f, 1.0f);
    std::uniform_int_distribution<int> speed(-60, 40);
    int crossings = 0;
    for (int i = 0; i < 60000; ++i) {
        const float base = static_cast<float>(height(rng));
        Vec2 from(static_cast<float>(coordinate(rng)) / 2, base + static_cast<float>(near(rng)));
        if (i % 3 == 1)
            from = from + Vec2(wiggle(rng), wiggle(rng));
        Vec2 ends[4];
        heroProbes(from, i % 2 ? 3.0f : -3.0f, static_cast<float>(speed(rng)) / 2, ends);
        // Lines near the hero (often crossing), axis-aligned or sloped.
        const Vec2 c(from.x + static_cast<float>(near(rng)),
                     from.y + static_cast<float>(near(rng)));
        Vec2 d = c;
        switch (i % 4) {
            case 0:
                d.x += static_cast<float>(near(rng));
                break;
            case 1:
                d.y += static_cast<float>(near(rng));
                break;
            default:
                d = d + Vec2(static_cast<float>(near(rng)), static_cast<float>(near(rng)));
        }
        crossings += expectSameAnswers(from, ends, Vec2(std::round(c.x), std::round(c.y)),
                                       Vec2(std::round(d.x), std::round(d.y)));
        if (HasFailure())
            return;
    }
    EXPECT_GT(crossings, 10000) << "the cases should cross often enough to test the points";
}

TEST(SegmentFan, SameAnswersWhereRoundingDecides) {
    // Lines nearly along a segment, lines through its ends, segments far
    // from the origin, and values at the edges of the float range, where a
    // bound that forgot one rounding would turn a hit away.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float scales[] = {1e-42f, 1e-30f, 1e-12f, 1.0f, 30.0f, 1e5f, 1e7f, 1e12f, 1e20f, 1e37f};
    for (float scale : scales) {
        for (int i = 0; i < 8000; ++i) {
            const Vec2 a(any(rng) * scale, any(rng) * scale);
            Vec2 ends[4];
            for (Vec2& e : ends)
                e = a + Vec2(any(rng), any(rng)) * (scale * 0.01f);
            const Vec2 dir = ends[i % 4] - a;
            Vec2 c, d;
            switch (i % 5) {
                case 0:  // nearly along segment i%4, shifted a little across
                    c = a + dir * (any(rng) * 3) + Vec2(-dir.y, dir.x) * (any(rng) * 1e-6f);
                    d = c + dir * (any(rng) * 4);
                    break;
                case 1:  // through the far end of a segment
                    c = ends[i % 4] + Vec2(any(rng), any(rng)) * (scale * 0.01f);
                    d = ends[i % 4] + (ends[i % 4] - c);
                    break;
                case 2:  // through the fan's own point
                    c = a + Vec2(any(rng), any(rng)) * (scale * 0.01f);
                    d = a + (a - c) * any(rng);
                    break;
                case 3:  // colinear and far along the segment's line
                    c = a + dir * (2 + any(rng));
                    d = a + dir * (5 + any(rng));
                    break;
                default:
                    c = a + Vec2(any(rng), any(rng)) * (scale * 0.02f);
                    d = a + Vec2(any(rng), any(rng)) * (scale * 0.02f);
            }
            expectSameAnswers(a, ends, c, d);
            if (HasFailure())
                return;
        }
    }
    // Infinite, NaN and zero-length pieces answer as segmentIntersect does.
    const Vec2 a(10, 10);
    const Vec2 ends[4] = {{-15, 10}, {35, 10}, {10, 35}, {10, -15}};
    const Vec2 odd[] = {{inf, 0}, {0, -inf}, {nan, 5}, {10, 10}, {3e38f, 3e38f}, {-0.0f, 0}};
    for (const Vec2& c : odd) {
        for (const Vec2& d : odd)
            expectSameAnswers(a, ends, c, d);
        expectSameAnswers(a, ends, c, Vec2(20, 20));
    }
    const Vec2 oddEnds[4] = {{inf, 10}, {nan, nan}, {10, 10}, {10, 1e30f}};
    expectSameAnswers(a, oddEnds, {0, 0}, {20, 20});
    expectSameAnswers(a, oddEnds, {0, 10}, {20, 10});
}

TEST(SegmentFan, LevelAndUprightLinesBeyondTheReachAreTurnedAway) {
    // The collision pass asks only the rows and columns within rowReach and
    // columnReach of the fan; those beyond must be lines mayCross refuses,
    // right at the edge of the reach and at every scale.
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    std::uniform_int_distribution<int> speed(-60, 40);
    const float scales[] = {1e-30f, 1e-12f, 1.0f, 30.0f, 1e4f, 1e6f, 1e9f, 1e11f};
    int checked = 0, nearEdge = 0;
    for (float scale : scales) {
        for (int i = 0; i < 20000; ++i) {
            Vec2 a(any(rng) * scale, any(rng) * scale);
            if (scale == 1e4f)
                a = Vec2(std::round(a.x), std::round(a.y));
            Vec2 ends[4];
            if (i % 2) {
                heroProbes(a, i % 4 == 1 ? 3.0f : -3.0f, static_cast<float>(speed(rng)) / 2, ends);
            } else {
                for (Vec2& e : ends)
                    e = a + Vec2(any(rng), any(rng)) * (scale * 0.05f);
            }
            const SegmentFan fan(a, ends, 4);
            const bool row = i % 3 != 0;
            const float reach = row ? fan.rowReach() : fan.columnReach();
            if (!std::isfinite(reach))
                continue;  // beyond the proven range every line is asked
            // Just beyond the reach (a few floats out), or anywhere farther.
            const float origin = row ? a.y : a.x;
            float at = origin + (i % 5 < 2 ? -reach : reach);
            for (int step = i % 7; step > 0; --step)
                at = std::nextafter(at, origin + (at < origin ? -1 : 1) * scale * 10);
            if (i % 5 == 4)
                at = origin + (any(rng) > 0 ? 1 : -1) * (reach + std::fabs(any(rng)) * scale);
            if (!(std::fabs(origin - at) >= reach))
                continue;  // rounded back inside: the pass asks this one
            nearEdge += i % 5 != 4;
            const float along = any(rng) * scale * 0.1f, length = any(rng) * scale * 0.1f;
            const Vec2 c = row ? Vec2(a.x + along, at) : Vec2(at, a.y + along);
            const Vec2 d = row ? Vec2(c.x + length, at) : Vec2(at, c.y + length);
            const FanLine line(c, d);
            if (!std::isfinite(line.spanX) || !std::isfinite(line.spanY))
                continue;  // unbounded lines are always asked
            for (int s = 0; s <= SegmentFan::kAll; ++s) {
                SegmentFan::LineQuery q;
                EXPECT_FALSE(fan.mayCross(line, s, q))
                    << (row ? "row" : "column") << " at " << at << " from " << origin << ", reach "
                    << reach << ", segment " << s;
                if (s < 4) {
                    EXPECT_FALSE(engine::segmentIntersect(a, ends[s], c, d, nullptr));
                }
            }
            ++checked;
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(checked, 80000);
    EXPECT_GT(nearEdge, 40000);
}
