// The level select screen: the progress keys on the first run, the painting of locked and unlocked
// buttons, the refusal of locked levels, the back key, and the popup of one level's button.
#include <vector>

#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/input.h"
#include "engine/ui.h"

#include "frontend/frontend_fixture.h"
#include "frontend/levelmanager.h"
#include "frontend/levelpopup.h"

namespace lifesim {
namespace {

// Fixture whose tests add their own level buttons to the empty level select scene. screen() must
// run before button(), picture(), shows_unlocked() or animated(), since these reach the buttons
// through lm. The buttons are painted in the first frame after it.
class LevelSelectTest : public test::FrontEndTest {
protected:
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    LevelSelectTest() { EXPECT_TRUE(e().scenes().load_now(kLevelSelectScene)); }

    // A screen with `buttons` level buttons, each with a picture, a child that hides while locked and
    // a disabled animator.
    levelmanager& screen(int buttons, int icons, int locks) {
        GameObject& levels = w().create("Levels");
        for (int i = 1; i <= buttons; ++i) {
            GameObject& b = w().create("Level" + std::to_string(i), &levels);
            // A name that neither list contains, so a button that nobody painted can be told from
            // a painted one.
            b.add_component<Image>().set_sprite("scene_picture");
            b.add_component<Button>();
            b.add_component<Animator>().set_enabled(false);
            w().create("Unlocked", &b);
        }
        // Each call points lm at the new manager. After another load_now the helpers need a new
        // screen() first.
        lm = &w().create("LevelManager").add_component<levelmanager>();
        lm->container = &levels;
        // The names count from 1 and the list from 0, so "level_3" sits at index 2. Either list
        // may be shorter than the row of buttons.
        for (int i = 1; i <= icons; ++i) lm->levelIcons.push_back({"level_" + std::to_string(i)});
        for (int i = 1; i <= locks; ++i) lm->lockImage.push_back({"locked_" + std::to_string(i)});
        return *lm;
    }
    // Level 4 is child 3. The level must lie between 1 and the number of buttons made by screen().
    GameObject& button(int level) { return *lm->container->child(size_t(level - 1)); }
    std::string picture(int level) { return button(level).get_component<Image>()->sprite.name; }
    bool shows_unlocked(int level) { return button(level).child(0)->active_self(); }
    bool animated(int level) { return button(level).get_component<Animator>()->enabled(); }

    levelmanager* lm = nullptr;
};

TEST_F(LevelSelectTest, FirstRunOpensAndSelectsLevelOneOnce) {
    // Stopped time and portrait are set before the first frame, so the checks for 1 and
    // LandscapeLeft pass only if the screen itself changes both.
    e().time().time_scale = 0;
    e().set_orientation(ScreenOrientation::Portrait);
    screen(3, 3, 3);
    frames(1);
    EXPECT_EQ(e().prefs().get_int(levelmanager::kOpenLevelKey), 1);
    EXPECT_EQ(e().prefs().get_int(levelmanager::kSelectedLevelKey), 1);
    EXPECT_EQ(lm->level, 1);
    EXPECT_EQ(logged("doesnt have key"), 1u);
    EXPECT_EQ(logged("1"), 1u);
    EXPECT_EQ(e().time().time_scale, 1);
    EXPECT_EQ(e().orientation(), ScreenOrientation::LandscapeLeft);
    EXPECT_TRUE(shows_unlocked(1));
    EXPECT_FALSE(shows_unlocked(2));

    // The next visit finds the keys and only logs the selected level.
    e().prefs().set_int(levelmanager::kSelectedLevelKey, 2);
    ASSERT_TRUE(e().scenes().load_now(kLevelSelectScene));
    screen(3, 3, 3);
    frames(1);
    // The log still holds the first visit's lines, so a count of 1 means that the second visit
    // added none.
    EXPECT_EQ(logged("doesnt have key"), 1u);
    EXPECT_EQ(logged("2"), 1u);
    EXPECT_EQ(lm->level, 2);
    EXPECT_EQ(e().prefs().get_int(levelmanager::kOpenLevelKey), 1);
}

TEST_F(LevelSelectTest, ButtonsArePaintedByTheHighestUnlockedLevel) {
    struct Case {
        const char* what;
        int open, buttons, icons, locks;
        std::vector<std::string> pictures;
        std::vector<bool> unlocked;
    };
    // Each list is indexed by the button's place, not by how many buttons are open or locked. In
    // the last case level 1 is open and there are two lock pictures: button 2 takes the second,
    // "locked_2", and button 3 finds none and keeps "scene_picture".
    const std::vector<Case> cases = {
        {"three of six open",
         3,
         6,
         6,
         6,
         {"level_1", "level_2", "level_3", "locked_4", "locked_5", "locked_6"},
         {true, true, true, false, false, false}},
        {"more open than there are buttons",
         9,
         4,
         4,
         4,
         {"level_1", "level_2", "level_3", "level_4"},
         {true, true, true, true}},
        {"an open button without an icon keeps its picture",
         3,
         3,
         2,
         3,
         {"level_1", "level_2", "scene_picture"},
         {true, true, true}},
        {"a locked button without a lock picture still hides its child",
         1,
         3,
         3,
         2,
         {"level_1", "locked_2", "scene_picture"},
         {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(e().scenes().load_now(kLevelSelectScene));
        e().prefs().set_int(levelmanager::kOpenLevelKey, c.open);
        // With both keys stored this is not a first run, so the open level stays as the case gives
        // it.
        e().prefs().set_int(levelmanager::kSelectedLevelKey, 1);
        screen(c.buttons, c.icons, c.locks);
        frames(1);
        for (int i = 1; i <= c.buttons; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(picture(i), c.pictures[size_t(i - 1)]);
            EXPECT_EQ(shows_unlocked(i), c.unlocked[size_t(i - 1)]);
            EXPECT_TRUE(button(i).active_self()) << "buttons stay clickable";
        }
    }
    // Checked once for all the cases, including the ones whose lists are shorter than the row of
    // buttons.
    EXPECT_EQ(logged_containing("MissingReference"), 0u);
}

// The animation goes on the button after the selected level's; with the last level selected there
// is none.
TEST_F(LevelSelectTest, TheButtonAfterTheSelectedLevelIsAnimated) {
    // With 3 selected, button 4 is animated although only two levels are open. With 6 selected the
    // match would be button 7, which does not exist.
    for (int selected : {3, 6}) {
        SCOPED_TRACE(selected);
        ASSERT_TRUE(e().scenes().load_now(kLevelSelectScene));
        e().prefs().set_int(levelmanager::kOpenLevelKey, 2);
        e().prefs().set_int(levelmanager::kSelectedLevelKey, selected);
        screen(6, 6, 6);
        frames(1);
        for (int i = 1; i <= 6; ++i) EXPECT_EQ(animated(i), i == selected + 1) << i;
        // Painting follows the open level, 2, and not the selection: button 6 stays locked even in
        // the round that selects it.
        EXPECT_EQ(picture(2), "level_2");
        EXPECT_EQ(picture(6), "locked_6");
    }
}

TEST_F(LevelSelectTest, LockedLevelsAreRefusedAndOpenOnesLoadTheLoadingScreen) {
    e().prefs().set_int(levelmanager::kOpenLevelKey, 3);
    e().prefs().set_int(levelmanager::kSelectedLevelKey, 1);
    screen(6, 6, 6);
    frames(1);
    // One above the highest open level. The frame run before the scene check gives a load, had one
    // been requested, time to show.
    lm->setupLevel(4);
    EXPECT_EQ(frame_then_scene(), kLevelSelectScene);
    EXPECT_EQ(levelmanager::GetLevel(), 1);
    // Equal to the highest open level, which still counts as open.
    lm->setupLevel(3);
    EXPECT_EQ(frame_then_scene(), kLoadingScene);
    EXPECT_EQ(levelmanager::GetLevel(), 3);
}

TEST_F(LevelSelectTest, TheBackKeyHeldReturnsToTheMenu) {
    screen(2, 2, 2);
    // Some frames without the key first, to show that the screen does not leave by itself.
    frames(3);
    EXPECT_EQ(e().scenes().active_scene(), kLevelSelectScene);
    e().input().press(Key::Escape);
    EXPECT_EQ(frame_then_scene(), kMenuScene);
}

TEST_F(LevelSelectTest, ALevelsPopupOpensOnlyWhileTheLevelIsUnlocked) {
    GameObject& popup = w().create("Popup");
    popup.set_active(false);
    levelpopup& opener = w().create("Level12").add_component<levelpopup>();
    opener.levelNo = 12;
    opener.popup = &popup;
    // 0 stands for no progress and 11 is one short of levelNo. No frame runs between the calls, so
    // open() has to read the key anew each time.
    for (int open : {0, 11}) {
        e().prefs().set_int(levelmanager::kOpenLevelKey, open);
        opener.open();
        EXPECT_FALSE(popup.active_self()) << open;
    }
    // The stored level now equals levelNo, the lowest value that opens the popup.
    e().prefs().set_int(levelmanager::kOpenLevelKey, 12);
    opener.open();
    EXPECT_TRUE(popup.active_self());
}

}  // namespace
}  // namespace lifesim
