/*
 * Keeps one generator for the whole program, from which the floats, integers and raw bits are all
 * drawn. Each draw advances the shared state, so a repeatable run needs the same seed and the same
 * order of calls.
 */
#include "engine/core/Random.h"

namespace engine {
namespace {
// xoshiro256** seeded through splitmix64: small, fast, and the same on every platform.
struct Generator {
    uint64_t s[4];
    void Seed(uint64_t seed) {
        // Each word comes from a further splitmix64 step, so even seed 0 avoids the all-zero
        // state, from which xoshiro never leaves.
        for (auto& word : s) {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word = z ^ (z >> 31);
        }
    }
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t Next() {
        const uint64_t result = Rotl(s[1] * 5, 7) * 9;
        const uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = Rotl(s[3], 45);
        return result;
    }
};
Generator& Gen() {
    static Generator g = [] {
        Generator x{};
        // A fixed seed, so runs that never call InitState also draw the same sequence.
        x.Seed(0x5EED);
        return x;
    }();
    return g;
}
}

void Random::InitState(uint64_t seed) { Gen().Seed(seed); }
uint64_t Random::NextBits() { return Gen().Next(); }

float Random::value() {
    // 24 random bits over 2^24 - 1 so that both 0 and 1 can come out.
    return float(Gen().Next() >> 40) / float((1u << 24) - 1);
}

float Random::Range(float min, float max) { return min + (max - min) * value(); }

int Random::Range(int min, int max) {
    if (max <= min) return min;
    // Widened to 64 bits because the span can exceed an int. Range(-3, 4) has span 7, draws 0 to 6
    // and returns -3 to 3.
    uint64_t span = uint64_t(int64_t(max) - int64_t(min));
    return int(int64_t(min) + int64_t(Gen().Next() % span));
}

}
