// The level-content switch of the single level scene.
#include <gtest/gtest.h>

#include "activities/world_reactions.h"
#include "core/game_classes.h"
#include "engine/log.h"
#include "frontend/levelmanager.h"
#include "support/engine_fixture.h"

namespace lifesim {
namespace {

class LevelContentTest : public test::EngineTest {
protected:
    LevelContentTest() { register_game_classes(); }
};

// The switch runs when its object is created, before anything starts.
TEST_F(LevelContentTest, ActivatesTheEntryOfTheSelectedLevel) {
    struct Case {
        bool use_my_key;
        int key, pref;
        int active;        // index of the entry switched on, -1 for none
        const char* line;  // the entry name logged, or nullptr
    };
    const Case cases[] = {
        {false, 0, 2, 1, "Level 2"}, {false, 0, 3, 2, "Level 3"}, {false, 0, 0, -1, nullptr},
        {false, 0, 4, -1, nullptr},  {true, 1, 3, 0, nullptr},    {true, 9, 1, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.use_my_key << " " << c.key << " " << c.pref);
        log::clear_capture();
        e().prefs().set_int(levelmanager::kSelectedLevelKey, c.pref);
        std::vector<GameObject*> entries;
        GameObject& holder = w().create("Levels");
        holder.set_active(false);
        auto& content = holder.add_component<lvl>();
        for (int i = 1; i <= 3; ++i) {
            GameObject& entry = w().create("Level " + std::to_string(i), &holder);
            entry.set_active(false);
            entries.push_back(&entry);
            content.lvls.push_back(&entry);
        }
        content.UseMyKey = c.use_my_key;
        content.key = c.key;
        holder.set_active(true);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(entries[size_t(i)]->active_self(), i == c.active) << i;
        for (int i = 1; i <= 3; ++i) {
            const std::string name = "Level " + std::to_string(i);
            EXPECT_EQ(logged(name), c.line && name == c.line ? 1u : 0u) << name;
        }
        w().destroy(&holder);
        frames(1);
    }
}

// A level whose content is not in the scene has an empty entry: selecting it switches nothing on.
TEST_F(LevelContentTest, EmptyEntryActivatesNothing) {
    e().prefs().set_int(levelmanager::kSelectedLevelKey, 2);
    GameObject& holder = w().create("Levels");
    holder.set_active(false);
    auto& content = holder.add_component<lvl>();
    GameObject& first = w().create("Level 1", &holder);
    first.set_active(false);
    content.lvls = {&first, nullptr};
    holder.set_active(true);
    EXPECT_FALSE(first.active_self());
    // No missing-reference error: one warning that names the levels there are.
    EXPECT_EQ(logged_containing("lvl"), 1u);
    EXPECT_EQ(logged_containing("lvl: there is no level 2 (levels: 1)"), 1u);
    frames(1);
    EXPECT_EQ(logged_containing("MissingReferenceException"), 0u);
}

}  // namespace
}  // namespace lifesim
