// JsonView reads the parser's tape itself: walking a document through it must give back exactly
// what a second, independent parser reads from the same text.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/json_view.h"

namespace lifesim {
namespace {

// The value at `v` rebuilt through the view's accessors and iterators only.
nlohmann::json rebuild(const JsonView& v) {
    switch (v.kind()) {
        case JsonView::Kind::null:
            return nullptr;
        case JsonView::Kind::boolean:
            return v.as_bool();
        case JsonView::Kind::number:
            if (v.is_integer()) return v.as_int64();
            return v.as_double();
        case JsonView::Kind::string:
            return std::string(v.as_string());
        case JsonView::Kind::array: {
            nlohmann::json a = nlohmann::json::array();
            size_t n = 0;
            for (JsonView e : v.items()) {
                a.push_back(rebuild(e));
                ++n;
            }
            EXPECT_EQ(n, v.size());
            return a;
        }
        case JsonView::Kind::object: {
            nlohmann::json o = nlohmann::json::object();
            size_t n = 0;
            for (auto [k, x] : v.fields()) {
                o[std::string(k)] = rebuild(x);
                ++n;
            }
            EXPECT_EQ(n, v.size());
            return o;
        }
    }
    return "?";
}

TEST(JsonViewTest, WalkingADocumentReadsWhatAnotherParserReads) {
    // Every kind, numbers taking one or two tape words, nested and empty containers side by side
    // (skipping over one must land on the next), strings with escapes, a NUL and non-ASCII text.
    const std::vector<std::string> texts = {
        R"({"a": [1, -2, 3.5, 1e300, -0.0, 9223372036854775807, -9223372036854775808],
            "b": {"x": {"y": [[], {}, [[1], {"z": null}]], "w": true}, "v": false},
            "c": ["", "tab\tquote\"slash\\", "nul\u0000byte", "h\u00e9llo \u263a", null],
            "d": {}, "e": [], "f": [{"g": [1, 2.25, "s"]}, 7], "last": "end"})",
        "[]",
        "{}",
        "42",
        "\"alone\"",
        "[1.5, [2, [3, [4, [5]]]], 6]",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        JsonDocument doc;
        std::string err;
        ASSERT_TRUE(doc.parse(text, err)) << err;
        EXPECT_EQ(rebuild(doc.root()), nlohmann::json::parse(text));
        // The list forms agree with the iterators.
        JsonView root = doc.root();
        if (root.is_array()) {
            std::vector<JsonView> es;
            root.elements(es);
            EXPECT_EQ(es.size(), root.size());
        }
        if (root.is_object()) {
            std::vector<std::pair<std::string_view, JsonView>> ms;
            root.members(ms);
            ASSERT_EQ(ms.size(), root.size());
            for (auto& [k, x] : ms) EXPECT_EQ(root.find(k)->dump(), x.dump());
        }
    }
}

TEST(JsonViewTest, NumbersKeysAndSummaries) {
    JsonDocument doc;
    std::string err;
    ASSERT_TRUE(doc.parse(R"({"big": 18446744073709551615, "neg": -5, "f": 0.25, "k": 1, "k": 2,
                              "long": "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"})",
                          err))
        << err;
    JsonView r = doc.root();
    JsonView big = *r.find("big");
    EXPECT_TRUE(big.is_integer());
    EXPECT_EQ(big.as_int64(), INT64_MAX);  // beyond int64: read as its largest value
    EXPECT_EQ(big.as_double(), 18446744073709551615.0);
    EXPECT_EQ(r.find("neg")->as_int64(), -5);
    EXPECT_FALSE(r.find("f")->is_integer());
    EXPECT_EQ(r.find("f")->as_double(), 0.25);
    EXPECT_EQ(r.find("k")->as_int64(), 1);  // the first of a repeated key
    EXPECT_FALSE(r.find("missing"));
    EXPECT_FALSE(big.find("big"));  // not an object: no members, no elements
    EXPECT_EQ(big.size(), 0u);
    EXPECT_EQ(big.items().begin(), big.items().end());
    EXPECT_EQ(r.find("f")->summary(), "number 0.25");
    EXPECT_EQ(r.find("long")->summary(), "string \"abcdefghijklmnopqrstuvwxyzabcdefghijk...\"");
    EXPECT_EQ(r.summary(), "object");
}

TEST(JsonViewTest, ViewsOfNothingReadAsNull) {
    JsonView none;
    EXPECT_TRUE(none.is_null());
    EXPECT_EQ(none.summary(), "null");
    EXPECT_EQ(none.dump(), "null");
    JsonDocument unparsed;
    EXPECT_TRUE(unparsed.root().is_null());
    JsonDocument failed;
    std::string err;
    ASSERT_TRUE(failed.parse("[1]", err));
    EXPECT_FALSE(failed.parse("[1,", err));
    EXPECT_TRUE(failed.root().is_null());  // not the text parsed before
}

// Documents reuse the buffers of those let go; a reused document must not show the old text.
TEST(JsonViewTest, DocumentsParsedOneAfterAnotherKeepTheirOwnValues) {
    std::string first = "[", second = "{\"n\": [";
    for (int i = 0; i < 2000; ++i) {
        first += (i ? "," : "") + std::to_string(i);
        second += (i ? ",\"" : "\"") + std::to_string(i * 3) + "\"";
    }
    first += "]";
    second += "]}";
    std::string err;
    auto a = std::make_unique<JsonDocument>();
    ASSERT_TRUE(a->parse(first, err));
    EXPECT_EQ(rebuild(a->root()), nlohmann::json::parse(first));
    a.reset();
    JsonDocument b, c;
    ASSERT_TRUE(b.parse(second, err));
    ASSERT_TRUE(c.parse(first, err));
    EXPECT_EQ(rebuild(b.root()), nlohmann::json::parse(second));
    EXPECT_EQ(rebuild(c.root()), nlohmann::json::parse(first));
    JsonDocument moved = std::move(b);
    EXPECT_EQ(rebuild(moved.root()), nlohmann::json::parse(second));
}

}  // namespace
}  // namespace lifesim
