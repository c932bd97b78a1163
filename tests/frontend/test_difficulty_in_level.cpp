// The difficulty chosen on the shipped level select reaches the funfair's pursuer in the level scene:
// selectmode.instance stays readable and writable there, and the pursuer's reach follows the choice.
#include <string>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/ui.h"
#include "engine/world.h"

#include "activities/npc_activities.h"
#include "frontend/frontend_fixture.h"
#include "frontend/selectmode.h"

namespace lifesim {
namespace {

class DifficultyInLevelTest : public test::FrontEndTest {
protected:
    DifficultyInLevelTest() : FrontEndTest(test::source_dir() + "/scenes") {}

    // Opens level 12 from the level select's difficulty popup, as a player does, and runs until the
    // level scene is up.
    void choose_on_level_select(const char* button) {
        ASSERT_TRUE(e().scenes().load_now(kLevelSelectScene));
        frames(1);
        GameObject* level = w().find("Canvas/Levels/Level12").try_get();
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(level->get_component<Button>()->click());
        GameObject* b = w().find(std::string("Canvas/DifficultyPopup/Panel/") + button).try_get();
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->get_component<Button>()->click());
        for (int i = 0; i < 600 && e().scenes().active_scene() != kLevelScene; ++i) frames(1);
        ASSERT_EQ(e().scenes().active_scene(), kLevelScene);
        frames(2);
    }

    teachercaught11& pursuer() {
        GameObject* p = w().find("Levels/Level 12/Pursuer").try_get();
        EXPECT_NE(p, nullptr);
        return p->get_component<teachercaught11>().get();
    }
};

TEST_F(DifficultyInLevelTest, TheChoiceReachesThePursuerThroughTheInstance) {
    e().prefs().set_int("openlevel", 12);
    struct Case {
        const char* button;
        int32_t speed, radius;
    };
    const Case cases[] = {{"MediumButton", 3, 4}, {"DifficultButton", 4, 5}, {"EasyButton", 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        choose_on_level_select(c.button);
        if (HasFatalFailure()) return;
        teachercaught11& p = pursuer();
        selectmode* mode = selectmode::instance.try_get();
        ASSERT_NE(mode, nullptr) << "the difficulty screen's instance must outlive its scene";
        EXPECT_EQ(mode->speed, c.speed);
        EXPECT_EQ(p.x, c.radius);

        // Writable from the level: the pursuer copies the stored choice back every frame.
        mode->speed = 0;
        frames(1);
        EXPECT_EQ(selectmode::instance->speed, c.speed);
        EXPECT_EQ(p.x, c.radius);
    }
    // Back and forth through the level select leaves one keeper, not one per visit.
    size_t keepers = 0;
    for (GameObject* root : w().roots()) keepers += root->name() == selectmode::kKeeperName;
    EXPECT_EQ(keepers, 1u);
}

// Started straight into the level, with no difficulty ever chosen: the pursuer has the default
// reach and runs without a difficulty screen behind it.
TEST_F(DifficultyInLevelTest, AFreshLevelWithoutAChoiceUsesTheDefaultReach) {
    e().prefs().set_int("key", 12);
    ASSERT_TRUE(e().scenes().load_now(kLevelScene));
    frames(3);
    EXPECT_EQ(pursuer().x, 2);
    EXPECT_EQ(logged_containing("MissingReferenceException"), 0u);
}

}  // namespace
}  // namespace lifesim
