// Where things are in a scenario's text: nlohmann's DOM keeps no positions, so a small scan of the
// (already validated) JSON text finds the offsets that error messages turn into line numbers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lifesim::app {

struct JsonLayout {
    // Each member key of the top-level object with the offset of its opening quote, in file order.
    std::vector<std::pair<std::string, size_t>> top_keys;
    // Offset of the first character of each element of the top-level "steps" array (of the last
    // "steps" key, as the parser keeps the last of repeated keys).
    std::vector<size_t> steps;
    // Keys repeated within one object (the parser would silently keep only the last), with the
    // offset of the repetition.
    std::vector<std::pair<std::string, size_t>> repeated_keys;
};

// Scans `text`, which must be valid JSON (parse it first). Keys are compared as written, without
// decoding escapes. Iterative: deep nesting costs memory, not stack.
JsonLayout scan_json_layout(std::string_view text);

// Offsets to 1-based line numbers.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);
    // Line of the character at `offset` (offsets past the end give the last line).
    int line_of(size_t offset) const;

private:
    std::vector<size_t> line_starts_;
};

}  // namespace lifesim::app
