// The trace's numbers written without a float to_chars (the web build's
// standard library has none) must be the bytes to_chars writes: the web trace
// is compared with the desktop's line for line.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "host/Trace.h"

namespace {

template <typename Real>
std::string toChars(Real v) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return ec == std::errc() ? std::string(text, end) : "?";
}

TEST(FloatText, WritesWhatToCharsWritesForTraceLikeAndEdgeValues) {
    const float cases[] = {0.5f,
                           -0.5f,
                           1.0f,
                           3.0f,
                           296.33334f,
                           8.571428f,
                           360.0f,
                           0.1f,
                           1e-5f,
                           1e-4f,
                           123456.0f,
                           1e7f,
                           1.5e7f,
                           1e10f,
                           123456789.0f,
                           1e21f,
                           1e-10f,
                           3.4028235e38f,
                           1.17549435e-38f,
                           1e-45f,
                           -2.5e-7f,
                           100.0f,
                           1000000.0f,
                           0.001f,
                           16777216.0f,
                           0.3f,
                           2.0f / 3.0f,
                           -1e-3f,
                           65504.0f,
                           9.999999e-5f};
    for (float v : cases)
        EXPECT_EQ(zelvor::host::shortestFloatText(v), toChars(v)) << toChars(v);
}

TEST(FloatText, WritesWhatToCharsWritesAcrossTheFloats) {
    // Bit patterns drawn over every exponent, and the game's own kind of
    // number: sums of small steps, thirds and sevenths.
    std::mt19937 bits(20261223);
    int checked = 0;
    for (int i = 0; i < 100000; ++i) {
        const uint32_t pattern = static_cast<uint32_t>(bits());
        float v;
        std::memcpy(&v, &pattern, sizeof v);
        if (!std::isfinite(v) || v == 0.0f)
            continue;
        ASSERT_EQ(zelvor::host::shortestFloatText(v), toChars(v)) << "bits " << pattern;
        ++checked;
    }
    float y = 0;
    for (int i = 1; i < 20000; ++i) {
        y += 0.5f / 3.0f;
        const float r = static_cast<float>(i) * 360.0f / 7.0f;
        ASSERT_EQ(zelvor::host::shortestFloatText(y), toChars(y)) << i;
        ASSERT_EQ(zelvor::host::shortestFloatText(-r), toChars(-r)) << i;
    }
    EXPECT_GT(checked, 90000);
}

// Input scripts write a float's coordinates as the double it widens to.
TEST(FloatText, WritesWhatToCharsWritesForWidenedFloats) {
    std::mt19937 bits(20261224);
    for (int i = 0; i < 100000; ++i) {
        const uint32_t pattern = static_cast<uint32_t>(bits());
        float v;
        std::memcpy(&v, &pattern, sizeof v);
        if (!std::isfinite(v) || v == 0.0f)
            continue;
        const double wide = v;
        ASSERT_EQ(zelvor::host::shortestDoubleText(wide), toChars(wide)) << "bits " << pattern;
    }
    for (const double d : {0.1, 1.0 / 3.0, 480.5, 1e300, -2.5e-300, 123456789012345678.0, 1e22})
        EXPECT_EQ(zelvor::host::shortestDoubleText(d), toChars(d)) << toChars(d);
}

}  // namespace
