#include "engine/json_view.h"

#include <cstring>
#include <mutex>

#include <nlohmann/json.hpp>
#include <simdjson.h>

namespace lifesim {

namespace {
// A view's word as the parser's own element: the document and the word's index on its tape, the
// two members of simdjson's element.
struct TapeRef {
    const simdjson::dom::document* doc;
    size_t index;
};
static_assert(sizeof(simdjson::dom::element) == sizeof(TapeRef));
static_assert(std::is_trivially_copyable_v<simdjson::dom::element>);

TapeRef tape_ref(simdjson::dom::element e) {
    TapeRef r;
    std::memcpy(static_cast<void*>(&r), static_cast<const void*>(&e), sizeof r);
    return r;
}
}  // namespace

// JsonView's storage is private; this helper is the one place that converts it.
class JsonViewAccess {
public:
    static simdjson::dom::element element(const JsonView& v) {
        const auto* doc = static_cast<const simdjson::dom::document*>(v.tape_->doc);
        TapeRef r{doc, size_t(v.word_ - v.tape_->words)};
        simdjson::dom::element e;
        std::memcpy(static_cast<void*>(&e), static_cast<const void*>(&r), sizeof r);
        return e;
    }
    static JsonView make(const uint64_t* word, const JsonView::Tape* tape) { return JsonView(word, tape); }
};

std::string JsonView::summary() const {
    switch (kind()) {
        case Kind::null:
            return "null";
        case Kind::boolean:
            return as_bool() ? "true" : "false";
        case Kind::number:
            return "number " + simdjson::minify(JsonViewAccess::element(*this));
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

std::string JsonView::dump() const {
    if (!tape_) return "null";  // a default view
    return simdjson::minify(JsonViewAccess::element(*this));
}

namespace {
// Parser and document buffers are kept for the next parse up to this size of text (about 5 bytes
// of parser and 10 of document per byte of text); larger ones are freed once used.
constexpr size_t kKeepBuffersUpTo = size_t(8) << 20;

// The buffers of the last document let go, for the next one parsed: a scene is parsed, built and
// dropped, and the next load then parses into memory that is already mapped instead of faulting
// in fresh pages.
struct SpareDocument {
    std::mutex mutex;
    simdjson::dom::document doc;
};
SpareDocument& spare() {
    static SpareDocument* s = new SpareDocument;  // never destroyed: documents may outlive statics
    return *s;
}
}  // namespace

struct JsonDocument::Impl {
    simdjson::dom::document doc;
    JsonView::Tape tape;    // where the views look; its address stays while the document lives
    size_t root_index = 0;  // 0: nothing parsed (the root reads as null)

    ~Impl() {
        if (doc.capacity() == 0 || doc.capacity() > kKeepBuffersUpTo) return;
        SpareDocument& s = spare();
        std::lock_guard lock(s.mutex);
        s.doc = std::move(doc);
    }
    // Takes the spare buffers when they fit `size` bytes of text and this document's do not. Much
    // larger ones are left alone: a small document kept for long (a template) must not hold them.
    void reuse_spare(size_t size) {
        if (doc.capacity() >= size) return;
        SpareDocument& s = spare();
        std::lock_guard lock(s.mutex);
        if (s.doc.capacity() >= size && s.doc.capacity() / 4 <= size + (size_t(64) << 10))
            std::swap(doc, s.doc);
    }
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
    impl_->root_index = 0;
    impl_->reuse_spare(text.size());
    auto r = parser.parse_into_document(impl_->doc, text.empty() ? "" : text.data(), text.size(), true);
    if (parser.capacity() > kKeepBuffersUpTo) parser = simdjson::dom::parser();
    if (r.error() != simdjson::SUCCESS) {
        ErrorFinder finder;
        nlohmann::json::sax_parse(text.begin(), text.end(), &finder);
        // When nlohmann accepts what simdjson refused (nesting deeper than simdjson's limit), keep
        // simdjson's own words.
        error = finder.message.empty() ? std::string(simdjson::error_message(r.error())) : finder.message;
        return false;
    }
    const TapeRef root = tape_ref(r.value_unsafe());
    impl_->tape = {impl_->doc.tape.get(), impl_->doc.string_buf.get(), &impl_->doc};
    impl_->root_index = root.index;
    return true;
}

JsonView JsonDocument::root() const {
    if (impl_->root_index == 0) return JsonView();
    return JsonViewAccess::make(impl_->tape.words + impl_->root_index, &impl_->tape);
}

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
