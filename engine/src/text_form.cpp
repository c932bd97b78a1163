/*
 * Converts floats and small float tuples to text and reads single floats back. Everything written
 * goes through write_float, which formats into its caller's stack buffer and returns a view that
 * the caller copies. Finite numbers take the shortest form that parses to the same float, so a
 * value survives the trip back through parse_float.
 */
#include "engine/text_form.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace lifesim {

namespace {

// The longest shortest-form text of a float has 15 characters ("-1.00034845e-36");
// NaN and Infinity are shorter.
constexpr std::size_t kMaxFloatChars = 16;

// The view points into buf or at a literal, so it must be copied before buf goes out of scope.
std::string_view write_float(char (&buf)[kMaxFloatChars], float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    auto [end, ec] = std::to_chars(buf, buf + kMaxFloatChars, v);  // shortest round-trip form
    return {buf, ec == std::errc{} ? std::size_t(end - buf) : 0};
}

template <std::size_t N>
std::string components_text(const char* prefix, const float (&values)[N]) {
    std::string out(prefix);
    // Separators take 2(N - 1) characters and the parentheses 2, which makes the 2 extra per
    // component exact.
    out.reserve(out.size() + N * (kMaxFloatChars + 2));
    out += '(';
    for (std::size_t i = 0; i < N; ++i) {
        if (i) out += ", ";
        append_float(out, values[i]);
    }
    out += ')';
    return out;
}

}  // namespace

std::string float_text(float v) {
    char buf[kMaxFloatChars];
    return std::string(write_float(buf, v));
}

void append_float(std::string& out, float v) {
    char buf[kMaxFloatChars];
    out += write_float(buf, v);
}

std::string vec2_text(Vec2 v) { return components_text("", {v.x, v.y}); }
std::string vec3_text(Vec3 v) { return components_text("", {v.x, v.y, v.z}); }
std::string quat_text(Quat q) { return components_text("", {q.x, q.y, q.z, q.w}); }
std::string color_text(Color c) { return components_text("RGBA", {c.r, c.g, c.b, c.a}); }

std::optional<float> parse_float(std::string_view text) {
    if (text == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<float>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<float>::infinity();
    // from_chars would also take "inf"/"nan" spellings; only our own forms are accepted.
    std::string_view digits = text.substr(!text.empty() && text[0] == '-');
    // With one minus sign skipped, "-.5" passes while "--1", "+1" and "-inf" stop here.
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits[0])) || digits[0] == '.'))
        return std::nullopt;
    float v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Text left over, as in "1.5f", fails, and so does a value outside the float range such as
    // "1e99".
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace lifesim
