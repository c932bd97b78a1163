/*
 * Scans JSON text once to record byte offsets: those of the top-level keys, of repeated keys and
 * of the elements in the top-level "steps" array. LineIndex turns such an offset into a line
 * number. The scan relies on a stack of open containers and the kind of the last token; it does
 * not check the grammar, so malformed text still gives a result.
 */
#include "app/json_layout.h"

#include <algorithm>
#include <set>

namespace lifesim::app {

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_structural(char c) {
    return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' || c == '"';
}
}  // namespace

JsonLayout scan_json_layout(std::string_view t) {
    JsonLayout out;
    struct Container {
        char kind;                   // '{' or '['
        bool steps_array = false;    // the top-level "steps" array
        std::set<std::string> keys;  // keys seen so far (objects)
    };
    std::vector<Container> stack;
    enum class Prev { start, open, comma, colon, key, value } prev = Prev::start;
    std::string top_key;  // the top-level key whose value is being read

    // Called at the first character of every value.
    auto value_starts = [&](size_t offset) {
        // Depth 2 means a direct element. In {"steps":[{"a":[1]}]} the inner object is recorded,
        // while the 1 is met at depth 4 and is not.
        if (stack.size() == 2 && stack[1].steps_array) out.steps.push_back(offset);
    };

    size_t i = 0;
    const size_t n = t.size();
    while (i < n) {
        char c = t[i];
        if (is_space(c)) {
            ++i;
            continue;
        }
        switch (c) {
            case '{':
            case '[': {
                // Must come before the push, since the new container would raise the depth and the
                // element would be missed.
                value_starts(i);
                Container k{c, false, {}};
                if (c == '[' && stack.size() == 1 && stack[0].kind == '{' && top_key == "steps") {
                    k.steps_array = true;
                    out.steps.clear();
                }
                stack.push_back(std::move(k));
                prev = Prev::open;
                ++i;
                break;
            }
            case '}':
            case ']':
                if (!stack.empty()) stack.pop_back();
                prev = Prev::value;
                ++i;
                break;
            case ',':
                prev = Prev::comma;
                ++i;
                break;
            case ':':
                prev = Prev::colon;
                ++i;
                break;
            case '"': {
                size_t start = i++;
                while (i < n && t[i] != '"') i += t[i] == '\\' ? 2 : 1;
                std::string raw(t.substr(start + 1, std::min(i, n) - start - 1));
                ++i;
                bool is_key =
                    !stack.empty() && stack.back().kind == '{' && (prev == Prev::open || prev == Prev::comma);
                if (is_key) {
                    if (!stack.back().keys.insert(raw).second) out.repeated_keys.emplace_back(raw, start);
                    if (stack.size() == 1) {
                        out.top_keys.emplace_back(raw, start);
                        top_key = raw;
                    }
                    prev = Prev::key;
                } else {
                    value_starts(start);
                    prev = Prev::value;
                }
                break;
            }
            default:  // a number, true, false or null (or a byte-order mark before the document)
                // The character is neither a space nor structural here, so the loop below moves at
                // least one place and the scan cannot stall.
                value_starts(i);
                while (i < n && !is_space(t[i]) && !is_structural(t[i])) ++i;
                prev = Prev::value;
                break;
        }
    }
    return out;
}

LineIndex::LineIndex(std::string_view text) {
    line_starts_.push_back(0);
    // A line ends at "\n", "\r\n" or a lone "\r" (old Mac line ends).
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            line_starts_.push_back(i + 1);
}

int LineIndex::line_of(size_t offset) const {
    auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    return int(it - line_starts_.begin());
}

}  // namespace lifesim::app
