// The engine's default text for numbers and small value types, and reading numbers back.
//
// Floats are written in the shortest decimal form that reads back to the same 32-bit value
// (3, 0.1, -2.5, 1e+20), with NaN, Infinity and -Infinity for the special values. The text
// never depends on the locale and never goes through double.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/math.h"

namespace lifesim {

// Shortest round-trip text of `v`; -0 is "-0", every NaN is "NaN".
std::string float_text(float v);

// Appends float_text(v) to `out`; allocates nothing when `out` already has the capacity
// (at most 15 more characters), so per-frame labels can reuse one buffer.
void append_float(std::string& out, float v);

// "(x, y)", "(x, y, z)", "(x, y, z, w)" and "RGBA(r, g, b, a)", components as float_text.
std::string vec2_text(Vec2 v);
std::string vec3_text(Vec3 v);
std::string quat_text(Quat q);
std::string color_text(Color c);

// Reads a whole string as a float: anything float_text writes, plus plain decimal and
// exponent forms ("1.5", "-2e3", ".5"). No leading '+' or spaces, no trailing characters.
// Returns nullopt for malformed text and for values outside the float range (including
// non-zero values that would underflow to zero).
std::optional<float> parse_float(std::string_view text);

}  // namespace lifesim
