// Small text helpers for the runner's messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/json_parse.h"

namespace lifesim::app {

// `s` in double quotes, as messages quote names and values; input longer than a few hundred bytes
// is cut (see cut_for_message), so a huge key or value cannot make a huge message. Built by
// appending: GCC 12 reports a false -Wrestrict warning for `"\"" + std::string(s)`.
inline std::string in_quotes(std::string_view s) {
    std::string cut = cut_for_message(s);
    std::string q;
    q.reserve(cut.size() + 2);
    q += '"';
    q += cut;
    q += '"';
    return q;
}

// "a, b, c" (with `quote`: "\"a\", \"b\"").
inline std::string join(const std::vector<std::string>& items, bool quote = false) {
    std::string out;
    for (const std::string& i : items) {
        if (!out.empty()) out += ", ";
        out += quote ? in_quotes(i) : i;
    }
    return out;
}

}  // namespace lifesim::app
