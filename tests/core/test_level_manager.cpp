// The level manager: the start, the intro with and without a start cutscene, the objective countdown
// and its label, objective reports and failure, and the objective table's lookups.
#include <gtest/gtest.h>

#include "core/level_fixture.h"
#include "engine/animator.h"
#include "engine/log.h"
#include "frontend/levelmanager.h"

namespace lifesim {
namespace {

using test::LevelTest;

// --- Start ----------------------------------------------------------------------------------------

TEST_F(LevelTest, StartPreparesTheLevelAndLoadsTheFirstObjective) {
    e().prefs().set_int(levelmanager::kSelectedLevelKey, 4);
    // 125 s is 2 minutes and 5 seconds, so the label check below also shows that the plain form
    // does not pad the seconds with a zero.
    table->objectives[0].ObjectiveTime = 125;
    // The player is switched off first, so finding it active after begin() proves that the start
    // itself switches it on.
    player->set_active(false);
    begin();

    // Both statics have to refer to this manager after the start, since callers can reach it
    // through either spelling.
    EXPECT_EQ(LevelManager::instance.try_get(), lm);
    EXPECT_EQ(LevelManager::Instance.try_get(), lm);
    EXPECT_TRUE(player->active_self());
    EXPECT_EQ(body->drag, 10);
    EXPECT_EQ(lm->getLevelNumber(), 4);
    EXPECT_EQ(gm->levelManager.try_get(), lm);
    EXPECT_EQ(lm->ObjectiveCount, 3);
    // This number counts from 1 and runs one ahead of ObjectiveCompleted, while the value of the
    // HUD list counts from 0.
    EXPECT_EQ(lm->CurrentObjectiveCount, 1);
    EXPECT_EQ(lm->ObjectiveCompleted, 0);
    EXPECT_EQ(lm->ObjectiveName, "a");
    EXPECT_EQ(lm->ObjectiveTimer, 125);
    EXPECT_EQ(lm->AllDescriptions, (std::vector<std::string>{"reach a", "reach b", "reach c"}));
    EXPECT_EQ(hud->ObjectiveList->options, lm->AllDescriptions);
    EXPECT_EQ(hud->ObjectiveList->value(), 0);
    EXPECT_EQ(hud->TimeText->text, "2 : 5");  // the plain form shown before the countdown runs
    // Starting the level loads the time but does not start the clock, so tests that need a running
    // countdown set UseTimer themselves.
    EXPECT_FALSE(lm->UseTimer);
    // The HUD hides itself and uncovers the screen.
    EXPECT_FALSE(hud->HUD->enabled());
    EXPECT_EQ(hud->fader.try_get(), fader);
    EXPECT_EQ(fader->pending(), 1u);
    EXPECT_EQ(logged("No Objective Found"), 0u);
}

// Positions 0 to 2 exist and position 3 does not. The two log lines for that single missing entry
// show that building the list looks each description up twice.
TEST_F(LevelTest, EachDescriptionIsReadTwiceForTheObjectiveList) {
    begin();
    log::clear_capture();
    lm->ObjectiveCount = 4;  // one more than the table holds
    lm->SetObjectiveList();
    EXPECT_EQ(logged("No Objective Found"), 2u);
    // The fallback text is still appended, so the list keeps one entry per counted objective even
    // when the table is shorter.
    EXPECT_EQ(lm->AllDescriptions.back(), "");
}

TEST_F(LevelTest, StartOnFootPlacesPlayerAndVehicleAndPointsTheMinimapAtTheCamera) {
    // Both flags are set because each one moves its own object: the player goes to player_start
    // and the vehicle to vehicle_start.
    lm->MovePlayerToTransform = true;
    lm->MoveVehicleToTransform = true;
    begin();
    EXPECT_EQ(player->position(), player_start->position());
    // Rotations are compared by the angle between them, as rounding can make equal turns differ
    // slightly in their components.
    EXPECT_LT(angle_between(player->rotation(), player_start->rotation()), 0.01f);
    EXPECT_EQ(vehicle->position(), vehicle_start->position());
    EXPECT_LT(angle_between(vehicle->rotation(), vehicle_start->rotation()), 0.01f);
    EXPECT_EQ(nav->playerCamera.try_get(), eye);
    EXPECT_EQ(nav->playerTransform.try_get(), player_camera);
}

TEST_F(LevelTest, StartOnRidePlacesOnlyTheVehicleAndKeepsTheMode) {
    lm->PlayerStartState = PlayerState::onRide;
    lm->MovePlayerToTransform = true;
    lm->MoveVehicleToTransform = true;
    begin();
    // In this mode the vehicle takes the player's start point, not its own, although both move
    // flags are set.
    EXPECT_EQ(vehicle->position(), player_start->position());
    EXPECT_EQ(player->position(), Vec3{});
    // PlayerStartState steers the placement only. The current mode stays onFoot until
    // SetPlayerState is called.
    EXPECT_EQ(lm->getPlayerState(), PlayerState::onFoot);
    EXPECT_FALSE(nav->playerCamera.is_assigned());
    lm->SetPlayerState(PlayerState::onRide);
    EXPECT_EQ(lm->getPlayerState(), PlayerState::onRide);
}

// --- Intro ----------------------------------------------------------------------------------------

// The description is typed one character at a time, never splitting a multibyte character; the start
// button comes after LDTime seconds.
TEST_F(LevelTest, IntroTypesTheDescriptionThenShowsTheStartButton) {
    // typed lists the distinct texts in the order they appear, beginning with the empty label. The
    // second description has five characters in eight bytes, so it gives six texts.
    struct Case {
        const char* description;
        std::vector<std::string> typed;
    };
    const Case cases[] = {
        {"", {""}},
        {"Gö 3€", {"", "G", "Gö", "Gö ", "Gö 3", "Gö 3€"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // The old engine goes before the next one is made, and build() then creates the scene
        // again, because the objects of the last case belonged to the old engine.
        engine_.reset();
        engine_ = std::make_unique<Engine>(EngineConfig{.prefs_file = "memory", .data_dir = test::level_data_dir()});
        build();
        lm->LevelDescription = c.description;
        lm->LDTime = 2;
        begin();
        // The mission panel opens one second after the start, so at 0.95 s it must still be
        // hidden.
        run_for(0.95);
        EXPECT_FALSE(hud->LD->active_self());
        std::vector<std::string> typed;
        const double from = now();
        // The label is sampled every frame and kept only when it changes. Two characters typed
        // within one frame would leave a gap in the list and fail the comparison.
        while (now() - from < 1.2) {
            frames(1);
            const std::string& t = hud->LevelDescptionT->text;
            if (hud->LD->active_self() && (typed.empty() || typed.back() != t)) typed.push_back(t);
        }
        EXPECT_EQ(typed, c.typed);
        EXPECT_TRUE(hud->PopCanvas->enabled());
        EXPECT_TRUE(hud->LevelDescptionT->game_object().active_self());
        // About 2.15 s have passed here, short of the 3.01 s at which the button is due.
        EXPECT_FALSE(hud->StartOKButton->game_object().active_self());
        run_for(1);  // 1 + 0.01 + 2 seconds from the start
        EXPECT_TRUE(hud->StartOKButton->game_object().active_self());
        // The mission stays up with the start button until the press.
        EXPECT_TRUE(hud->LD->active_self());
        EXPECT_TRUE(hud->LevelDescptionT->game_object().active_self());
    }
}

TEST_F(LevelTest, IntroReachesTheStartButtonWithTheClockStoppedButNotWhilePaused) {
    lm->LDTime = 2;
    begin();
    game_time().time_scale = 0;  // as a level behaviour waiting for the start press does
    hud->PausePopup->set_active(true);
    // Five seconds is well past the 3.01 s the intro needs, so only the popup can be keeping the
    // button hidden.
    run_for(5);
    EXPECT_FALSE(hud->StartOKButton->game_object().active_self()) << "the pause popup holds the intro";
    hud->PausePopup->set_active(false);
    // With the popup gone, slightly more than one full intro is enough, even though the time scale
    // is still 0.
    run_for(3.1);
    EXPECT_TRUE(hud->StartOKButton->game_object().active_self());
    EXPECT_TRUE(hud->LD->active_self()) << "the mission stays up with the start button";
}

TEST_F(LevelTest, SkippingTheStartCutsceneEndsItOnce) {
    lm->UseLevelStartCutscene = true;
    lm->LevelStartCutSceneTime = 3;
    cutscene->IsSkipAble = true;
    begin();
    GameObject& cut = cutscene->game_object();
    EXPECT_EQ(logged("inCutscene"), 1u);
    EXPECT_TRUE(cut.active_self());
    // The cutscene object and the player's camera swap places: one is on while the other is off,
    // and ending the cutscene swaps them back.
    EXPECT_FALSE(player_camera->active_self());
    EXPECT_TRUE(hud->CutSceneSkip->game_object().active_self());
    EXPECT_FALSE(hud->HUD->enabled());

    run_for(0.5);
    // A click that is not accepted stops the test here, as every later check depends on the skip
    // having happened.
    ASSERT_TRUE(hud->CutSceneSkip->click());
    EXPECT_EQ(plays("Click"), 1u);
    EXPECT_FALSE(cut.active_self());
    EXPECT_TRUE(player_camera->active_self());
    EXPECT_FALSE(hud->CutSceneSkip->game_object().active_self());

    // The cutscene's own end never comes; the start button shows once the level's intro has run.
    run_for(1.02 + 3);
    EXPECT_TRUE(hud->StartOKButton->game_object().active_self());
    // This goes far beyond the cutscene's own 3 s. A second ending would play Click again, so the
    // count of 1 shows that the timed end was dropped.
    run_for(4);
    EXPECT_EQ(plays("Click"), 1u);
    EXPECT_FALSE(cut.active_self());
}

TEST_F(LevelTest, StartCutsceneRunsForItsTimeThenTheIntro) {
    lm->UseLevelStartCutscene = true;
    lm->LevelStartCutSceneTime = 2;
    begin();
    EXPECT_FALSE(hud->CutSceneSkip->game_object().active_self());  // not skippable
    // The cutscene is still up at 2.45 s and gone at 2.55 s, so it ends about half a second after
    // its set time of 2 s.
    run_for(2.45);
    EXPECT_TRUE(cutscene->game_object().active_self());
    EXPECT_EQ(plays("Click"), 0u);
    run_for(0.1);
    // The timed end plays the same sound as the skip button, which lets the skip test count
    // endings by it.
    EXPECT_EQ(plays("Click"), 1u);
    EXPECT_FALSE(cutscene->game_object().active_self());
    EXPECT_TRUE(player_camera->active_self());
    // The intro's first second is counted from the end of the cutscene, not from the start of the
    // level.
    run_for(1.02);
    EXPECT_TRUE(hud->LD->active_self());
}

// --- Countdown ------------------------------------------------------------------------------------

// At time scale 0 the countdown runs with a delta of 0, so the label shows the timer as it is.
TEST_F(LevelTest, TimerLabelForms) {
    // Minutes get a leading 0 whatever their size, seconds only below ten. For 65.5 the minutes
    // are 1 and the remainder 5.5 is cut to 5, giving 01 : 05, while 600 gives 010 : 00.
    struct Case {
        float timer;
        const char* label;
    };
    const Case cases[] = {
        {65.5f, " 01 : 05"},  {600, " 010 : 00"}, {9.5f, " 00 : 09"}, {59.99f, " 00 : 59"},
        {3725, " 02 : 05"},   // minutes wrap at 60
        {-65.5f, " 0-1 : 0-5"},  // remainders keep the dividend's sign
    };
    begin();
    e().time().time_scale = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer);
        lm->ObjectiveTimer = c.timer;
        // Set again for each case, because a timer that has run out switches the countdown off.
        lm->UseTimer = true;
        frames(1);
        EXPECT_EQ(hud->TimeText->text, c.label);
    }
    lm->ObjectiveTimer = 125;
    // ResetTimer writes the label at once, without a frame in between, and in the plain form
    // rather than the padded one.
    lm->ResetTimer();
    EXPECT_EQ(hud->TimeText->text, "2 : 5");
}

TEST_F(LevelTest, TimeOutFailsTheLevelOnceWithoutSound) {
    table->objectives[0].ObjectiveTime = 0.5f;
    begin();
    lm->UseTimer = true;
    // The two runs bracket the limit of 0.5 s: nothing has happened at 0.45 s, and the level has
    // failed by 0.55 s.
    run_for(0.45);
    EXPECT_EQ(ads.shown, 0);
    run_for(0.1);
    EXPECT_FALSE(lm->UseTimer);
    EXPECT_EQ(ads.shown, 1);  // onFail asks for an ad each time it is called
    // Failing replaces the running number of the objective, which was 1, with the number finished,
    // here 0.
    EXPECT_EQ(lm->CurrentObjectiveCount, 0);
    run_for(3);
    EXPECT_EQ(ads.shown, 1);
    EXPECT_TRUE(hud->LevelFailPopup->active_self());
    // Running out of time is silent, unlike a call to Failed(), which plays Lose.
    EXPECT_EQ(plays("Lose"), 0u);
}

TEST_F(LevelTest, NoCountdownWhileThePlayerAnimatorIsSet) {
    table->objectives[0].ObjectiveTime = 1;
    lm->PlayerAnimator = &player->add_component<Animator>();
    begin();
    lm->UseTimer = true;
    // Three seconds would use up the 1 s limit three times over. The label also stays in its plain
    // form, so the countdown does not even redraw it.
    run_for(3);
    EXPECT_EQ(lm->ObjectiveTimer, 1);
    EXPECT_EQ(hud->TimeText->text, "0 : 1");
    EXPECT_EQ(ads.shown, 0);
}

// --- Objective reports ----------------------------------------------------------------------------

TEST_F(LevelTest, ReportsAdvanceTheObjectivesAndTheLastOneWins) {
    begin();
    lm->UseTimer = true;
    // A later objective's name, the right name in the wrong case and an empty name are all
    // ignored: the report must match the current name exactly.
    for (const char* wrong : {"b", "A", ""}) lm->TaskCompleted(wrong);
    EXPECT_EQ(lm->ObjectiveCompleted, 0);
    EXPECT_EQ(plays("TaskSound"), 0u);

    lm->TaskCompleted("a");
    EXPECT_EQ(lm->ObjectiveName, "b");
    // Each accepted report loads the next entry's time afresh; what was left of the previous time
    // is not carried over.
    EXPECT_EQ(lm->ObjectiveTimer, 40);
    EXPECT_EQ(hud->ObjectiveList->value(), 1);
    lm->TaskCompleted("b");
    EXPECT_EQ(lm->ObjectiveCompleted, 2);
    EXPECT_EQ(lm->CurrentObjectiveCount, 3);
    EXPECT_EQ(lm->ObjectiveName, "c");
    EXPECT_EQ(lm->ObjectiveTimer, 50);
    EXPECT_EQ(hud->ObjectiveList->value(), 2);
    EXPECT_EQ(plays("TaskSound"), 2u);
    EXPECT_TRUE(lm->UseTimer);

    // The last report takes a different path: the clock stops, the event camera comes on, and Win
    // plays in place of TaskSound.
    lm->TaskCompleted("c");
    EXPECT_FALSE(lm->UseTimer);
    EXPECT_TRUE(event_camera->active_self());
    EXPECT_EQ(ads.shown, 1);  // onSuccess
    EXPECT_EQ(plays("Win"), 1u);
    EXPECT_EQ(plays("TaskSound"), 2u);

    // The same name again after the win counts once more and finds no next objective.
    log::clear_capture();
    lm->TaskCompleted("c");
    // The win was the third completion and this is the fourth. Nothing caps the count at the three
    // objectives.
    EXPECT_EQ(lm->ObjectiveCompleted, 4);
    EXPECT_EQ(lm->ObjectiveName, "");
    EXPECT_EQ(lm->ObjectiveTimer, 0);
    // One line comes from the failed name lookup and one from the failed time lookup, which also
    // leave the name empty and the timer at 0.
    EXPECT_EQ(logged("No Objective Found"), 2u);
    EXPECT_EQ(plays("TaskSound"), 3u);
    EXPECT_EQ(plays("Win"), 1u);
}

TEST_F(LevelTest, FailedEndsTheLevelWithTheLosingSound) {
    begin();
    // One objective is finished first, so the expected 1 below differs both from 0 and from the
    // running number 2.
    lm->TaskCompleted("a");
    lm->UseTimer = true;
    lm->Failed();
    EXPECT_FALSE(lm->UseTimer);
    EXPECT_EQ(lm->CurrentObjectiveCount, 1);  // the number of objectives finished
    EXPECT_EQ(ads.shown, 1);
    EXPECT_EQ(plays("Lose"), 1u);
    // The popup is not checked right after the call, because it is given about two seconds to
    // appear.
    run_for(2.05);
    EXPECT_TRUE(hud->LevelFailPopup->active_self());
}

// --- Objective table ------------------------------------------------------------------------------

class ObjectiveTableTest : public test::EngineTest {
protected:
    ObjectiveTableTest() {
        register_game_classes();
        table = &w().create("Table").add_component<ObjectiveManager>();
    }
    ObjectiveManager* table = nullptr;
};

// Positions count from 0. Outside the table the text lookups give an empty string and the time
// lookup gives 0, and each of them logs a line.
TEST_F(ObjectiveTableTest, LookupsFallBackAndLogOutsideTheTableOrWithoutATime) {
    table->objectives = {{"one", "first", 10, false}, {"two", "", 0, false}, {"three", "third", 0.5f, false}};
    struct Case {
        int position;
        const char* name;
        const char* description;
        float time;
        // The second row logs once, for its time only: a stored time of 0 is treated like a
        // missing one, while an empty description is accepted.
        size_t lines;  // "No Objective Found" lines for the three lookups
    };
    const Case cases[] = {
        {0, "one", "first", 10, 0},
        {1, "two", "", 0, 1},  // an empty description is set; a time of 0 is not
        {2, "three", "third", 0.5f, 0},
        {3, "", "", 0, 3},
        {-1, "", "", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        log::clear_capture();
        EXPECT_EQ(table->getObjectiveName(c.position), c.name);
        EXPECT_EQ(table->getObjectiveDescription(c.position), c.description);
        EXPECT_EQ(table->getObjectiveTime(c.position), c.time);
        EXPECT_EQ(logged("No Objective Found"), c.lines);
    }
    EXPECT_EQ(table->getObjectivesCount(), 3);

    // The status is set beforehand to show that setObjective replaces the name, description and
    // time but leaves the status alone.
    table->objectives[1].ObjectiveStatus = true;
    table->setObjective(1, "new", "changed", 7);
    EXPECT_EQ(table->objectives[1].ObjectiveName, "new");
    EXPECT_EQ(table->objectives[1].ObjectiveDescription, "changed");
    EXPECT_EQ(table->objectives[1].ObjectiveTime, 7);
    EXPECT_TRUE(table->objectives[1].ObjectiveStatus);
    EXPECT_EQ(table->objectives[0].ObjectiveName, "one");
    EXPECT_EQ(table->objectives[2].ObjectiveName, "three");
    // A position past the end neither adds an entry nor grows the table to reach it.
    table->setObjective(5, "x", "y", 1);  // outside: nothing changes
    EXPECT_EQ(table->getObjectivesCount(), 3);

    table->objectives.clear();
    log::clear_capture();
    EXPECT_EQ(table->getObjectivesCount(), 0);
    EXPECT_EQ(table->getObjectiveName(0), "");
    EXPECT_EQ(table->getObjectiveTime(0), 0);
    // The name and time lookups log one line each; asking an empty table for its count logs
    // nothing.
    EXPECT_EQ(logged("No Objective Found"), 2u);
}

// --- Start cutscene camera ------------------------------------------------------------------------

class CutsceneCameraTest : public test::EngineTest {
protected:
    // The camera stays inactive while it is set up, so each test can choose the mode, target and
    // positions before the cutscene component starts.
    CutsceneCameraTest() {
        register_game_classes();
        target = &w().create("Target");
        camera = &w().create("Camera");
        camera->set_active(false);
        cut = &camera->add_component<LevelStartCutscene>();
        cut->Target = target;
    }
    GameObject* target = nullptr;
    GameObject* camera = nullptr;
    LevelStartCutscene* cut = nullptr;
};

TEST_F(CutsceneCameraTest, LerpForwardClosesATenthOfSpeedOfTheRemainingWayPerSecond) {
    cut->cutSceneType = CutSceneType::lerpFwd;
    target->set_position({0, 0, 600});
    camera->set_active(true);
    frames(1);
    EXPECT_NEAR(camera->position().z, 1, 1e-3f);  // 1/600 of the way at 60 frames a second
    frames(59);
    // Each frame leaves 599/600 of the distance, so after 60 frames about 543 of the 600 units
    // remain. The approach slows down and is not a straight 1 unit per frame.
    EXPECT_NEAR(600 - camera->position().z, 600 * std::pow(1 - 1 / 600.0, 60), 0.05);

    // Within StopDistance it stands still.
    cut->StopDistance = 1000;
    const Vec3 at = camera->position();
    frames(10);
    EXPECT_EQ(camera->position(), at);
}

TEST_F(CutsceneCameraTest, RotateAroundTurnsTenDegreesASecondAtSpeedOne) {
    cut->cutSceneType = CutSceneType::rotateAround;
    target->set_position({5, 0, 5});
    camera->set_position({15, 0, 5});
    const Quat facing = camera->rotation();
    camera->set_active(true);
    frames(60);
    // The arm starts as (10, 0, 0). Its length must stay 10, and its angle to the x axis is then
    // the angle travelled.
    const Vec3 arm = camera->position() - target->position();
    EXPECT_NEAR(arm.length(), 10, 1e-3f);
    EXPECT_NEAR(std::acos(arm.x / arm.length()) * kRadToDeg, 10, 0.05f);
    // The camera turns by the same angle as it travels, so it keeps its view relative to the
    // target.
    EXPECT_NEAR(angle_between(facing, camera->rotation()), 10, 0.05f);
}

TEST_F(CutsceneCameraTest, UsePlayerTargetTakesThePlayerOnlyWhenThereIsOne) {
    cut->UsePlayerTarget = true;
    camera->set_active(true);
    frames(1);
    // With no player in the world the target set by hand is kept, not cleared.
    EXPECT_EQ(cut->Target.try_get(), target);

    GameObject& player = w().create("Player");
    player.set_tag("Player");
    // A fresh camera is used so that it starts with the player already present; its own target is
    // set too, to show that the player replaces it.
    GameObject& second = w().create("Camera2");
    second.set_active(false);
    auto& other = second.add_component<LevelStartCutscene>();
    other.UsePlayerTarget = true;
    other.Target = target;
    second.set_active(true);
    frames(1);
    EXPECT_EQ(other.Target.try_get(), &player);
}

}  // namespace
}  // namespace lifesim
