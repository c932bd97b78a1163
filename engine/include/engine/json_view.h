// A read-only view of one value in a parsed JSON document, used by the scene loader and the
// field codecs. Views stay valid as long as the JsonDocument they came from (and until it parses
// another text).
//
// A view points at its value's word in the document's tape (the parser's flat form of the text):
// the top byte is the value's type, the rest a payload. Strings point into the document's string
// buffer (a 32-bit length, then the bytes), numbers keep their value in the next word, and arrays
// and objects their end: the index of the word after their closing word, and their element count
// in bits 32-55. The accessors read it inline: scene files have hundreds of thousands of values,
// and each is looked at several times.
#pragma once

#include <cstdint>
#include <cstring>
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

    // A default view reads as null.
    JsonView() = default;

    Kind kind() const {
        switch (type()) {
            case '[':
                return Kind::array;
            case '{':
                return Kind::object;
            case 'l':
            case 'u':
            case 'd':
                return Kind::number;
            case '"':
                return Kind::string;
            case 't':
            case 'f':
                return Kind::boolean;
            default:
                return Kind::null;
        }
    }
    bool is_null() const { return kind() == Kind::null; }
    bool is_number() const { return kind() == Kind::number; }
    bool is_string() const { return type() == '"'; }
    bool is_array() const { return type() == '['; }
    bool is_object() const { return type() == '{'; }
    // True for numbers written without fraction or exponent.
    bool is_integer() const { return type() == 'l' || type() == 'u'; }

    // Each accessor requires the matching kind (checked by the caller through kind()).
    bool as_bool() const { return type() == 't'; }
    double as_double() const {
        switch (type()) {
            case 'l':
                return double(next<int64_t>());
            case 'u':
                return double(next<uint64_t>());
            default:
                return next<double>();
        }
    }
    int64_t as_int64() const {  // integers only; out-of-range uint64 values read as INT64_MAX
        if (type() == 'u') {
            uint64_t u = next<uint64_t>();
            return u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
        }
        return next<int64_t>();
    }
    std::string_view as_string() const {
        const unsigned char* s = tape_->strings + (*word_ & kPayload);
        uint32_t n;
        std::memcpy(&n, s, sizeof n);
        return {reinterpret_cast<const char*>(s + sizeof n), n};
    }

    // Arrays: the elements in order; objects: the members (key, value) in order.
    class Elements;
    class Members;
    Elements items() const;
    Members fields() const;

    // Arrays: every element in order (appends to `out`).
    void elements(std::vector<JsonView>& out) const;
    size_t size() const {  // elements of an array or members of an object
        return is_array() || is_object() ? size_t((*word_ >> 32) & 0xFFFFFF) : 0;
    }
    // Objects: the member `key` (the first of that name), or nothing.
    std::optional<JsonView> find(std::string_view key) const;
    void members(std::vector<std::pair<std::string_view, JsonView>>& out) const;

    // Short description for error messages: `string "abc"`, `number 3.5`, `array of 2`, `object`.
    std::string summary() const;
    std::string dump() const;  // minified JSON text

    // Where the document's tape and strings are (one per JsonDocument).
    struct Tape {
        const uint64_t* words = nullptr;
        const unsigned char* strings = nullptr;
        const void* doc = nullptr;  // the parser's document, for dump()
    };

private:
    friend class JsonDocument;
    friend class JsonViewAccess;
    static constexpr uint64_t kPayload = 0x00FFFFFFFFFFFFFF;
    static constexpr uint64_t kNullWord = uint64_t('n') << 56;

    JsonView(const uint64_t* word, const Tape* tape) : word_(word), tape_(tape) {}
    char type() const { return char(*word_ >> 56); }
    template <class T>
    T next() const {
        T v;
        std::memcpy(&v, word_ + 1, sizeof v);
        return v;
    }
    // The word after this value (and after everything an array or object holds).
    const uint64_t* after() const {
        switch (type()) {
            case '[':
            case '{':
                return tape_->words + uint32_t(*word_);
            case 'l':
            case 'u':
            case 'd':
                return word_ + 2;
            default:
                return word_ + 1;
        }
    }
    // An array's or object's closing word.
    const uint64_t* last() const { return tape_->words + uint32_t(*word_) - 1; }

    const uint64_t* word_ = &kNullWord;
    const Tape* tape_ = nullptr;
};

class JsonView::Elements {
public:
    class iterator {
    public:
        JsonView operator*() const { return {w_, t_}; }
        iterator& operator++() {
            w_ = JsonView(w_, t_).after();
            return *this;
        }
        bool operator!=(const iterator& o) const { return w_ != o.w_; }
        bool operator==(const iterator& o) const { return w_ == o.w_; }

    private:
        friend class Elements;
        iterator(const uint64_t* w, const Tape* t) : w_(w), t_(t) {}
        const uint64_t* w_;
        const Tape* t_;
    };
    iterator begin() const { return {begin_, tape_}; }
    iterator end() const { return {end_, tape_}; }

private:
    friend class JsonView;
    Elements(const uint64_t* b, const uint64_t* e, const Tape* t) : begin_(b), end_(e), tape_(t) {}
    const uint64_t* begin_;
    const uint64_t* end_;
    const Tape* tape_;
};

class JsonView::Members {
public:
    class iterator {
    public:
        std::pair<std::string_view, JsonView> operator*() const {
            return {JsonView(w_, t_).as_string(), JsonView(w_ + 1, t_)};
        }
        iterator& operator++() {
            w_ = JsonView(w_ + 1, t_).after();
            return *this;
        }
        bool operator!=(const iterator& o) const { return w_ != o.w_; }
        bool operator==(const iterator& o) const { return w_ == o.w_; }

    private:
        friend class Members;
        iterator(const uint64_t* w, const Tape* t) : w_(w), t_(t) {}
        const uint64_t* w_;
        const Tape* t_;
    };
    iterator begin() const { return {begin_, tape_}; }
    iterator end() const { return {end_, tape_}; }

private:
    friend class JsonView;
    Members(const uint64_t* b, const uint64_t* e, const Tape* t) : begin_(b), end_(e), tape_(t) {}
    const uint64_t* begin_;
    const uint64_t* end_;
    const Tape* tape_;
};

// Anything but an array has no elements, anything but an object no members.
inline JsonView::Elements JsonView::items() const {
    if (!is_array()) return {word_, word_, tape_};
    return {word_ + 1, last(), tape_};
}
inline JsonView::Members JsonView::fields() const {
    if (!is_object()) return {word_, word_, tape_};
    return {word_ + 1, last(), tape_};
}

inline void JsonView::elements(std::vector<JsonView>& out) const {
    out.reserve(out.size() + size());
    for (JsonView e : items()) out.push_back(e);
}

inline void JsonView::members(std::vector<std::pair<std::string_view, JsonView>>& out) const {
    out.reserve(out.size() + size());
    for (auto m : fields()) out.push_back(m);
}

inline std::optional<JsonView> JsonView::find(std::string_view key) const {
    for (auto [k, v] : fields())
        if (k == key) return v;
    return std::nullopt;
}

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
