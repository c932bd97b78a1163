// Reading untrusted JSON text into an nlohmann document without exceptions and with limits, for
// files the game reads besides scenes (scenarios, preferences). Also the helper that keeps long
// input out of messages.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lifesim {

// Why a text was refused: the byte offset of the problem (0-based, at most the text's size) and a
// one-line message without nlohmann's "[json.exception...]" tag or position.
struct JsonParseFailure {
    size_t offset = 0;
    std::string message;
};

struct JsonParseResult {
    std::optional<JsonParseFailure> failure;  // empty when `out` holds the document
    // Keys given more than once in the same object (the last value is kept), in file order, cut
    // as cut_for_message() does.
    std::vector<std::string> repeated_keys;
};

// Parses `text` into `out` (which is left null on failure). Never throws and never recurses: a
// value nested deeper than `max_depth` arrays and objects is refused (the top-level value is at
// depth 1), and so is a number outside the range of a double.
JsonParseResult parse_json_limited(std::string_view text, size_t max_depth, nlohmann::json& out);

// `text` cut to at most `max_bytes` bytes (at a UTF-8 character boundary) followed by
// "... (N bytes)" when it is longer, so that a huge input cannot make a huge message.
std::string cut_for_message(std::string_view text, size_t max_bytes = 200);

}  // namespace lifesim
