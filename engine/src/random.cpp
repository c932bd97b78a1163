#include "engine/random.h"

#include <algorithm>

namespace lifesim {

namespace {
// PCG's reference multiplier and the (odd) increment of the one stream the engine uses.
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = (54ULL << 1) | 1;
}  // namespace

void Random::seed(std::uint64_t seed) {
    // Same start-up as the reference pcg32_srandom, so outputs can be checked against it.
    state_ = 0;
    next_u32();
    state_ += seed;
    next_u32();
}

std::uint32_t Random::next_u32() {
    std::uint64_t old = state_;
    state_ = old * kMultiplier + kIncrement;
    auto xorshifted = std::uint32_t(((old >> 18) ^ old) >> 27);
    auto rot = std::uint32_t(old >> 59);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

int Random::range_int(int min, int max_exclusive) {
    if (max_exclusive <= min) return min;
    auto span = std::uint32_t(std::int64_t(max_exclusive) - min);
    // Lemire's multiply-and-reject: the high word of bits*span is uniform in [0, span)
    // once the low word is outside the short first stretch of 2^32 mod span values.
    std::uint64_t m = std::uint64_t(next_u32()) * span;
    if (std::uint32_t(m) < span) {
        std::uint32_t threshold = (0u - span) % span;
        while (std::uint32_t(m) < threshold) m = std::uint64_t(next_u32()) * span;
    }
    return int(std::int64_t(min) + std::int64_t(m >> 32));
}

float Random::range_float(float min, float max_inclusive) {
    if (!(max_inclusive > min)) return min;
    float t = value();
    // Weighted sum rather than min + (max - min) * t: exact at both ends and no overflow
    // for wide ranges; the clamp absorbs rounding in between.
    return std::clamp(min * (1 - t) + max_inclusive * t, min, max_inclusive);
}

float Random::value() { return to_unit(next_u32()); }

}  // namespace lifesim
