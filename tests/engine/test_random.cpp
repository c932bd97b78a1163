/*
 * Checks Random's raw output, its seeding, the ends of its integer and float ranges and how evenly
 * its draws fall. The tests seed their generators with fixed values, so the statistical limits
 * give the same verdict on every run. Draws advance a generator's state, so the order and number
 * of calls inside a test matter.
 */
#include <array>
#include <climits>
#include <cstdint>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "engine/random.h"

namespace lifesim {
namespace {

TEST(Random, MatchesReferencePcg32) {
    // Published output of pcg32 seeded with initstate 42 on stream 54.
    Random rng(42);
    for (std::uint32_t expected :
         {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu})
        EXPECT_EQ(rng.next_u32(), expected);
}

TEST(Random, SameSeedSameSequence) {
    Random a(123), b(123), c(124);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        // Drawn once and kept, so a, b and c each advance by one step per pass.
        std::uint32_t x = a.next_u32();
        EXPECT_EQ(x, b.next_u32());
        differs |= x != c.next_u32();
    }
    EXPECT_TRUE(differs);
    // Reseeding has to wipe out the 100 draws made above.
    a.seed(123);
    Random fresh(123);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.range_int(0, 1000), fresh.range_int(0, 1000));
    EXPECT_EQ(Random().next_u32(), Random(0).next_u32());
}

TEST(Random, RangeIntStaysInBounds) {
    struct Case {
        int min, max;
    };
    const Case cases[] = {
        {0, 1}, {0, 3}, {-3, 3}, {INT_MIN, INT_MIN + 2}, {INT_MAX - 2, INT_MAX}, {INT_MIN, INT_MAX}, {-1, 0}};
    Random rng(5);
    for (Case c : cases) {
        // Widened first: INT_MAX - INT_MIN is 4294967295, which overflows int.
        long long span = (long long)c.max - c.min;
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int v = rng.range_int(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            seen.insert(v);
        }
        if (span <= 6) {
            EXPECT_EQ((long long)seen.size(), span) << c.min << ".." << c.max;  // every value comes up
        }
    }
    // Empty or reversed ranges give min and consume nothing.
    Random twin(5);
    // Puts rng level with twin, so the last check proves that the four calls between drew nothing.
    rng.seed(5);
    EXPECT_EQ(rng.range_int(4, 4), 4);
    EXPECT_EQ(rng.range_int(10, -10), 10);
    EXPECT_EQ(rng.range_float(2.5f, 2.5f), 2.5f);
    EXPECT_EQ(rng.range_float(3, -1), 3.0f);
    EXPECT_EQ(rng.next_u32(), twin.next_u32());
}

TEST(Random, FloatsCoverBothEnds) {
    EXPECT_EQ(Random::to_unit(0), 0.0f);
    EXPECT_EQ(Random::to_unit(UINT32_MAX), 1.0f);
    // The low eight bits are dropped: 0xff still gives 0, while 0x100 is the first input above it.
    EXPECT_EQ(Random::to_unit(0xffu), 0.0f);
    EXPECT_LT(Random::to_unit(UINT32_MAX - 0x100u), 1.0f);
    EXPECT_GT(Random::to_unit(0x100u), 0.0f);

    struct Case {
        float min, max;
    };
    // In the last case max - min overflows float to infinity, so a plain min + (max - min) * t
    // would leave the range.
    const Case cases[] = {{0, 1},
                          {-5, 5},
                          {1e-8f, 2e-8f},
                          {-std::numeric_limits<float>::max(), std::numeric_limits<float>::max()}};
    Random rng(9);
    for (Case c : cases) {
        for (int i = 0; i < 2000; ++i) {
            float v = rng.range_float(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LE(v, c.max);
        }
    }
}

TEST(Random, RoughlyUniform) {
    Random rng(2024);
    constexpr int kDraws = 100'000;
    std::array<int, 10> buckets{};
    for (int i = 0; i < kDraws; ++i) ++buckets[rng.range_int(0, 10)];
    double chi2 = 0;
    // Each bucket expects 10,000 draws; one holding 10,100 adds 100 * 100 / 10,000 = 1.
    for (int n : buckets) chi2 += (n - kDraws / 10.0) * (n - kDraws / 10.0) / (kDraws / 10.0);
    EXPECT_LT(chi2, 27.9);  // 9 degrees of freedom, p = 0.001

    double sum = 0;
    for (int i = 0; i < kDraws; ++i) sum += rng.value();
    EXPECT_NEAR(sum / kDraws, 0.5, 0.005);

    // A span of 3 * 2^30: taking bits modulo the span would land in the first third half the time.
    int low = 0;
    for (int i = 0; i < 30'000; ++i) low += rng.range_int(INT_MIN, 1 << 30) < -(1 << 30);
    EXPECT_NEAR(low / 30'000.0, 1.0 / 3, 0.02);
}

}  // namespace
}  // namespace lifesim
