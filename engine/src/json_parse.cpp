/*
 * Parses JSON text into an nlohmann tree with a limit on nesting, reporting failures and repeated
 * keys in the result. parse_json_limited() runs nlohmann's SAX parser over a LimitedBuilder, whose
 * callbacks add values directly to the output and can stop the parse by returning false. The
 * helpers shorten messages and find the bracket that went too deep.
 */
#include "engine/json_parse.h"

#include <set>

namespace lifesim {

using nlohmann::json;

// The limit covers the kept text, not the added note. For example, "abcé" has 5 bytes; a limit of
// 4 would split the é, so n backs off to 3 and the result is "abc... (5 bytes)".
std::string cut_for_message(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    size_t n = max_bytes;
    // Back off UTF-8 continuation bytes so the cut text stays valid UTF-8.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::string s(text.substr(0, n));
    s += "... (";
    s += std::to_string(text.size());
    s += " bytes)";
    return s;
}

namespace {

// Offset of the first opening bracket nested deeper than `max_depth`, outside strings.
size_t first_too_deep(std::string_view t, size_t max_depth) {
    size_t depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '"') {
            // Brackets inside strings do not count. A backslash skips the next character, so an
            // escaped quote does not end the string.
            for (++i; i < t.size() && t[i] != '"'; ++i)
                if (t[i] == '\\') ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return t.size();
}

// nlohmann's exception text without its tag and, for syntax errors, the position (the caller
// reports a line of its own), cut to a readable length.
std::string plain_message(const std::string& what) {
    std::string w = what;
    if (!w.empty() && w[0] == '[') {
        size_t close = w.find("] ");
        if (close != std::string::npos) w.erase(0, close + 2);
    }
    if (w.rfind("parse error at ", 0) == 0) {
        size_t colon = w.find(": ");
        if (colon != std::string::npos) w.erase(0, colon + 2);
    }
    return cut_for_message(w, 300);
}

// Builds the document as nlohmann's own DOM parser does, but with a depth limit, remembering
// repeated keys, and reporting errors instead of throwing them.
class LimitedBuilder final : public nlohmann::json_sax<json> {
public:
    LimitedBuilder(json& root, size_t max_depth, JsonParseResult& result)
        : root_(root), max_depth_(max_depth), result_(result) {}

    // put() returns the address of the stored value, which converts to true, so the parse goes on.
    bool null() override { return put(json(nullptr)); }
    bool boolean(bool v) override { return put(json(v)); }
    bool number_integer(number_integer_t v) override { return put(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
    bool string(string_t& v) override { return put(json(std::move(v))); }
    bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        // The set belongs to the innermost open object. A repeated key is noted but accepted, and
        // put() overwrites the earlier value, so the last one wins.
        if (!keys_.back().insert(k).second) result_.repeated_keys.push_back(cut_for_message(k));
        key_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        result_.failure = JsonParseFailure{position > 0 ? position - 1 : 0, plain_message(ex.what())};
        return false;
    }

    // Set by open(), because a callback that returns false stops the parser without a call to
    // parse_error().
    bool too_deep = false;

private:
    json* put(json&& v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        json& top = *stack_.back();
        if (top.is_array()) {
            // Growing an array may move its elements, yet the pointers in stack_ stay good: a
            // container gets a new element only after the one open inside it has closed.
            top.push_back(std::move(v));
            return &top.back();
        }
        json& slot = top[key_];
        slot = std::move(v);
        return &slot;
    }
    bool open(json&& v) {
        // With max_depth_ at 2, a third bracket finds two entries on the stack, and 3 > 2 stops
        // the parse before it is stored.
        if (stack_.size() + 1 > max_depth_) {
            too_deep = true;
            return false;
        }
        stack_.push_back(put(std::move(v)));
        // Arrays get a set too, though they have no keys, so that close() can pop both stacks
        // alike.
        keys_.emplace_back();
        return true;
    }
    bool close() {
        stack_.pop_back();
        keys_.pop_back();
        return true;
    }

    json& root_;
    size_t max_depth_;
    JsonParseResult& result_;
    std::vector<json*> stack_;
    std::vector<std::set<std::string>> keys_;
    std::string key_;
};

}  // namespace

JsonParseResult parse_json_limited(std::string_view text, size_t max_depth, json& out) {
    JsonParseResult result;
    out = nullptr;
    LimitedBuilder builder(out, max_depth, result);
    bool ok = false;
    try {
        ok = json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const json::exception& e) {
        // Errors go through parse_error(); this is a last guard, not an expected path.
        result.failure = JsonParseFailure{0, plain_message(e.what())};
    } catch (const std::bad_alloc&) {
        result.failure = JsonParseFailure{0, "out of memory while reading the text"};
    }
    if (builder.too_deep) {
        result.failure =
            JsonParseFailure{first_too_deep(text, max_depth), "arrays and objects nested deeper than " +
                                                                  std::to_string(max_depth) + " levels"};
    } else if (!ok && !result.failure) {
        result.failure = JsonParseFailure{0, "not valid JSON"};
    }
    // The builder writes to out as it goes, so a failed parse would otherwise leave a partial tree
    // there.
    if (result.failure) out = nullptr;
    return result;
}

}  // namespace lifesim
