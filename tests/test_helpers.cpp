// The shared helpers: the random draw and its seam, and the scale factor.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <vector>

#include "EngineFixture.h"
#include "common/Helpers.h"

namespace {

using zelvor::randDU;

// The parameter picks the source of the numbers: true seeds the generator, false leaves the system
// source in use, so the tests on this class run once for each.
class RandDUTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam())
            zelvor::seedRandom(20240611u);
    }
    // Puts the system source back after seeded runs too, because the unseeded variant sets nothing
    // up and relies on finding it there.
    void TearDown() override { zelvor::useSystemRandom(); }
};

TEST_P(RandDUTest, SingleValueRangeAlwaysGivesThatValue) {
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(randDU(5, 5), 5);
}

TEST_P(RandDUTest, SmallRangeHitsEveryValueAndNothingElse) {
    int hits[3] = {0, 0, 0};
    for (int i = 0; i < 3000; ++i) {
        const int v = randDU(0, 2);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 2);
        ++hits[v];
    }
    // Each value has a share near 1000; 700 leaves room for chance only.
    for (int h : hits)
        EXPECT_GT(h, 700);
}

TEST_P(RandDUTest, SignedRangeStaysInsideAndReachesBothEnds) {
    std::set<int> seen;
    for (int i = 0; i < 20000; ++i) {
        const int v = randDU(-20, 20);
        ASSERT_GE(v, -20);
        ASSERT_LE(v, 20);
        seen.insert(v);
    }
    // The range -20 to 20 holds 41 values with both ends counted. At 20000 draws each has a share
    // of about 488, so a missing one means an end was cut off.
    EXPECT_EQ(seen.size(), 41u);
}

// When the upper end lies below the lower one there is nothing to draw from, and the result is the
// first argument, even for the widest reversed pair.
TEST_P(RandDUTest, EmptyRangeGivesTheLowerEnd) {
    EXPECT_EQ(randDU(0, -1), 0);
    EXPECT_EQ(randDU(3, 2), 3);
    EXPECT_EQ(randDU(10, -10), 10);
    EXPECT_EQ(randDU(INT_MAX, INT_MIN), INT_MAX);
}

TEST_P(RandDUTest, WholeIntRangeIsDefined) {
    // b − a + 1 overflows an int here; the draw must still land in range
    // without undefined arithmetic (the sanitizers check that).
    std::set<bool> negative;
    for (int i = 0; i < 200; ++i)
        negative.insert(randDU(INT_MIN, INT_MAX) < 0);
    // Both signs must turn up. Each covers half the range, so 200 draws of one sign alone are out
    // of the question by chance.
    EXPECT_EQ(negative.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Sources, RandDUTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Seeded" : "System"; });

class RandomSeamTest : public ::testing::Test {
  protected:
    void TearDown() override { zelvor::useSystemRandom(); }

    // Draws from a million and one values, so two runs of a hundred draws from different sources
    // practically cannot agree.
    static std::vector<int> draws(int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i)
            out.push_back(randDU(0, 1000000));
        return out;
    }
};

TEST_F(RandomSeamTest, SameSeedReplaysTheSameDraws) {
    zelvor::seedRandom(42);
    const std::vector<int> first = draws(100);
    zelvor::seedRandom(42);
    EXPECT_EQ(draws(100), first);
    zelvor::seedRandom(43);
    EXPECT_NE(draws(100), first);
    zelvor::useSystemRandom();
    EXPECT_NE(draws(100), first);
}

// Seeding with 7 twice lets nextRandom32 show the raw number that randDU then draws from. For -20
// to 20 the span is 41, so the result must be -20 + r % 41.
TEST_F(RandomSeamTest, DrawIsLowerEndPlusRemainderOfTheRawNumber) {
    struct Case {
        int a, b;
    };
    const Case cases[] = {{10, 20}, {-20, 20}, {0, 359}, {0, 0}, {INT_MIN, INT_MAX}, {-5, -1}};
    for (const Case& c : cases) {
        zelvor::seedRandom(7);
        const uint32_t r = zelvor::nextRandom32();
        zelvor::seedRandom(7);
        // Worked out in 64 bits: for INT_MIN to INT_MAX the span is 2^32, which no 32-bit type
        // holds, and r % span is then r itself.
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(c.b) - c.a) + 1;
        const int64_t expected = static_cast<int64_t>(c.a) + static_cast<int64_t>(r % span);
        EXPECT_EQ(randDU(c.a, c.b), expected) << c.a << ".." << c.b;
    }
}

class ScaleFactorTest : public testing_support::EngineFixture {};

TEST_F(ScaleFactorTest, TwoOnlyForWindowsExactly2048Wide) {
    struct Case {
        int width;
        float k;
    };
    // The neighbours 2047 and 2049 show that the width is compared for equality and not against a
    // threshold.
    const Case cases[] = {{2048, 2.0f}, {2047, 1.0f}, {2049, 1.0f},
                          {960, 1.0f},  {1024, 1.0f}, {1136, 1.0f}};
    for (const Case& c : cases) {
        boot(c.width, 640);
        EXPECT_EQ(zelvor::k(), c.k) << "window width " << c.width;
    }
}

TEST_F(ScaleFactorTest, ReadsTheWindowAfreshAtEveryCall) {
    boot(1136, 640);
    EXPECT_EQ(zelvor::k(), 1.0f);
    director()->getView()->setDesignResolutionSize(2048, 1536, engine::ResolutionPolicy::ExactFit);
    EXPECT_EQ(zelvor::k(), 2.0f);
    director()->getView()->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::ExactFit);
    EXPECT_EQ(zelvor::k(), 1.0f);
}

}  // namespace

TEST(RandomState, RestoringASavedStateRepeatsTheSameDraws) {
    zelvor::seedRandom(21);
    zelvor::randDU(0, 100);
    // Saved after one draw, so the state restored is one from the middle of a sequence and not
    // merely the seed.
    const zelvor::RandomState saved = zelvor::saveRandom();
    std::vector<int> first, again;
    for (int i = 0; i < 8; ++i)
        first.push_back(zelvor::randDU(0, 1000000));
    zelvor::restoreRandom(saved);
    for (int i = 0; i < 8; ++i)
        again.push_back(zelvor::randDU(0, 1000000));
    EXPECT_EQ(first, again);
    // Eight draws have moved the generator on, so its state must no longer equal the saved one.
    EXPECT_FALSE(zelvor::saveRandom() == saved);
    zelvor::useSystemRandom();
}
