/*
 * Checks the conversion between floats and text in both directions: what float_text writes,
 * parse_float has to read back to the same bits. A table pins the exact spelling of chosen values,
 * and a seeded run of random bit patterns spreads the round trip over the float range. The other
 * tests cover the texts of vectors, quaternions and colours, appending to an existing string, and
 * the input that parse_float refuses.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "engine/random.h"
#include "engine/text_form.h"

namespace lifesim {
namespace {

TEST(TextForm, WritesShortestForms) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, const char*> cases[] = {
        {3, "3"},
        {0.1f, "0.1"},
        {-2.5f, "-2.5"},
        {1e20f, "1e+20"},
        {0, "0"},
        {-0.0f, "-0"},
        {100, "100"},
        {1.0f / 3, "0.33333334"},
        {16777216, "16777216"},
        {1e-7f, "1e-07"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (auto [v, text] : cases) {
        EXPECT_EQ(float_text(v), text);
        // Reads back to the same bits (every NaN to some NaN).
        std::optional<float> back = parse_float(text);
        ASSERT_TRUE(back) << text;
        if (std::isnan(v)) {
            EXPECT_TRUE(std::isnan(*back));
        } else {
            // Comparing bits tells -0 from 0, which compare equal as floats.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(*back), std::bit_cast<std::uint32_t>(v)) << text;
        }
    }
}

TEST(TextForm, RandomFloatsRoundTripBitExact) {
    Random rng(7);
    for (int i = 0; i < 200'000; ++i) {
        auto v = std::bit_cast<float>(rng.next_u32());
        // The text NaN keeps no payload, so bit equality cannot hold here. Infinities stay in the
        // run.
        if (std::isnan(v)) continue;
        std::string text = float_text(v);
        std::optional<float> back = parse_float(text);
        ASSERT_TRUE(back) << text;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(*back), std::bit_cast<std::uint32_t>(v)) << text;
    }
}

TEST(TextForm, ValueTypes) {
    EXPECT_EQ(vec2_text({1, -0.5f}), "(1, -0.5)");
    EXPECT_EQ(vec3_text({1, 2.5f, -3}), "(1, 2.5, -3)");
    EXPECT_EQ(quat_text(Quat::identity()), "(0, 0, 0, 1)");
    EXPECT_EQ(color_text({1, 0.5f, 0, 1}), "RGBA(1, 0.5, 0, 1)");
}

TEST(TextForm, AppendFloatReusesCapacity) {
    std::string out;
    out.reserve(64);
    // Taken after reserve, so the same pointer at the end shows that no append or clear moved the
    // buffer.
    const char* data = out.data();
    out += "hp ";
    append_float(out, -1.00034845e-36f);  // 15 characters, the longest form there is
    EXPECT_EQ(out, "hp -1.00034845e-36");
    out.clear();
    append_float(out, 0.25f);
    out += '/';
    append_float(out, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(out, "0.25/-Infinity");
    EXPECT_EQ(out.data(), data);
}

TEST(TextForm, ParseRejectsMalformedAndOutOfRange) {
    // 1e39 lies above the largest float, about 3.4e38, and 1e-50 below the smallest denormal, so
    // both are refused instead of turning into infinity or zero.
    for (const char* bad : {"", "-", "+1", " 1", "1 ", "1,5", "abc", "1e", "0x10", "inf", "nan", "infinity",
                            "-nan", "NAN", "1e39", "-1e39", "1e-50"}) {
        EXPECT_FALSE(parse_float(bad)) << '"' << bad << '"';
    }
    EXPECT_EQ(parse_float("1.5"), 1.5f);
    EXPECT_EQ(parse_float("-2e3"), -2000.0f);
    EXPECT_EQ(parse_float(".5"), 0.5f);
    EXPECT_EQ(parse_float("0.1"), 0.1f);  // rounded once to float, not via double
    // A double would drop the last digit, land exactly halfway and round to the even neighbour, 1.
    EXPECT_EQ(parse_float("1.00000005960464477539062500000001"), 1.00000012f);  // just past halfway
}

}  // namespace
}  // namespace lifesim
