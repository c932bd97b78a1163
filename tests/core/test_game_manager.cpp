// The game manager: the start press and its countdown, pause and resume, the ends of a level with the
// star rating, the music switch, the developer keys and the buttons that leave the level; and the
// level progress kept in the preferences.
#include <gtest/gtest.h>

#include "core/level_fixture.h"
#include "engine/log.h"
#include "engine/platform_bridge.h"
#include "frontend/levelmanager.h"

namespace lifesim {
namespace {

using test::LevelTest;

TEST_F(LevelTest, StartSetsTheSceneUp) {
    // Half speed and portrait are deliberately different from what the start must leave behind, so
    // the checks fail if it does not set them.
    e().time().time_scale = 0.5f;
    e().set_orientation(ScreenOrientation::Portrait);
    begin();
    EXPECT_EQ(GameManager::Instance.try_get(), gm);
    EXPECT_EQ(e().time().time_scale, 1);
    EXPECT_EQ(e().orientation(), ScreenOrientation::LandscapeLeft);
    EXPECT_FALSE(gm->newcont->enabled());
    EXPECT_TRUE(gm->musicon);
    EXPECT_FALSE(gm->gamestart);
}

TEST_F(LevelTest, MusicSwitchIsAppliedEveryFrame) {
    begin();
    // The reference is taken once and read after each switch, which works because only the sprite
    // on the same Image changes.
    Image& face = gm->muscbutn->game_object().get_component<Image>().get();
    EXPECT_TRUE(gm->musicc->active_self());
    EXPECT_EQ(face.sprite.name, "music_on");
    gm->musiconoff();
    EXPECT_TRUE(gm->musicc->active_self());  // until the next frame
    frames(1);
    EXPECT_FALSE(gm->musicc->active_self());
    EXPECT_EQ(face.sprite.name, "music_off");
    gm->musicc->set_active(true);  // anything else switching it is overruled
    frames(1);
    EXPECT_FALSE(gm->musicc->active_self());
}

// The countdown label goes 4, 3, 2, 1, 0 and is then hidden; 4 seconds after the press play begins.
TEST_F(LevelTest, StartPressCountsDownThenBeginsPlay) {
    for (bool timed : {true, false}) {
        SCOPED_TRACE(timed);
        // The old engine goes before its replacement is made, and every rig pointer is stale until
        // build() assigns it again. The ad counter belongs to the fixture and keeps counting
        // across passes, which is why the checks below compare with a count taken before the
        // press.
        engine_.reset();
        engine_ = std::make_unique<Engine>(EngineConfig{.prefs_file = "memory", .data_dir = test::level_data_dir()});
        // Without this the second pass would also count the first pass's "Time has run out!" line
        // and find two.
        log::clear_capture();
        build();
        lm->isTimeTrial = timed;
        begin();
        // The rig creates the start button hidden and the driving canvas enabled. Both are
        // reversed here, so the checks show that the press hides the button and that play on foot
        // does not bring up the driving controls.
        hud->StartOKButton->game_object().set_active(true);
        hud->VehicleCanvas->set_enabled(false);
        const int ads_before = ads.shown;
        const size_t clicks = plays("Click");
        gm->StartOK();
        EXPECT_EQ(ads.shown, ads_before + 1);
        EXPECT_EQ(plays("Click"), clicks + 1);
        EXPECT_TRUE(gm->gamestart);
        EXPECT_FALSE(hud->StartOKButton->game_object().active_self());
        EXPECT_FALSE(hud->PopCanvas->enabled());
        EXPECT_TRUE(gm->timerrset->active_self());

        std::vector<std::string> labels;
        // Only a changed text is added, so the many frames showing one number give one entry. The
        // text is read after the frame, including the frame that hides the label, which keeps the
        // last number from being missed.
        while (gm->timerrset->active_self() && labels.size() < 400) {
            frames(1);
            const std::string& t = gm->countdowntext->text;
            if (labels.empty() || labels.back() != t) labels.push_back(t);
        }
        EXPECT_EQ(labels, (std::vector<std::string>{"4", "3", "2", "1", "0"}));
        EXPECT_EQ(logged("Time has run out!"), 1u);
        EXPECT_FALSE(gm->timerIsRunning);
        EXPECT_EQ(gm->timeRemaining, 0);

        EXPECT_TRUE(hud->HUD->enabled());
        // On foot: the walking controls, not the driving ones.
        EXPECT_TRUE(hud->PlayerControls->enabled());
        EXPECT_FALSE(hud->VehicleCanvas->enabled());
        // The tests expect a drag of 10 before play, during a pause and after a failure, and 0.01
        // while the player may move.
        EXPECT_FLOAT_EQ(body->drag, 0.01f);
        EXPECT_EQ(lm->UseTimer, timed);
        EXPECT_EQ(timer_frame->active_self(), timed);
        // Another half second of frames shows that the countdown ends once and does not report its
        // end again.
        frames(30);
        EXPECT_EQ(logged("Time has run out!"), 1u);
    }
}

// At 60 frames a second the two runs are 237 and 6 frames, so they end at 3.95 s and 4.05 s, on
// either side of the four-second mark.
TEST_F(LevelTest, PlayStartsFourSecondsAfterThePress) {
    begin();
    gm->StartOK();
    run_for(3.95);
    EXPECT_FALSE(hud->HUD->enabled());
    EXPECT_EQ(body->drag, 10);
    run_for(0.1);
    EXPECT_TRUE(hud->HUD->enabled());
}

// The pause stops the world: the countdowns and the sequences stand still until the resume.
TEST_F(LevelTest, PauseFreezesTheGameAndResumeRestoresIt) {
    begin();
    gm->StartOK();
    // One second in, the four-second countdown is still under way, so the pause catches both it
    // and the start sequence halfway.
    run_for(1);
    const float remaining = gm->timeRemaining;
    gm->OnPause();
    EXPECT_EQ(e().time().time_scale, 0);
    EXPECT_FALSE(gm->gamestart);
    EXPECT_EQ(body->drag, 10);
    EXPECT_TRUE(hud->PopCanvas->enabled());
    EXPECT_TRUE(hud->PausePopup->active_self());
    EXPECT_FALSE(hud->HUD->enabled());
    EXPECT_EQ(plays("popUpSound"), 1u);
    // Ten seconds of frames is far more than the three left on the countdown; if anything ran on
    // unscaled time, it would finish here.
    run_for(10);
    EXPECT_EQ(gm->timeRemaining, remaining);
    EXPECT_FALSE(hud->HUD->enabled());  // the start sequence waits too

    gm->OnResume();
    EXPECT_EQ(e().time().time_scale, 1);
    EXPECT_TRUE(gm->gamestart);
    EXPECT_FLOAT_EQ(body->drag, 0.01f);
    EXPECT_FALSE(hud->PopCanvas->enabled());
    // The resume brings the HUD back at once, although three seconds of the start sequence remain.
    EXPECT_TRUE(hud->HUD->enabled());
    EXPECT_TRUE(gm->newcont->enabled());
    EXPECT_FALSE(hud->PausePopup->active_self());
    // With the second before the pause this makes 4.1 s of game time. The frames run while paused
    // do not count, and the start sequence now finishes and turns the timer on.
    run_for(3.1);
    EXPECT_TRUE(lm->UseTimer);

    // The objective countdown stands still as well.
    run_for(1);
    gm->OnPause();
    // Exact equality is right here because no time at all may come off while the scale is 0.
    const float left = lm->ObjectiveTimer;
    run_for(5);
    EXPECT_EQ(lm->ObjectiveTimer, left);
    gm->OnResume();
    run_for(1);
    EXPECT_LT(lm->ObjectiveTimer, left);
}

TEST_F(LevelTest, SuccessRatesTheTimeLeftWithStars) {
    struct Case {
        float left;
        bool timed;
        int stars;
    };
    // The exact values 5, 10 and 150 earn no star, while 3.2, 7 and 42 earn one, two and three.
    // More than 150 earns none either, and an untimed level earns none whatever its timer says.
    const Case cases[] = {{3.2f, true, 1}, {5, true, 0},   {7, true, 2},    {10, true, 0},
                          {42, true, 3},   {150, true, 0}, {200, true, 0},  {42, false, 0}};
    begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << (c.timed ? " timed" : " untimed"));
        // All cases share one rig, so stars and popup left by the case before would otherwise be
        // counted again.
        for (auto* star : {&gm->star1, &gm->star2, &gm->star3}) (*star)->set_active(false);
        hud->LevelUpPopup->set_active(false);
        lm->isTimeTrial = c.timed;
        lm->ObjectiveTimer = c.left;
        gm->onSuccess();
        // The popup is due two seconds after onSuccess: 117 frames stop just short of it and 6
        // more pass it. The stars are counted only then.
        run_for(1.95);
        EXPECT_FALSE(hud->LevelUpPopup->active_self());
        run_for(0.1);
        EXPECT_TRUE(hud->LevelUpPopup->active_self());
        EXPECT_EQ(stars(), c.stars);
    }
}

TEST_F(LevelTest, SuccessUnlocksTheNextLevelAndAFailureAfterItShowsBothPopups) {
    // The level played is also the highest one open, so winning it must raise the open level from
    // 3 to 4.
    e().prefs().set_int(levelmanager::kOpenLevelKey, 3);
    e().prefs().set_int(levelmanager::kSelectedLevelKey, 3);
    begin();
    gm->StartOK();
    run_for(4.1);
    gm->onSuccess();
    EXPECT_FALSE(hud->HUD->enabled());
    EXPECT_EQ(e().prefs().get_int(levelmanager::kOpenLevelKey), 4);
    EXPECT_EQ(logged("4"), 1u);
    run_for(1);
    gm->onFail();
    EXPECT_EQ(body->drag, 10);
    // Each popup keeps its own two-second delay. This point is 2.05 s after the success but only
    // 1.05 s after the failure, so only the first popup is up; one more second brings the second.
    run_for(1.05);
    EXPECT_TRUE(hud->LevelUpPopup->active_self());
    EXPECT_FALSE(hud->LevelFailPopup->active_self());
    run_for(1);
    EXPECT_TRUE(hud->LevelFailPopup->active_self());
    EXPECT_TRUE(hud->PopCanvas->enabled());
    EXPECT_FALSE(gm->newcont->enabled());
    EXPECT_FALSE(gm->gamestart);
    EXPECT_EQ(ads.shown, 3);  // the start press, the success and the failure
}

TEST_F(LevelTest, DigitKeysLoseOrWinTheLevelInDeveloperRunsOnly) {
    struct Case {
        std::vector<Key> released;
        bool fail, success;
    };
    // Only in developer runs: in normal play the digit keys do nothing.
    struct Run {
        bool developer;
        Case c;
    };
    // With both digits pressed in the same frame the failure wins and no success popup follows.
    const Run runs[] = {{true, {{Key::Alpha1}, false, true}},
                        {true, {{Key::Alpha0}, true, false}},
                        {true, {{Key::Alpha0, Key::Alpha1}, true, false}},
                        {false, {{Key::Alpha1}, false, false}},
                        {false, {{Key::Alpha0}, false, false}}};
    for (const Run& r : runs) {
        const Case& c = r.c;
        SCOPED_TRACE(r.developer);
        engine_.reset();
        // The developer flag is part of the engine's configuration, so each run needs a new engine
        // and a new rig.
        engine_ = std::make_unique<Engine>(
            EngineConfig{.prefs_file = "memory", .data_dir = test::level_data_dir(), .developer = r.developer});
        build();
        begin();
        // A frame follows the press and another the release, so the game sees both changes of the
        // key.
        for (Key k : c.released) e().input().press(k);
        frames(1);
        for (Key k : c.released) e().input().release(k);
        frames(1);
        // This passes the two-second delay of the end popups, so a popup still hidden was never
        // asked for.
        run_for(2.05);
        EXPECT_EQ(hud->LevelFailPopup->active_self(), c.fail);
        EXPECT_EQ(hud->LevelUpPopup->active_self(), c.success);
    }
}

// The level scene with no level content (no level manager starts): the player is told and taken back
// to the level select, never left without a way out.
TEST_F(LevelTest, NoLevelContentReturnsToTheLevelSelect) {
    // The object is destroyed before the first frame, so the level manager never starts. The lm
    // pointer must not be used after this.
    w().destroy(&lm->game_object());
    frames(3);
    EXPECT_EQ(logged_containing("no level content for level"), 1u);
    EXPECT_TRUE(hud->LD->active_self());
    EXPECT_TRUE(hud->PopCanvas->enabled());
    EXPECT_EQ(hud->LevelDescptionT->text, gm->noLevelText);
    run_for(3.1);
    EXPECT_EQ(e().scenes().active_scene(), kLevelSelectScene);
}

// Each button loads its scene at the end of the frame; the next-level buttons also select the next
// level, whose "Loading" request gives way to the level select screen.
TEST_F(LevelTest, LeavingButtons) {
    // open_level is the highest unlocked level and key_after the selection expected afterwards.
    // The selection always starts at 2, so a next-level button moves it to 3 when 3 is open and
    // leaves it at 2 when it is not.
    struct Case {
        void (*button)(GameManager&);
        int open_level;
        const char* scene;
        int key_after;
        size_t clicks;
    };
    const Case cases[] = {
        {[](GameManager& g) { g.onReload(); }, 2, kLevelScene, 2, 1},
        {[](GameManager& g) { g.onHome(); }, 2, kMenuScene, 2, 1},
        {[](GameManager& g) { g.onHomeSuccess(); }, 2, kMenuScene, 2, 1},
        {[](GameManager& g) { g.onNextLevel(); }, 3, kLevelSelectScene, 3, 1},
        {[](GameManager& g) { g.ggggg(); }, 3, kLevelSelectScene, 3, 0},
        {[](GameManager& g) { g.onNextLevel(); }, 2, kLevelSelectScene, 2, 1},  // the next level is still locked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        engine_.reset();
        engine_ = std::make_unique<Engine>(EngineConfig{.prefs_file = "memory", .data_dir = test::level_data_dir()});
        build();
        // The preferences are reached through the engine, so they are set after it is replaced and
        // before the first frame starts the rig.
        e().prefs().set_int(levelmanager::kOpenLevelKey, c.open_level);
        e().prefs().set_int(levelmanager::kSelectedLevelKey, 2);
        begin();
        lm->LevelName = kLevelScene;  // the rig is built in code, not loaded
        // Clearing here leaves only the sounds of the button under test to be counted.
        audio_recording().clear();
        c.button(*gm);
        frames(1);
        EXPECT_EQ(e().scenes().active_scene(), c.scene);
        EXPECT_EQ(e().prefs().get_int(levelmanager::kSelectedLevelKey), c.key_after);
        EXPECT_EQ(plays("Click"), c.clicks);
    }
}

TEST_F(LevelTest, OtherButtons) {
    begin();
    // The canvas is switched on first so that hiding it is a visible change.
    hud->PopCanvas->set_enabled(true);
    gm->onHideObjective();
    EXPECT_FALSE(hud->PopCanvas->enabled());
    clear_opened_urls();
    gm->onRateUs();
    EXPECT_EQ(opened_urls().size(), 1u) << "Rate opens the store page";
    gm->OnRateUsLater();
    EXPECT_EQ(opened_urls().size(), 1u);
    // Three buttons have been pressed by now but only two clicks are expected, so one of them is
    // silent.
    EXPECT_EQ(plays("Click"), 2u);
    gm->onVideoSkip();
    EXPECT_EQ(plays("Click"), 3u);
    // The count covers all four buttons: together they request a single interstitial.
    EXPECT_EQ(ads.shown, 1);
}

// --- Level progress -------------------------------------------------------------------------------

class LevelProgressTest : public test::EngineTest {
protected:
    // No rig is built here; the progress functions need only the preferences and the scenes of the
    // data folder.
    LevelProgressTest() : EngineTest(test::level_data_dir()) { register_game_classes(); }
    Prefs& prefs() { return e().prefs(); }
};

TEST_F(LevelProgressTest, SetLevelSelectsOnlyUnlockedLevels) {
    struct Case {
        int open_level, selected;
        bool accepted;
    };
    // A level is refused only when it lies above the highest open one. There is no lower limit, so
    // 0 and -4 are accepted, and with nothing open even level 1 is refused.
    const Case cases[] = {{2, 3, false}, {2, 2, true}, {2, 1, true}, {2, 0, true}, {2, -4, true}, {0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        // An accepted case leaves the loading scene active, so each case first goes back to the
        // menu; otherwise a refusal could not be told from the case before.
        ASSERT_TRUE(e().scenes().load_now(kMenuScene));
        prefs().set_int(levelmanager::kOpenLevelKey, c.open_level);
        // No case selects 7, so reading 7 afterwards proves that a refused call left the selection
        // alone.
        prefs().set_int(levelmanager::kSelectedLevelKey, 7);
        levelmanager::setLevel(c.selected);
        frames(1);
        EXPECT_EQ(levelmanager::GetLevel(), c.accepted ? c.selected : 7);
        EXPECT_EQ(e().scenes().active_scene(), c.accepted ? kLoadingScene : kMenuScene);
    }
}

// With 5 open, calls for 2 and for 5 itself change nothing and log nothing; 6 is stored and its
// number logged once.
TEST_F(LevelProgressTest, UpdateLevelOnlyRaisesTheHighestUnlockedLevel) {
    EXPECT_EQ(levelmanager::GetLevel(), 0);  // nothing selected yet
    prefs().set_int(levelmanager::kOpenLevelKey, 5);
    levelmanager::UpdateLevel(2);
    levelmanager::UpdateLevel(5);
    EXPECT_EQ(prefs().get_int(levelmanager::kOpenLevelKey), 5);
    EXPECT_EQ(logged("2") + logged("5"), 0u);
    levelmanager::UpdateLevel(6);
    EXPECT_EQ(prefs().get_int(levelmanager::kOpenLevelKey), 6);
    EXPECT_EQ(logged("6"), 1u);
}

}  // namespace
}  // namespace lifesim
