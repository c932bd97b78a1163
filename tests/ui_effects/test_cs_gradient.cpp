// The vertex colour gradient on widget meshes.
#include <gtest/gtest.h>

#include <limits>

#include "core/game_classes.h"
#include "engine/ui.h"
#include "support/engine_fixture.h"
#include "ui_effects/cs_gradient.h"

namespace lifesim {
namespace {

constexpr Color32 kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kGrey{127, 127, 127, 255};

class GradientTest : public test::EngineTest {
protected:
    GradientTest() {
        register_game_classes();
        fx = &w().create("Label").add_component<CsGradient>();
    }
    // Vertices at these coordinates on the gradient's axis (the other axis 0), coloured red.
    static std::vector<UiVertex> along(CsGradient::Type type, const std::vector<float>& cs) {
        std::vector<UiVertex> v;
        for (float c : cs) {
            UiVertex x;
            x.position = type == CsGradient::Type::Vertical ? Vec3{0, c, 0} : Vec3{c, 0, 0};
            x.color = {255, 0, 0, 255};
            v.push_back(x);
        }
        return v;
    }
    static std::vector<Color32> colours(const std::vector<UiVertex>& v) {
        std::vector<Color32> c;
        for (const UiVertex& x : v) c.push_back(x.color);
        return c;
    }
    CsGradient* fx = nullptr;
};

TEST_F(GradientTest, RecoloursAlongTheAxis) {
    using T = CsGradient::Type;
    const Color32 red{255, 0, 0, 255}, clear{0, 0, 0, 0};
    struct Case {
        const char* name;
        T type;
        float offset;
        Color32 start, end;
        std::vector<float> coords;
        std::vector<Color32> expected;
    };
    const std::vector<Case> cases = {
        // Vertical: bottom gets the end colour, top the start; 127.5 truncates to 127.
        {"vertical quad", T::Vertical, 0, kWhite, kBlack, {0, 100, 100, 0, 50}, {kBlack, kWhite, kWhite, kBlack, kGrey}},
        // Horizontal swaps the order: the left gets the start colour.
        {"horizontal quad", T::Horizontal, 0, kWhite, kBlack, {0, 0, 100, 100, 50}, {kWhite, kWhite, kBlack, kBlack, kGrey}},
        // Offset 0.5 holds the end colour up to the middle; the top gets halfway.
        {"offset", T::Vertical, 0.5f, kWhite, kBlack, {0, 50, 100}, {kBlack, kBlack, kGrey}},
        {"offset past the end", T::Horizontal, 1.5f, kWhite, kBlack, {0, 100}, {kWhite, kWhite}},
        {"negative offset", T::Vertical, -0.5f, kWhite, kBlack, {0, 50, 100}, {kGrey, kWhite, kWhite}},
        // No span: 1 / 0 × 0 is not a number and every channel becomes 0.
        {"zero span", T::Vertical, 0, kWhite, kBlack, {7, 7, 7}, {clear, clear, clear}},
        {"one vertex", T::Horizontal, 0, kWhite, kBlack, {3}, {clear}},
        {"alpha and channels", T::Vertical, 0, {200, 10, 0, 0}, {0, 250, 100, 255}, {-10, 10, 0},
         {{0, 250, 100, 255}, {200, 10, 0, 0}, {100, 130, 50, 127}}},
        {"unknown type", T(7), 0, kWhite, kBlack, {0, 100}, {red, red}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx->GradientType = c.type;
        fx->Offset = c.offset;
        fx->StartColor = c.start;
        fx->EndColor = c.end;
        auto v = along(c.type, c.coords);
        fx->ModifyVertices(v);
        EXPECT_EQ(colours(v), c.expected);
    }
    std::vector<UiVertex> none;
    fx->ModifyVertices(none);
    EXPECT_TRUE(none.empty());
}

// On a widget: the mesh comes back as a recoloured triangle list with its positions kept; disabled
// or on an inactive object the effect leaves the widget's own colours.
TEST_F(GradientTest, RewritesTheWidgetMeshOnlyWhileActive) {
    GameObject& o = fx->game_object();
    auto& rt = o.add_component<RectTransform>();
    rt.sizeDelta = {100, 100};
    rt.pivot = {0, 0};
    Image& img = o.add_component<Image>();
    img.color = {1, 0, 0, 1};

    const UiMesh& m = img.mesh();
    ASSERT_EQ(m.vertex_count(), 6);  // the quad as two triangles, shared corners split
    ASSERT_EQ(m.index_count(), 6);
    const Vec3 corners[] = {{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 100, 0}, {100, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m.vertex(i).position, corners[i]);
        EXPECT_EQ(m.vertex(i).color, corners[i].y > 0 ? kWhite : kBlack);
        EXPECT_EQ(m.indices()[size_t(i)], i);
    }

    fx->set_enabled(false);
    EXPECT_EQ(img.mesh().vertex_count(), 4);
    for (const UiVertex& v : img.mesh().vertices()) EXPECT_EQ(v.color, (Color32{255, 0, 0, 255}));
    auto v = along(CsGradient::Type::Vertical, {0, 100});
    fx->ModifyVertices(v);
    EXPECT_EQ(colours(v), (std::vector<Color32>{{255, 0, 0, 255}, {255, 0, 0, 255}}));

    fx->set_enabled(true);
    EXPECT_EQ(img.mesh().vertex_count(), 6);
    UiMesh quad;
    for (const UiVertex& x : v) quad.add_vertex(x);
    o.set_active(false);
    fx->ModifyMesh(quad);
    EXPECT_EQ(quad.vertex_count(), 2);  // untouched: not rebuilt as a (here empty) triangle list
    EXPECT_EQ(quad.vertex(0).color, (Color32{255, 0, 0, 255}));
}

}  // namespace
}  // namespace lifesim
