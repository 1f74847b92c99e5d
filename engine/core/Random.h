#pragma once
// The shared random generator. Seedable, so a headless run with --seed repeats exactly.
#include <cstdint>

namespace engine {

class Random {
public:
    static void InitState(uint64_t seed);
    /// Float in [min, max], both ends included.
    static float Range(float min, float max);
    /// Integer in [min, max): the upper end excluded; min when min >= max.
    static int Range(int min, int max);
    /// Float in [0, 1].
    static float value();
    static uint64_t NextBits();
};

}
