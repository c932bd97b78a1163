// The engine's seeded random source.
//
// A PCG32 generator (64-bit state, 32-bit output) written out in full, so a seed gives the
// same sequence on every platform, compiler and standard library. Not for cryptography.
// One instance must not be used from two threads at once.
#pragma once

#include <cstdint>

namespace lifesim {

class Random {
public:
    explicit Random(std::uint64_t seed = 0) { this->seed(seed); }

    // Restarts the sequence; the same seed always gives the same sequence.
    void seed(std::uint64_t seed);

    // Next 32 uniformly distributed bits.
    std::uint32_t next_u32();

    // Uniform integer in [min, max_exclusive), without modulo bias. Returns min (and draws
    // nothing) when max_exclusive <= min. Every int range is allowed, including INT_MIN..INT_MAX.
    int range_int(int min, int max_exclusive);

    // Uniform float in [min, max_inclusive]; both ends can come up. Returns min (and draws
    // nothing) when max_inclusive <= min. Bounds must be finite.
    float range_float(float min, float max_inclusive);

    // Uniform float in [0, 1], both ends included: to_unit(next_u32()).
    float value();

    // The mapping value() uses: the top 24 bits of `bits` scaled onto [0, 1], so 0 gives
    // exactly 0 and UINT32_MAX exactly 1, on an even grid of 2^24 steps.
    static float to_unit(std::uint32_t bits) { return float(bits >> 8) / 16777215.0f; }

private:
    std::uint64_t state_ = 0;
};

}  // namespace lifesim
