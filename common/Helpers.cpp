#include "common/Helpers.h"

#include <cstdlib>

#include "engine/director/Director.h"

namespace zelvor {

namespace {

// The random source. Unseeded, every draw comes from the C library's
// arc4random; seeded, from a PCG32 generator so that a run can be replayed
// draw for draw.
struct RandomSource {
    bool seeded = false;
    uint64_t state = 0;
    uint64_t increment = 0;
};

RandomSource& source() {
    static RandomSource s;
    return s;
}

uint32_t pcg32(RandomSource& s) {
    const uint64_t old = s.state;
    s.state = old * 6364136223846793005ULL + s.increment;
    const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

}  // namespace

float k() {
    const engine::Director* director = engine::Director::getInstance();
    if (!director)
        return 1.0f;
    return director->getWinSize().width == 2048.0f ? 2.0f : 1.0f;
}

int randDU(int a, int b) {
    // An empty range has no draw to make; the lower end is the only sane answer
    // (the play level asks for (0, -1) when the block library is empty).
    if (b < a)
        return a;
    const uint32_t r = nextRandom32();
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a) + 1;
    // A span of 2^32 (the whole int range) takes r as it is.
    const uint32_t offset = span > UINT32_MAX ? r : static_cast<uint32_t>(r % span);
    return static_cast<int>(static_cast<uint32_t>(a) + offset);
}

void seedRandom(uint32_t seed) {
    RandomSource& s = source();
    s.seeded = true;
    s.state = 0;
    s.increment = (static_cast<uint64_t>(seed) << 1u) | 1u;
    pcg32(s);
    s.state += 0x853c49e6748fea9bULL ^ seed;
    pcg32(s);
}

void useSystemRandom() {
    source().seeded = false;
}

RandomState saveRandom() {
    const RandomSource& s = source();
    return {s.seeded, s.state, s.increment};
}

void restoreRandom(const RandomState& saved) {
    RandomSource& s = source();
    s.seeded = saved.seeded;
    s.state = saved.state;
    s.increment = saved.increment;
}

uint32_t nextRandom32() {
    RandomSource& s = source();
    return s.seeded ? pcg32(s) : arc4random();
}

}  // namespace zelvor
