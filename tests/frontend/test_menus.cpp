// The main menu and its exit popup, the close buttons, the pointer lock, the difficulty choice, the
// loading screen and the splash screen.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/splash.h"
#include "engine/ui.h"

#include "frontend/frontend_fixture.h"
#include "frontend/levelmanager.h"
#include "frontend/loading_bar.h"
#include "frontend/menu.h"
#include "frontend/selectmode.h"

namespace lifesim {
namespace {

// Fixture with a menu manager and its hidden exit popup in the menu scene. The constructor runs no
// frame, so a test can still change the time scale, the orientation or the ad manager before the
// menu starts. popup and m belong to that scene and must not be used once another one is loaded.
class ScreensTest : public test::FrontEndTest {
protected:
    ScreensTest() {
        EXPECT_TRUE(e().scenes().load_now(kMenuScene));
        popup = &w().create("ExitPopup");
        popup->set_active(false);
        m = &w().create("MenuManager").add_component<menu>();
        m->exitpopup = popup;
    }
    // Turns seconds into frames at 60 a second, rounded up: 0.95 s gives 57. The small subtraction
    // keeps a product that lands a hair above a whole number from costing an extra frame.
    void run_for(double s) { frames(static_cast<int>(std::ceil(s * 60 - 1e-6))); }

    GameObject* popup = nullptr;
    menu* m = nullptr;
};

TEST_F(ScreensTest, StartAsksForTheBannerAndPlayForAnInterstitialThenTheLevelSelect) {
    // Set to other values beforehand, so that the checks after the first frame prove the menu's
    // start resets them.
    e().time().time_scale = 0;
    e().set_orientation(ScreenOrientation::Portrait);
    frames(1);
    EXPECT_EQ(ads.banners, 1);
    EXPECT_EQ(e().time().time_scale, 1);
    EXPECT_EQ(e().orientation(), ScreenOrientation::LandscapeLeft);
    // Rating leaves the player on the menu, which the next check confirms after a full frame.
    m->rateus();
    EXPECT_EQ(frame_then_scene(), kMenuScene);
    m->play();
    EXPECT_EQ(ads.interstitials, 1);
    EXPECT_EQ(frame_then_scene(), kLevelSelectScene);
}

// No closes the popup a second later (it stays up meanwhile); yes quits at once.
TEST_F(ScreensTest, ExitPopupNoClosesAfterOneSecondAndYesQuits) {
    frames(1);
    m->exit();
    EXPECT_EQ(ads.videos, 1);
    EXPECT_TRUE(popup->active_self());
    m->exitno();
    // 57 frames are just short of the second and the 6 below make 63, or 1.05 s. The two checks
    // thus enclose the moment of closing.
    run_for(0.95);
    EXPECT_TRUE(popup->active_self());
    run_for(0.1);
    EXPECT_FALSE(popup->active_self());

    // Opened again and answered no twice: the first answer closes it.
    m->exit();
    m->exitno();
    run_for(0.5);
    m->exitno();
    // Now 30 + 33 = 63 frames have passed since the first no, but only 33 since the second. Had
    // the second answer restarted the wait, the popup would still be up.
    run_for(0.55);
    EXPECT_FALSE(popup->active_self());

    // Opening the popup and answering no, twice over, must not have requested a quit.
    EXPECT_FALSE(e().quit_requested());
    m->exit();
    m->exityes();
    EXPECT_TRUE(e().quit_requested());
}

TEST_F(ScreensTest, ExitOpensThePopupWithoutAnAdManager) {
    // Takes back what the fixture set, before the first frame, so the menu's start also runs
    // without a manager and not just exit() and play().
    ads::set_started(nullptr);
    frames(1);
    m->exit();
    m->play();
    EXPECT_TRUE(popup->active_self());
    EXPECT_EQ(ads.videos + ads.interstitials + ads.banners, 0);
    EXPECT_EQ(logged_containing("MissingReference"), 0u);
}

// Both close buttons hide their own object; only exit1 resumes a paused game.
TEST_F(ScreensTest, CloseButtonsHideTheirPopupAndExit1ResumesTime) {
    GameObject& a = w().create("PlainPopup");
    GameObject& b = w().create("PausingPopup");
    exit& plain = a.add_component<exit>();
    exit1& pausing = b.add_component<exit1>();
    frames(1);
    // Stopped only after both components have had their first frame, so that any later change
    // comes from an exitt() call.
    e().time().time_scale = 0;
    // The plain button goes first: once exit1 has set the time scale to 1, the check that exit
    // leaves it at 0 would mean nothing.
    plain.exitt();
    EXPECT_FALSE(a.active_self());
    EXPECT_EQ(e().time().time_scale, 0);
    pausing.exitt();
    EXPECT_FALSE(b.active_self());
    EXPECT_EQ(e().time().time_scale, 1);
}

TEST_F(ScreensTest, CursorLockHideHidesAndLocksThePointer) {
    w().create("Pointer").add_component<CursorLockHide>();
    frames(1);
    EXPECT_FALSE(e().input().cursor_visible());
    EXPECT_EQ(e().input().cursor_lock(), CursorLock::Locked);
    // Undone from outside to tell a lock renewed in each frame from one set just at the start.
    e().input().set_cursor_lock(CursorLock::None);
    frames(1);
    EXPECT_EQ(e().input().cursor_lock(), CursorLock::Locked) << "held locked every frame";
}

// --- Difficulty -----------------------------------------------------------------------------------

TEST_F(ScreensTest, EachDifficultyIsStoredAndOpensTheLoadingScreen) {
    struct Case {
        void (*choose)(selectmode&);
        int difficulty;
        size_t clicked_lines;
    };
    // The number is both the speed and the stored difficulty. Of the three choices only easy()
    // logs "clicked".
    const Case cases[] = {{[](selectmode& m) { m.easy(); }, 2, 1},
                          {[](selectmode& m) { m.medium(); }, 3, 0},
                          {[](selectmode& m) { m.difficult(); }, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        // Without this the line logged by the easy case would be counted again in the later ones.
        log::clear_capture();
        ASSERT_TRUE(e().scenes().load_now(kLevelSelectScene));
        selectmode& mode = w().create("Mode").add_component<selectmode>();
        frames(1);
        EXPECT_EQ(selectmode::instance.try_get(), &mode);
        c.choose(mode);
        // The field and the preference are both checked before another frame runs, so the choice
        // must be stored within the call.
        EXPECT_EQ(mode.speed, c.difficulty);
        EXPECT_EQ(e().prefs().get_int(selectmode::kDifficultyKey), c.difficulty);
        EXPECT_EQ(logged("clicked"), c.clicked_lines);
        EXPECT_EQ(frame_then_scene(), kLoadingScene);

        // A selectmode that starts later reads the stored difficulty.
        selectmode& later = w().create("Mode").add_component<selectmode>();
        frames(1);
        EXPECT_EQ(later.speed, c.difficulty);
        // The newest selectmode to start takes over instance from the one before.
        EXPECT_EQ(selectmode::instance.try_get(), &later);
    }
}

// --- Loading screen -------------------------------------------------------------------------------

// The bar shows 3 × the progress, so it is full from a third on, while the level is still loading.
TEST_F(ScreensTest, LoadingBarFillsThreeTimesFasterThanTheLoadAndTheLevelTakesOver) {
    ASSERT_TRUE(e().scenes().load_now(kLoadingScene));
    GameObject& bar = w().create("Bar");
    Image& fill = bar.add_component<Image>();
    // Neither empty nor full, so a bar that nobody has touched yet is recognisable.
    fill.fillAmount = 0.25f;
    LoadingBarScript& loader = w().create("Loader").add_component<LoadingBarScript>();
    loader.loadingbar = &fill;
    frames(1);
    EXPECT_EQ(fill.fill_amount(), 0.25f) << "the first frame only draws the screen";
    EXPECT_EQ(logged_containing("Pro :"), 0u);
    std::vector<float> shown;
    // The limit of 20 frames ends the loop if the level never arrives.
    for (int i = 0; i < 20 && e().scenes().active_scene() == kLoadingScene; ++i) {
        frames(1);
        // Read only while the loading scene is up, because the bar goes away with it when the
        // level takes over.
        if (e().scenes().active_scene() == kLoadingScene) shown.push_back(fill.fill_amount());
    }
    EXPECT_EQ(logged("Pro :0"), 1u);
    EXPECT_EQ(e().scenes().active_scene(), kLevelScene);
    // Fatal, since front() and back() need a non-empty list, and two samples are the least that
    // can show the bar moving.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front(), 0.0f);
    // At progress 0.5 the product is 1.5, yet the bar reads 1.
    EXPECT_EQ(shown.back(), 1.0f) << "full while the load goes on (progress 0.5 or more)";
}

// --- Splash screen --------------------------------------------------------------------------------

TEST_F(ScreensTest, SplashShowsItsPictureThenLoadsTheNextScene) {
    GameObject& picture = w().create("Picture");
    picture.set_active(false);
    SplashScreen& splash = w().create("Splash").add_component<SplashScreen>();
    splash.picture = &picture;
    splash.duration = 2;
    splash.nextScene = kLevelSelectScene;
    frames(1);
    EXPECT_TRUE(picture.active_self());
    // With the frame above this makes 115 frames, about 1.92 s of the 2 s. The 9 frames of the
    // next run bring it to 124, about 2.07 s.
    run_for(1.9);
    EXPECT_EQ(e().scenes().active_scene(), kMenuScene);
    run_for(0.15);
    EXPECT_EQ(e().scenes().active_scene(), kLevelSelectScene);
}

TEST_F(ScreensTest, SplashWithAnUnknownNextSceneStaysAndSaysSo) {
    SplashScreen& splash = w().create("Splash").add_component<SplashScreen>();
    splash.duration = 0.1f;
    splash.nextScene = "Nowhere";
    // Thirty frames, five times the duration, so a load retried in each frame would log more than
    // the single line expected below.
    run_for(0.5);
    EXPECT_EQ(e().scenes().active_scene(), kMenuScene);
    EXPECT_EQ(logged_containing("'Nowhere'"), 1u);
}

}  // namespace
}  // namespace lifesim
