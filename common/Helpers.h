#pragma once
// Shared constants and helpers of the whole game, below every part of it.

#include <climits>
#include <cstdint>
#include <functional>

namespace zelvor {

// The layout scale factor: 2 on windows exactly 2048 points wide, else 1.
// Read afresh from the director at every call.
float k();

// Uniform random integer in [a, b], both ends included:
// a + (r mod (b − a + 1)) with r a fresh unsigned 32-bit number from the
// random source. An empty range (b < a) gives a.
int randDU(int a, int b);

// The random source: the C library's arc4random unless a seed was given.
// Seeding makes every draw of a run reproducible (replays, tests).
void seedRandom(uint32_t seed);
void useSystemRandom();
uint32_t nextRandom32();

// The whole state of the random source. A look-ahead that runs game code
// (the level validator's search) saves it and puts it back, so a seeded run
// draws exactly what it would have drawn without the look-ahead.
struct RandomState {
    bool seeded = false;
    uint64_t state = 0;
    uint64_t increment = 0;
    bool operator==(const RandomState&) const = default;
};
RandomState saveRandom();
void restoreRandom(const RandomState& saved);

// trunc(x): x cut to an integer towards zero. Beyond the int range it
// saturates (NaN gives 0), so no number from a file is undefined behaviour.
inline int trunc(double x) {
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return INT_MAX;
    if (x <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(x);
}

// Library coordinates are clamped to this many design points either way
// before any arithmetic: far beyond any block, far inside int and float.
inline constexpr int kMaxLibraryCoordinate = 1000000;
inline int clampLibraryCoordinate(int v) {
    return v < -kMaxLibraryCoordinate ? -kMaxLibraryCoordinate
                                      : (v > kMaxLibraryCoordinate ? kMaxLibraryCoordinate : v);
}

// The font of every TTF label of the game.
inline constexpr const char* kFontFile = "fonts/Square.ttf";

}  // namespace zelvor
