// Proportional text: glyph advances and kerning, word wrap and shrinking to fit, and the Text
// widget's glyph quads laid out with them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/text_layout.h"
#include "engine/ui.h"

#include "support/engine_fixture.h"

namespace lifesim {
namespace {

namespace tl = text_layout;

std::vector<std::string> lines_of(std::string_view text, float size, float max_width) {
    std::vector<std::string> out;
    tl::for_each_line(text, size, max_width,
                      [&](const tl::Line& l) { out.emplace_back(text.substr(l.begin, l.end - l.begin)); });
    return out;
}

TEST(TextLayout, GlyphsHaveTheirOwnAdvanceAndPairsTheirKerning) {
    EXPECT_LT(tl::advance('l'), tl::advance('W'));
    EXPECT_LT(tl::advance('i'), tl::advance('m'));
    // "lifesim" is much narrower than seven equal cells of its widest letter.
    EXPECT_LT(tl::measure("lifesim", 10, 0).width, 7 * tl::advance('m') * 10 * 0.7f);
    EXPECT_LT(tl::kerning('A', 'V'), 0);
    EXPECT_FLOAT_EQ(tl::kerning('a', 'b'), 0);
    EXPECT_NEAR(tl::measure("AV", 10, 0).width,
                (tl::advance('A') + tl::advance('V') + tl::kerning('A', 'V')) * 10, 1e-4f);
    // A code point the face lacks takes the replacement glyph's advance; bad UTF-8 reads as one.
    EXPECT_FLOAT_EQ(tl::advance(0x4E00), tl::advance(0xFFFD));
    size_t i = 0;
    EXPECT_EQ(tl::next_codepoint("\xC3", i), 0xFFFDu);
    EXPECT_EQ(i, 1u);
}

TEST(TextLayout, WrapBreaksAtSpacesAndInsideWordsThatCannotFit) {
    const float size = 20;
    const float word = tl::measure("three", size, 0).width;
    struct Case {
        const char* text;
        float max_width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one two three", 0, {"one two three"}},                  // no wrapping
        {"one two three", word * 1.1f, {"one", "two", "three"}},  // one word a line
        {"one two three", tl::measure("one two", size, 0).width + 0.5f, {"one two", "three"}},
        {"one\ntwo", 1000, {"one", "two"}},  // explicit breaks always break
        {"abcdefghij", tl::measure("abcde", size, 0).width + 0.5f, {"abcde", "fghij"}},  // a word too long
        {"", 100, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lines_of(c.text, size, c.max_width), c.lines);
        if (c.max_width > 0)
            tl::for_each_line(c.text, size, c.max_width,
                              [&](const tl::Line& l) { EXPECT_LE(l.width, c.max_width); });
    }
}

TEST(TextLayout, FitSizeShrinksUntilTheTextFitsItsBox) {
    const std::string text = "Reach the school before the bell rings";
    // Roomy: the size stays.
    EXPECT_EQ(tl::fit_size(text, 30, 10, 2000, 100, true), 30);
    // One line of 200 units cannot hold it at 30; wrapped into 3 lines of 40 units it needs a smaller size.
    const int32_t s = tl::fit_size(text, 30, 10, 300, 3 * 1.2f * 20, true);
    EXPECT_LT(s, 30);
    EXPECT_GE(s, 10);
    const tl::Extent e = tl::measure(text, float(s), 300);
    EXPECT_LE(e.width, 300);
    EXPECT_LE(float(e.lines) * 1.2f * float(s), 3 * 1.2f * 20 + 0.01f);
    // Nothing fits: the smallest allowed size.
    EXPECT_EQ(tl::fit_size(text, 30, 12, 5, 5, true), 12);
}

class TextWidgetTest : public test::EngineTest {
protected:
    TextWidgetTest() { set_ui_screen_size({1280, 720}); }
    Text& label(Vec2 size) {
        GameObject& canvas = w().create("Canvas");
        canvas.add_component<Canvas>();
        GameObject& o = w().create("Label", &canvas);
        auto& rt = o.add_component<RectTransform>();
        rt.anchorMin = rt.anchorMax = rt.pivot = {0.5f, 0.5f};
        rt.sizeDelta = size;
        return o.add_component<Text>();
    }
    static UiRect bounds(const UiMesh& m) {
        UiRect b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
        for (const UiVertex& v : m.vertices()) {
            b.min = {std::min(b.min.x, v.position.x), std::min(b.min.y, v.position.y)};
            b.max = {std::max(b.max.x, v.position.x), std::max(b.max.y, v.position.y)};
        }
        return b;
    }
};

TEST_F(TextWidgetTest, QuadsAreProportionalCellsAndLongTextStaysInsideItsRectangle) {
    Text& t = label({300, 120});
    t.fontSize = 40;
    t.text = "il";
    const UiMesh& narrow = t.mesh();
    ASSERT_EQ(narrow.vertex_count(), 8);
    EXPECT_NEAR(narrow.vertex(2).position.x - narrow.vertex(0).position.x, tl::advance('i') * 40, 1e-3f);
    EXPECT_NEAR(narrow.vertex(6).position.x - narrow.vertex(4).position.x, tl::advance('l') * 40, 1e-3f);

    // An objective far too long for one line: wrapped and shrunk, every glyph inside the panel.
    t.text = "Drive the children to school and park in the school bay before the bell";
    t.alignment = TextAnchor::MiddleCenter;
    t.bestFit = true;
    t.minFontSize = 12;
    const UiRect b = bounds(t.mesh());
    EXPECT_LT(t.shown_font_size(), 40);
    EXPECT_GE(b.min.x, -150 - 0.01f);
    EXPECT_LE(b.max.x, 150 + 0.01f);
    EXPECT_GE(b.min.y, -60 - 0.01f);
    EXPECT_LE(b.max.y, 60 + 0.01f);

    // Without bestFit the size stays and wrapping alone keeps the lines within the width.
    t.bestFit = false;
    const UiRect w2 = bounds(t.mesh());
    EXPECT_EQ(t.shown_font_size(), 40);
    EXPECT_LE(w2.max.x - w2.min.x, 300 + 0.01f);
}

}  // namespace
}  // namespace lifesim
