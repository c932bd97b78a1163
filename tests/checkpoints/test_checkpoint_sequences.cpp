// The timed actions of checkpoints: when each one hands over and what it does on the way.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/text_form.h"

#include "checkpoints/checkpoint_fixture.h"
#include "checkpoints/dialogue_skip.h"

namespace lifesim {
namespace {

// Each test configures checkpoint 0, fires its action directly, and then steps a fixed
// 60-frames-per-second clock to see when checkpoint 1 becomes active. That activation is the
// common sign of a handover; on the way the tests also look at the body, animator, controls,
// objective count and log. Settings must be made before the action is performed, and a test that
// loops over cases rebuilds the whole level for each one, which makes pointers from the previous
// case stale. Durations are checked either by counting frames or with one frame of tolerance,
// since a wait can only end on a frame boundary.
constexpr double kFrame = 1.0 / 60;

class CheckpointSequenceTest : public test::CheckpointTest {
protected:
    // Starts the level and performs checkpoint 0's action as triggered by `by`.
    void perform(GameObject* by = nullptr) {
        // The first frame has to run before the action: it starts the checkpoint and records the
        // handles that alive() looks up. Handles are appended, so call perform() once per level.
        begin();
        // Setting the trigger by hand replaces driving a body into the volume, so no physics
        // contact is needed.
        cp(0).otherTrigger = &collider(by ? by : player);
        cp(0).PerformAction();
    }
    // Seconds from now until checkpoint 1 is active.
    double until_handover(double limit = 10) {
        // If the handover never comes, this returns roughly `limit` instead of hanging, and the
        // caller's EXPECT_NEAR then fails.
        return run_until([&] { return cp(1).game_object().active_self(); }, limit);
    }
    int completed() const { return lm->ObjectiveCompleted; }
};

// --- Plain checkpoints ------------------------------------------------------------------------

TEST_F(CheckpointSequenceTest, PlainCheckpointWaitsATenthPerMove) {
    struct Case {
        bool position, rotation;
        double handover;
    };
    // Each enabled move adds 0.1 s: none gives 0, either one gives 0.1, both give 0.2.
    for (Case k :
         {Case{false, false, 0}, Case{true, false, 0.1}, Case{false, true, 0.1}, Case{true, true, 0.2}}) {
        SCOPED_TRACE(std::string("position ") + (k.position ? "on" : "off") + ", rotation " +
                     (k.rotation ? "on" : "off"));
        restart();
        cp(0).PostionToCheckpoint = k.position;
        cp(0).RotationToCheckpoint = k.rotation;
        player->set_position({3, 1.5f, -7});
        // Taken before the action. The checkpoint is turned 90° about y, so a performed turn
        // always shows as a difference from this value.
        const Quat start_turn = player->rotation();
        perform();
        if (k.handover == 0) {
            EXPECT_TRUE(cp(1).game_object().active_self());  // in the same frame
        }
        // For the case without moves, checkpoint 1 is already active, so the measured time is 0.
        EXPECT_NEAR(until_handover(), k.handover, kFrame + 1e-6);
        const Vec3 at = player->position();
        if (k.position) {
            EXPECT_EQ(at.x, 0);
            EXPECT_EQ(at.z, 0);
        } else {
            EXPECT_EQ(at.x, 3);
        }
        // Checkpoint 0 lies at y = 0, so a full copy of its position would show up here as 0
        // instead of 1.5.
        EXPECT_EQ(at.y, 1.5f);  // the body keeps its height
        EXPECT_EQ(player->rotation() == start_turn, !k.rotation);
        // The expected count follows the position flag, not the rotation flag, whatever the
        // message text suggests.
        EXPECT_EQ(logged("rotation"), k.position ? 1u : 0u);
    }
}

TEST_F(CheckpointSequenceTest, PausesForItsWaitTime) {
    cp(0).checkPointType = CheckPoint::waiting;
    cp(0).waittimeval = 0.5f;
    perform();
    EXPECT_NEAR(until_handover(), 0.5, kFrame + 1e-6);
}

// --- Objective tasks --------------------------------------------------------------------------

TEST_F(CheckpointSequenceTest, ObjectiveTaskWithoutSubKindReportsAndHandsOverAtOnce) {
    cp(0).checkPointType = CheckPoint::ObjectiveTask;
    cp(0).ObjectiveName = "first";
    GameObject* marker = cp(0).game_object().child(0);
    // Hiding the controls first makes the final controls_shown() check prove that the action
    // brings them back.
    hud->onhideControl();
    perform(vehicle);  // the tag does not matter here
    // Destruction is deferred to the end of the frame, so the marker can still be read here
    // without stepping.
    EXPECT_TRUE(marker->destroy_pending());
    EXPECT_EQ(completed(), 1);
    EXPECT_TRUE(cp(1).game_object().active_self());
    EXPECT_FALSE(alive(0));
    EXPECT_TRUE(controls_shown());
}

// Pick or place with both moves and ActionDelay 1: move, 0.35 s, turn, 0.35 s, animation, 1 s, swap
// at 1.7 s. The report comes after ObjectiveCompletionDelay; a report before 1.7 s hands over and
// so ends the sequence before the swap, except on the last checkpoint of a chain.
TEST_F(CheckpointSequenceTest, PickOrPlaceSwapsOnlyWhenTheReportComesLater) {
    struct Case {
        float completion_delay;
        bool last_of_chain;
        bool swapped;
    };
    for (Case k : {Case{3, false, true}, Case{1, false, false}, Case{1, true, true}}) {
        SCOPED_TRACE("ObjectiveCompletionDelay " + float_text(k.completion_delay) +
                     (k.last_of_chain ? " on the last checkpoint" : ""));
        restart();
        // Removing checkpoints 2 and 1 leaves checkpoint 0 with no successor. They are swept
        // during the first frame of perform(), after begin() has read their handles; from then on
        // cp(1) and cp(2) must not be used, hence the last_of_chain guard further down.
        if (k.last_of_chain)
            for (int i = 2; i > 0; --i) w().destroy(&cp(i).game_object());
        GameObject& before = w().create("Box");
        GameObject& after = w().create("PlacedBox");
        // The two objects get different positions and turns so that the burst checks can tell
        // which one supplied which: position from the object that appears, rotation from the one
        // that goes.
        after.set_position({1, 2, 3});
        before.set_euler_angles({0, 45, 0});
        after.set_active(false);
        CheckPointSystem& c = cp(0);
        c.checkPointType = CheckPoint::ObjectiveTask;
        c.objectiveTaskType = ObjectiveTaskType::PickORPlace;
        c.ObjectiveName = "first";
        c.PostionToCheckpoint = c.RotationToCheckpoint = true;
        c.ActionDelay = 1;
        c.ObjectiveCompletionDelay = k.completion_delay;
        c.ActionAnimationName = "Pick";
        c.BeforeActionObject = &before;
        c.AfterActionObject = &after;
        c.ActionParticle.name = "particle_burst";
        // Raised to y = 0.5 while the player starts at y = 1, so the check below can see that this
        // action copies the height too, unlike a plain checkpoint.
        cp(0).game_object().set_position({2, 0.5f, 4});
        const Quat turn = c.game_object().rotation();

        perform();
        EXPECT_EQ(logged("Player"), 1u);
        EXPECT_EQ(player->position(), (Vec3{2, 0.5f, 4}));  // all three coordinates
        EXPECT_FALSE(player->rotation() == turn);
        frames(21);  // 0.35 s
        EXPECT_EQ(player->rotation(), turn);
        EXPECT_NE(animator->current_state(5), "Pick");
        frames(21);  // 0.7 s
        EXPECT_EQ(animator->current_state(5), "Pick");
        EXPECT_EQ(completed(), 0);

        // 21 + 21 + 17 = 59 frames, just short of 1 s; the next two frames make 61. The checks on
        // either side bracket a report due at 1 s.
        frames(17);  // 0.98 s
        EXPECT_EQ(completed(), 0);
        frames(2);  // 1.02 s
        EXPECT_EQ(completed(), k.completion_delay == 1 ? 1 : 0);
        if (!k.last_of_chain) {
            EXPECT_EQ(cp(1).game_object().active_self(), k.completion_delay == 1);
        }
        // A handover destroys the checkpoint. It survives here if the report is still to come, or
        // if there was no next checkpoint to hand over to.
        EXPECT_TRUE(alive(0) == (k.completion_delay == 3 || k.last_of_chain));

        // 61 + 41 = 102 frames, which is exactly 1.7 s.
        frames(41);  // 1.7 s
        EXPECT_EQ(after.active_self(), k.swapped);
        EXPECT_EQ(before.active_self(), !k.swapped);
        GameObject* copy = w().find("particle_burst").try_get();
        ASSERT_EQ(copy != nullptr, k.swapped);
        if (copy) {
            EXPECT_EQ(copy->position(), after.position());
            EXPECT_EQ(copy->rotation(), before.rotation());
            // The burst is seen alive at 29 frames and gone at 31, on either side of the 30 frames
            // that make 0.5 s.
            frames(29);
            EXPECT_TRUE(w().find("particle_burst"));
            frames(2);  // the burst's 0.5 s duration
            EXPECT_FALSE(w().find("particle_burst"));
        }
        if (k.completion_delay == 3) {
            run_until([&] { return completed() == 1; });
            // This is absolute game time, not time since the last step: the 3 s delay plus the one
            // frame that begin() ran before the action.
            EXPECT_NEAR(now(), 3 + kFrame, kFrame + 1e-6);
            EXPECT_TRUE(cp(1).game_object().active_self());
        }
    }
}

// With the vehicle as trigger the marker goes at once, but 300 frames (5 s) later there is still
// no report and no handover.
TEST_F(CheckpointSequenceTest, PickOrPlaceByTheVehicleLosesItsMarkerAndStalls) {
    cp(0).checkPointType = CheckPoint::ObjectiveTask;
    cp(0).objectiveTaskType = ObjectiveTaskType::PickORPlace;
    cp(0).ObjectiveName = "first";
    GameObject* marker = cp(0).game_object().child(0);
    perform(vehicle);
    EXPECT_TRUE(marker->destroy_pending());
    frames(300);
    EXPECT_EQ(completed(), 0);
    EXPECT_TRUE(alive(0));
    EXPECT_FALSE(cp(1).game_object().active_self());
}

// PostionToCheckpoint is never set here, yet the body moves, height included, and the message that
// a plain checkpoint logs for its move does not appear.
TEST_F(CheckpointSequenceTest, OnlyAnimationPutsTheBodyOnTheCheckpointAnyway) {
    cp(0).checkPointType = CheckPoint::ObjectiveTask;
    cp(0).objectiveTaskType = ObjectiveTaskType::OnlyAnimation;
    cp(0).ObjectiveName = "first";
    cp(0).ActionAnimationName = "Wave";
    cp(0).ObjectiveCompletionDelay = 0.5f;
    cp(0).game_object().set_position({2, 0.5f, 4});
    hud->onhideControl();
    perform();
    EXPECT_EQ(player->position(), (Vec3{2, 0.5f, 4}));
    EXPECT_EQ(logged("rotation"), 0u);
    // The cross-fade is still running right after the action, so the clip is the next state, not
    // yet the current one.
    EXPECT_EQ(animator->next_state(5), "Wave");  // cross-fading
    EXPECT_NEAR(until_handover(), 0.5, kFrame + 1e-6);
    EXPECT_EQ(completed(), 1);
    EXPECT_TRUE(controls_shown());
}

TEST_F(CheckpointSequenceTest, CallAFunctionHandsOverWithControlsHiddenAndNoReport) {
    cp(0).checkPointType = CheckPoint::ObjectiveTask;
    cp(0).objectiveTaskType = ObjectiveTaskType::CallAFunction;
    cp(0).ObjectiveName = "first";
    perform(vehicle);
    EXPECT_EQ(logged("its function"), 1u);
    EXPECT_EQ(logged("it's my function"), 1u);
    EXPECT_TRUE(cp(1).game_object().active_self());
    // A further second of frames shows that nothing later restores the controls or reports the
    // objective.
    frames(60);
    EXPECT_TRUE(controls_hidden());
    EXPECT_EQ(completed(), 0);
}

// --- Cutscene, dialogue, animation ------------------------------------------------------------

TEST_F(CheckpointSequenceTest, CutsceneShowsTheRigInsteadOfThePlayerCamera) {
    GameObject& rig = w().create("Rig");
    rig.set_active(false);
    cp(0).checkPointType = CheckPoint::Cutscene;
    cp(0).ingamecutscene = &rig;
    cp(0).waittime = 2;
    perform();
    EXPECT_TRUE(rig.active_self());
    EXPECT_FALSE(player_camera->active_self());
    EXPECT_TRUE(controls_hidden());
    // The rig stays up for `waittime`; by the frame of the handover the cameras and controls have
    // already been switched back.
    EXPECT_NEAR(until_handover(), 2, kFrame + 1e-6);
    EXPECT_FALSE(rig.active_self());
    EXPECT_TRUE(player_camera->active_self());
    EXPECT_TRUE(controls_shown());
}

// Adds a text panel, a task bar and three inactive speakers to the level and wires them into
// checkpoint 0. No lines are set, so the dialogue is empty until a test fills it.
class DialogueTest : public CheckpointSequenceTest {
protected:
    DialogueTest() { build_dialogue(); }
    void build_dialogue() {
        // After restart() the old pointers refer to objects of the destroyed engine, so they are
        // dropped before new speakers are made. restart() rebuilds only the base level, so callers
        // must run build_dialogue() again after it.
        speakers.clear();
        GameObject& panel = w().create("Panel");
        image = &panel;
        label = &w().create("Line", &panel).add_component<Text>();
        bar = &w().create("Tasskbarr");
        for (const char* who : {"Ann", "Bob", "Cid"}) {
            GameObject& s = w().create(who);
            s.set_active(false);
            speakers.push_back(&s);
        }
        CheckPointSystem& c = cp(0);
        c.checkPointType = CheckPoint::Dialogue;
        c.dialougeposimage = image;
        c.Tasskbarr = bar;
        c.diolugeopos = label;
    }
    GameObject* image = nullptr;
    Text* label = nullptr;
    GameObject* bar = nullptr;
    std::vector<GameObject*> speakers;
};

TEST_F(DialogueTest, EmptyDialogueHandsOverAtOnce) {
    for (bool usetimer : {false, true}) {
        SCOPED_TRACE(usetimer ? "usetimer" : "no usetimer");
        restart();
        build_dialogue();
        cp(0).usetimer = usetimer;
        perform();
        // Without usetimer the dialogue switches the level's countdown on; with it the flag stays
        // false.
        EXPECT_EQ(lm->UseTimer, !usetimer);
        EXPECT_TRUE(controls_shown());
        EXPECT_TRUE(bar->active_self());
        EXPECT_TRUE(cp(1).game_object().active_self());
    }
}

TEST_F(DialogueTest, SkipDuringALineShortensTheNextOne) {
    cp(0).dilogues = {{"Hello", 1, speakers[0]}, {"Hi", 1, speakers[1]}, {"Bye", 1, speakers[2]}};
    cp(0).usetimer = true;
    GameObject& skip_button = w().create("Skip");
    auto& skip = skip_button.add_component<dilouguebol>();
    perform();
    EXPECT_TRUE(controls_hidden());
    EXPECT_FALSE(bar->active_self());
    EXPECT_EQ(label->text, "Hello");
    EXPECT_TRUE(speakers[0]->active_self());
    EXPECT_TRUE(image->active_self());

    frames(30);
    skip.skipdilouge();  // during line 1
    EXPECT_TRUE(cp(0).isskipsilougue);
    frames(29);
    EXPECT_EQ(label->text, "Hello");  // line 1 keeps its full second
    frames(1);                        // 1 s: line 2 begins and takes the request
    EXPECT_EQ(label->text, "Hi");
    EXPECT_FALSE(speakers[0]->active_self());
    EXPECT_TRUE(speakers[1]->active_self());
    EXPECT_FALSE(cp(0).isskipsilougue);
    // The skip overwrites the stored duration, which was 1, in the checkpoint's own list.
    EXPECT_EQ(cp(0).dilogues[1].dialoguetime, 0);
    frames(1);
    EXPECT_EQ(label->text, "Bye");
    EXPECT_FALSE(speakers[1]->active_self());
    frames(59);
    EXPECT_EQ(label->text, "Bye");  // line 3 keeps its full second
    EXPECT_FALSE(cp(1).game_object().active_self());
    frames(1);
    EXPECT_EQ(label->text, "");
    EXPECT_FALSE(speakers[2]->active_self());
    EXPECT_FALSE(image->active_self());
    EXPECT_TRUE(bar->active_self());
    EXPECT_TRUE(controls_shown());
    EXPECT_FALSE(lm->UseTimer);  // usetimer leaves the countdown alone
    EXPECT_TRUE(cp(1).game_object().active_self());
}

TEST_F(CheckpointSequenceTest, AnimationSetsItsParameterOnlyWhenNamed) {
    for (const char* parameter : {"", "sit"}) {
        SCOPED_TRACE(std::string("paraname \"") + parameter + "\"");
        restart();
        CheckPointSystem& c = cp(0);
        c.checkPointType = CheckPoint::animation;
        c.layerno = 2;
        c.animationname = "Wave";
        c.timebeforeanim = 1;
        c.timeafteranim = 2;
        c.paraname = parameter;
        c.val = true;
        perform();
        EXPECT_TRUE(controls_hidden());
        frames(59);
        EXPECT_EQ(animator->next_state(2), "");
        frames(1);  // 1 s
        EXPECT_EQ(animator->next_state(2), "Wave");
        // The controller starts "sit" as false, so true here can only come from the action.
        EXPECT_EQ(animator->get_bool("sit"), *parameter != '\0');
        // Measured from the start of the animation at 1 s, so only timeafteranim counts; the whole
        // action takes 3 s.
        EXPECT_NEAR(until_handover(), 2, kFrame + 1e-6);
        EXPECT_TRUE(controls_shown());
    }
}

// --- Fade --------------------------------------------------------------------------------------

TEST_F(CheckpointSequenceTest, FadeHandsOverCoveredAndClearsASecondLater) {
    cp(0).checkPointType = CheckPoint::fader;
    // begin() and PerformAction() are called separately, instead of through perform(), so that the
    // knob can be displaced between them.
    begin();
    stick->knob()->get_component<RectTransform>()->anchoredPosition = {60, 20};  // mid-drag
    cp(0).PerformAction();
    // A fade blocks the stick but leaves the canvas enabled, a mix that neither controls_shown()
    // nor controls_hidden() matches, so the two are checked apart.
    EXPECT_TRUE(stick->domove);
    EXPECT_EQ(stick->knob_position(), (Vec2{10, 20}));  // back at rest: the player stops
    EXPECT_TRUE(hud->PlayerControls->enabled());        // the controls stay as they were
    frames(59);
    EXPECT_FALSE(cp(1).game_object().active_self());
    frames(1);  // 1 s
    EXPECT_TRUE(cp(1).game_object().active_self());
    EXPECT_NEAR(fader->alpha(), 1, 1e-4f);
    EXPECT_FALSE(stick->domove);
    // Halfway through the second after the handover, the screen must still be partly covered.
    frames(30);
    EXPECT_GT(fader->alpha(), 0);
    frames(30);  // 2 s
    EXPECT_NEAR(fader->alpha(), 0, 1e-4f);
}

}  // namespace
}  // namespace lifesim
