#include "engine/json_view.h"

#include <cstring>

#include <nlohmann/json.hpp>
#include <simdjson.h>

namespace lifesim {

namespace {
static_assert(sizeof(simdjson::dom::element) <= 16);
static_assert(std::is_trivially_copyable_v<simdjson::dom::element>);

simdjson::dom::element el(const unsigned char* raw) {
    simdjson::dom::element e;
    std::memcpy(static_cast<void*>(&e), raw, sizeof(e));
    return e;
}

JsonView make_view(simdjson::dom::element e);
}  // namespace

// JsonView's storage is private; this helper is the one place that writes it.
class JsonViewAccess {
public:
    static JsonView make(simdjson::dom::element e) {
        JsonView v;
        std::memcpy(reinterpret_cast<unsigned char*>(&v), &e, sizeof(e));
        return v;
    }
};

namespace {
JsonView make_view(simdjson::dom::element e) { return JsonViewAccess::make(e); }
}  // namespace

#define RAW() el(reinterpret_cast<const unsigned char*>(this))

JsonView::Kind JsonView::kind() const {
    using T = simdjson::dom::element_type;
    switch (RAW().type()) {
        case T::ARRAY:
            return Kind::array;
        case T::OBJECT:
            return Kind::object;
        case T::INT64:
        case T::UINT64:
        case T::DOUBLE:
            return Kind::number;
        case T::STRING:
            return Kind::string;
        case T::BOOL:
            return Kind::boolean;
        case T::NULL_VALUE:
            return Kind::null;
    }
    return Kind::null;
}

bool JsonView::is_integer() const {
    auto t = RAW().type();
    return t == simdjson::dom::element_type::INT64 || t == simdjson::dom::element_type::UINT64;
}

bool JsonView::as_bool() const { return RAW().get_bool().value_unsafe(); }

double JsonView::as_double() const {
    auto e = RAW();
    switch (e.type()) {
        case simdjson::dom::element_type::INT64:
            return double(e.get_int64().value_unsafe());
        case simdjson::dom::element_type::UINT64:
            return double(e.get_uint64().value_unsafe());
        default:
            return e.get_double().value_unsafe();
    }
}

int64_t JsonView::as_int64() const {
    auto e = RAW();
    if (e.type() == simdjson::dom::element_type::UINT64) {
        uint64_t u = e.get_uint64().value_unsafe();
        return u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
    }
    return e.get_int64().value_unsafe();
}

std::string_view JsonView::as_string() const { return RAW().get_string().value_unsafe(); }

void JsonView::elements(std::vector<JsonView>& out) const {
    // The array is copied out first: a range-for over `get_array().value_unsafe()` would iterate a
    // reference into a temporary that dies before the loop body runs.
    simdjson::dom::array a = RAW().get_array().value_unsafe();
    out.reserve(out.size() + a.size());
    for (simdjson::dom::element e : a) out.push_back(make_view(e));
}

size_t JsonView::size() const {
    auto e = RAW();
    if (e.type() == simdjson::dom::element_type::ARRAY) return e.get_array().value_unsafe().size();
    if (e.type() == simdjson::dom::element_type::OBJECT) return e.get_object().value_unsafe().size();
    return 0;
}

std::optional<JsonView> JsonView::find(std::string_view key) const {
    simdjson::dom::element v;
    if (RAW().get_object().value_unsafe().at_key(key).get(v) != simdjson::SUCCESS) return std::nullopt;
    return make_view(v);
}

void JsonView::members(std::vector<std::pair<std::string_view, JsonView>>& out) const {
    simdjson::dom::object o = RAW().get_object().value_unsafe();  // see elements()
    out.reserve(out.size() + o.size());
    for (auto field : o) out.emplace_back(field.key, make_view(field.value));
}

std::string JsonView::summary() const {
    switch (kind()) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return as_bool() ? "true" : "false";
        case Kind::number:
            return "number " + simdjson::minify(RAW());
        case Kind::string: {
            std::string s(as_string());
            if (s.size() > 40) s = s.substr(0, 37) + "...";
            return "string \"" + s + "\"";
        }
        case Kind::array:
            return "array of " + std::to_string(size());
        case Kind::object:
            return "object";
    }
    return "?";
}

std::string JsonView::dump() const { return simdjson::minify(RAW()); }

struct JsonDocument::Impl {
    simdjson::dom::document doc;
    simdjson::dom::element root;
};

JsonDocument::JsonDocument() : impl_(std::make_unique<Impl>()) {}
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

namespace {
// Finds where and why a text is not JSON, for the error message: simdjson only says what kind of
// problem it met, not where. nlohmann's SAX parser reports "line L, column C" and builds no tree.
class ErrorFinder final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::string message;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        // "[json.exception.parse_error.101] parse error at line 2, column 7: ..." without the tag.
        message = ex.what();
        if (auto p = message.find("] "); p != std::string::npos) message.erase(0, p + 2);
        return false;
    }
};
}  // namespace

bool JsonDocument::parse(std::string_view text, std::string& error) {
    // One parser per thread, reused from document to document: its buffers (the padded copy of the
    // text among them) are allocated and faulted in once, not for every file. The document keeps
    // nothing of the parser or of the text.
    thread_local simdjson::dom::parser parser;
    auto r = parser.parse_into_document(impl_->doc, text.empty() ? "" : text.data(), text.size(), true);
    if (r.error() != simdjson::SUCCESS) {
        ErrorFinder finder;
        nlohmann::json::sax_parse(text.begin(), text.end(), &finder);
        // When nlohmann accepts what simdjson refused (nesting deeper than simdjson's limit), keep
        // simdjson's own words.
        error = finder.message.empty() ? std::string(simdjson::error_message(r.error())) : finder.message;
        return false;
    }
    impl_->root = r.value_unsafe();
    return true;
}

JsonView JsonDocument::root() const { return make_view(impl_->root); }

std::string json_pointer_escape(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

}  // namespace lifesim
