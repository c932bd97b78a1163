// A read-only view of one value in a parsed JSON document, used by the scene loader and the
// field codecs. Views stay valid as long as the JsonDocument they came from.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lifesim {

class JsonView {
public:
    enum class Kind { null, boolean, number, string, array, object };

    Kind kind() const;
    bool is_null() const { return kind() == Kind::null; }
    bool is_number() const { return kind() == Kind::number; }
    bool is_string() const { return kind() == Kind::string; }
    bool is_array() const { return kind() == Kind::array; }
    bool is_object() const { return kind() == Kind::object; }
    // True for numbers written without fraction or exponent.
    bool is_integer() const;

    // Each accessor requires the matching kind (checked by the caller through kind()).
    bool as_bool() const;
    double as_double() const;
    int64_t as_int64() const;  // integers only; out-of-range uint64 values read as INT64_MAX
    std::string_view as_string() const;

    // Arrays: every element in order (linear, appends to `out`).
    void elements(std::vector<JsonView>& out) const;
    size_t size() const;  // elements of an array or members of an object
    // Objects: the member `key`, or nothing.
    std::optional<JsonView> find(std::string_view key) const;
    void members(std::vector<std::pair<std::string_view, JsonView>>& out) const;

    // Short description for error messages: `string "abc"`, `number 3.5`, `array of 2`, `object`.
    std::string summary() const;
    std::string dump() const;  // minified JSON text

private:
    friend class JsonDocument;
    friend class JsonViewAccess;
    alignas(8) unsigned char raw_[16]{};
};

// An owned parsed document.
class JsonDocument {
public:
    JsonDocument();
    ~JsonDocument();
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;

    // Parses `text`; on failure returns false and sets `error` to a one-line message.
    bool parse(std::string_view text, std::string& error);
    JsonView root() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Escapes a key for use in a JSON pointer ("~" -> "~0", "/" -> "~1").
std::string json_pointer_escape(std::string_view key);

}  // namespace lifesim
