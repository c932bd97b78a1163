// The minimap drawn from a navigation HUD: the town's shapes around the player, turned with the
// camera and cut to the widget; the checkpoint as a dot or a compass arrow; checkpoint markers that
// fade out near the camera.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/minimap.h"
#include "engine/render_components.h"
#include "engine/tags.h"
#include "engine/ui.h"

#include "support/engine_fixture.h"

namespace lifesim {
namespace {

class MinimapTest : public test::EngineTest {
protected:
    MinimapTest() {
        set_ui_screen_size({1280, 720});
        GameObject& canvas = w().create("Canvas");
        canvas.add_component<Canvas>();
        GameObject& map = w().create("Map", &canvas);
        auto& rt = map.add_component<RectTransform>();
        rt.anchorMin = rt.anchorMax = rt.pivot = {0.5f, 0.5f};
        rt.sizeDelta = {200, 200};
        nav = &map.add_component<NavigationHud>();
        nav->zoomRadius = 50;
        view = &map.add_component<MinimapView>();
        player = &w().create("Player");
        nav->set_player_transform(player);
        town = &w().create("Town");
        // A road 100 m long running north through the origin, and a bed too small to show.
        road = &shape("Road", {4, 0.1f, 100}, {0, 0, 0});
        shape("Bed", {2, 0.5f, 1.5f}, {10, 0, 0});
        view->mapRoot = town;
    }
    GameObject& shape(const char* name, Vec3 size, Vec3 at) {
        GameObject& o = w().create(name, town);
        o.set_position(at);
        o.set_local_scale(size);
        o.add_component<MeshRenderer>();
        return o;
    }
    UiRect bounds() {
        const UiMesh& m = view->mesh();
        UiRect b{{1e9f, 1e9f}, {-1e9f, -1e9f}};
        for (const UiVertex& v : m.vertices()) {
            b.min = {std::min(b.min.x, v.position.x), std::min(b.min.y, v.position.y)};
            b.max = {std::max(b.max.x, v.position.x), std::max(b.max.y, v.position.y)};
        }
        return b;
    }
    NavigationHud* nav = nullptr;
    MinimapView* view = nullptr;
    GameObject* player = nullptr;
    GameObject* town = nullptr;
    GameObject* road = nullptr;
};

TEST_F(MinimapTest, DrawsTheTownAroundThePlayerCutToTheMapAndTurnedWithTheHeading) {
    frames(1);
    ASSERT_EQ(view->shapes().size(), 1u) << "the bed is left out";
    // Heading north: the road runs up the map, 4 m wide = 8 units at 2 units a metre, cut at the edges.
    const UiRect b = bounds();
    EXPECT_NEAR(b.min.y, -100, 0.01f);
    EXPECT_NEAR(b.max.y, 100, 0.01f);
    EXPECT_GE(b.min.x, -100 - 0.01f);
    EXPECT_LE(b.max.x, 100 + 0.01f);

    // Turned to face east: the road now runs across the map.
    player->set_rotation(Quat::euler(0, 90, 0));
    frames(1);
    const UiRect turned = bounds();
    EXPECT_NEAR(turned.min.x, -100, 0.01f);
    EXPECT_NEAR(turned.max.x, 100, 0.01f);
}

TEST_F(MinimapTest, TheCheckpointIsADotOnTheMapOrACompassArrowOnItsEdge) {
    frames(1);
    EXPECT_FALSE(view->checkpoint_shown());
    GameObject& cp = w().create("Checkpoint");
    cp.set_tag("CP");
    cp.set_position({0, 0, 20});  // 20 m north: on the map, 40 units up
    frames(1);
    view->mesh();
    ASSERT_TRUE(view->checkpoint_shown());
    EXPECT_TRUE(view->checkpoint_on_map());
    EXPECT_NEAR(view->checkpoint_point().y, 40, 0.01f);
    cp.set_position({300, 0, 0});  // far east: the arrow on the right edge
    frames(1);
    view->mesh();
    EXPECT_FALSE(view->checkpoint_on_map());
    EXPECT_GT(view->checkpoint_point().x, 80);
    EXPECT_NEAR(view->checkpoint_point().y, 0, 0.01f);
}

TEST(CheckpointMarker, FadesOutAsTheCameraComesClose) {
    const Vec3 marker{10, 0, 10};
    EXPECT_EQ(marker_visibility({10, 1.5f, 10}, marker), 0);  // inside the column
    EXPECT_EQ(marker_visibility({10 + kMarkerHiddenWithin, 3, 10}, marker), 0);
    EXPECT_GT(marker_visibility({14, 3, 10}, marker), 0);
    EXPECT_LT(marker_visibility({14, 3, 10}, marker), 1);
    EXPECT_EQ(marker_visibility({30, 3, 10}, marker), 1);
}

}  // namespace
}  // namespace lifesim
