// Every label of the shipped screens and of the level's HUD stays inside its widget at the window's
// 1280×720, in portrait (720×1280) and at a phone's 2400×1080: text wraps and, where it must, shrinks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_classes.h"
#include "core/scene_names.h"
#include "engine/engine.h"
#include "engine/ui.h"
#include "engine/ui_layout.h"
#include "engine/world.h"
#include "support/engine_fixture.h"

namespace lifesim {
namespace {

class LabelFitTest : public test::EngineTest {
protected:
    LabelFitTest() : EngineTest(test::source_dir() + "/scenes") { register_game_classes(); }
    ~LabelFitTest() override { set_ui_screen_size({1280, 720}); }

    // The labels whose glyphs leave their rectangle, as "path: why".
    std::vector<std::string> overflowing() {
        std::vector<std::string> bad;
        std::vector<Text*> texts;
        for (GameObject* root : w().roots()) {
            if (Ref<Text> own = root->get_component<Text>()) texts.push_back(&own.get());
            root->get_components_in_children<Text>(texts, false);
        }
        for (Text* t : texts) {
            const GameObject& o = t->game_object();
            if (t->text.empty() || !ui_visible(o)) continue;
            ++checked;
            const Vec2 size = ui_rect_in_canvas(o).size();
            const RectTransform* rt = o.get_component<RectTransform>().try_get();
            const Vec2 pivot = rt ? rt->pivot : Vec2{0.5f, 0.5f};
            const UiRect local{{-pivot.x * size.x, -pivot.y * size.y}, {(1 - pivot.x) * size.x, (1 - pivot.y) * size.y}};
            for (const UiVertex& v : t->mesh().vertices()) {
                if (v.position.x < local.min.x - 0.5f || v.position.x > local.max.x + 0.5f ||
                    v.position.y < local.min.y - 0.5f || v.position.y > local.max.y + 0.5f) {
                    bad.push_back(o.path() + " (\"" + t->text + "\")");
                    break;
                }
            }
        }
        return bad;
    }
    size_t checked = 0;
};

TEST_F(LabelFitTest, LabelsStayInsideTheirWidgetsAtEveryScreenShape) {
    const Vec2 sizes[] = {{1280, 720}, {720, 1280}, {2400, 1080}};
    struct Screen {
        const char* scene;
        int level;
    };
    const Screen screens[] = {{kMenuScene, 0}, {kLevelSelectScene, 0}, {kLevelScene, 2}};
    for (const Screen& s : screens) {
        if (s.level) e().prefs().set_int("key", s.level);
        // Every level open, so the level select shows all twelve names and ratings.
        e().prefs().set_int("openlevel", 12);
        ASSERT_TRUE(e().scenes().load_now(s.scene));
        frames(2);
        if (s.level) {
            // The level's popups too: the pause popup with its objective and mission.
            Ref<GameObject> pause = w().find("LevelRig/Popups/PausePopup");
            ASSERT_TRUE(pause);
            pause->set_active(true);
            frames(1);
        }
        checked = 0;
        for (Vec2 size : sizes) {
            SCOPED_TRACE(std::string(s.scene) + " at " + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
            set_ui_screen_size(size);
            EXPECT_EQ(overflowing(), std::vector<std::string>{});
        }
        EXPECT_GT(checked, 3 * 3u) << s.scene;
    }
}

}  // namespace
}  // namespace lifesim
