#pragma once
// Shared constants and helpers of the whole game.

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

// trunc(x): x cut to an integer towards zero.
inline int trunc(double x) {
    return static_cast<int>(x);
}

// The font of every TTF label of the game.
inline constexpr const char* kFontFile = "fonts/Square.ttf";

}  // namespace zelvor
