// Checkpoints: start, judging contacts, arming the action button, the dispatch and the hand-over.
#include <string>

#include <gtest/gtest.h>

#include "engine/text_form.h"

#include "checkpoints/checkpoint_fixture.h"

namespace lifesim {
namespace {

// Drives a chain of checkpoints by calling the contact handlers of CheckPointSystem, mostly
// directly, and reading back the button, the HUD message, the captured log and the state of the
// chain. Setup that start must see is done before begin(), and contacts come after it. An accepted
// contact arms the action button, whose click performs the action, or performs it at once under
// AutoAction. A plain checkpoint's action switches on the next one and destroys its own object.
// Destruction is completed by a later frame, so some tests step a frame before they count the
// chain's children.
class CheckpointSystemTest : public test::CheckpointTest {};

TEST_F(CheckpointSystemTest, StartFindsTheLevelAndTagsItselfCurrent) {
    begin();
    CheckPointSystem& first = cp(0);
    EXPECT_EQ(CheckPointSystem::instance.try_get(), &first);
    EXPECT_EQ(first.LM.try_get(), lm);
    EXPECT_EQ(first.ActionTriggerButton.try_get(), button);
    EXPECT_EQ(first.PlayerAnimator.try_get(), animator);
    EXPECT_TRUE(first.game_object().compare_tag("CP"));
    EXPECT_FALSE(cp(1).game_object().compare_tag("CP"));  // not started yet

    // The checkpoint that starts later becomes the single instance.
    cp(1).game_object().set_active(true);
    // This frame gives the newly activated checkpoint its start, which is what replaces the
    // instance and sets the tag.
    frames(1);
    EXPECT_EQ(CheckPointSystem::instance.try_get(), &cp(1));
    EXPECT_TRUE(cp(1).game_object().compare_tag("CP"));
}

// Which body is accepted on entering and on leaving, and what the wrong one is told.
TEST_F(CheckpointSystemTest, JudgesTheBodyByItsTag) {
    struct Case {
        Trigger trigger;
        const char* body;
        bool accepted;
        const char* message;  // "" for none
    };
    const Case cases[] = {
        {Trigger::Player, "Player", true, ""},
        {Trigger::Player, "Car", false, "you need to be out of your vehicle"},
        {Trigger::Player, "Dog", false, ""},
        {Trigger::Vehicle, "Player", false, "you need to be in the vehicle"},
        {Trigger::Vehicle, "Car", true, ""},
        {Trigger::Vehicle, "Dog", false, ""},
    };
    begin();
    CheckPointSystem& c = cp(0);
    // Six cases for each of two events make twelve contacts, and the log counts after the loop are
    // sums over those rounds.
    for (TriggerType event : {TriggerType::Enter, TriggerType::Exit}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(
                std::string(event == TriggerType::Enter ? "enter " : "exit ") + k.body +
                (k.trigger == Trigger::Player ? " at a Player checkpoint" : " at a Vehicle checkpoint"));
            c.trigger = k.trigger;
            c.triggerType = event;
            // The recorded body, the button and the message are reset for each case, so a value
            // left by the previous contact cannot pass for this one's result.
            c.otherTrigger = nullptr;
            button->game_object().set_active(false);
            hud->SpecialMessage->text.clear();
            hud->SpecialMessage->game_object().set_active(false);
            GameObject* who = w().find(k.body).try_get();
            if (event == TriggerType::Enter)
                c.on_trigger_enter(collider(who));
            else
                c.on_trigger_exit(collider(who));
            EXPECT_EQ(button->game_object().active_self(), k.accepted);  // armed
            EXPECT_EQ(c.otherTrigger.try_get(), k.accepted ? &collider(who) : nullptr);
            EXPECT_EQ(message_text(), k.message);
            EXPECT_EQ(message_shown(), *k.message != '\0');
        }
    }
    // Entering logs the body before judging it: the player enters once at a Player and once at a
    // Vehicle checkpoint, which gives 2, though only the first is accepted.
    EXPECT_EQ(logged("In Trigger Enter" + std::string("Player")), 2u);
    EXPECT_EQ(logged("In Trigger Enter with right playerPlayer"), 1u);
    EXPECT_EQ(logged("In Trigger Enter with right playerCar"), 1u);
    // Leaving logs "trig" for each of the six exit cases, but "triging" just for the two accepted
    // ones.
    EXPECT_EQ(logged("trig"), 6u);
    EXPECT_EQ(logged("triging"), 2u);
}

TEST_F(CheckpointSystemTest, WrongBodyMessageStaysTwoSeconds) {
    begin();
    cp(0).on_trigger_enter(collider(vehicle));
    EXPECT_TRUE(message_shown());
    // At 60 frames a second two seconds are 120 frames: the message is still up after 119 and gone
    // after one more.
    frames(119);
    EXPECT_TRUE(message_shown());
    frames(1);
    EXPECT_FALSE(message_shown());
}

TEST_F(CheckpointSystemTest, ExitCheckpointIgnoresEnteringAndTriggersOnLeaving) {
    begin();
    cp(0).triggerType = TriggerType::Exit;
    cp(0).on_trigger_enter(collider(player));
    cp(0).on_trigger_enter(collider(vehicle));
    // Entering is logged for both bodies, yet neither is judged: the button stays off and the
    // vehicle gets no message.
    EXPECT_EQ(logged("In Trigger EnterPlayer"), 1u);
    EXPECT_EQ(logged("In Trigger EnterCar"), 1u);
    EXPECT_FALSE(button->game_object().active_self());
    EXPECT_FALSE(message_shown());

    cp(0).on_trigger_exit(collider(vehicle));  // the wrong body is told on leaving
    EXPECT_EQ(message_text(), "you need to be out of your vehicle");
    EXPECT_FALSE(button->game_object().active_self());
    cp(0).on_trigger_exit(collider(player));
    // The count is 1 after two exits because the vehicle's rejected exit did not add this line.
    EXPECT_EQ(logged("triging"), 1u);
    EXPECT_TRUE(button->game_object().active_self());
}

TEST_F(CheckpointSystemTest, EnterCheckpointJudgesTheWrongBodyAgainOnLeaving) {
    begin();
    cp(0).on_trigger_enter(collider(vehicle));
    EXPECT_TRUE(message_shown());
    // The message is wiped by hand so that seeing it again can come only from the exit handler.
    hud->SpecialMessage->game_object().set_active(false);
    hud->SpecialMessage->text.clear();
    cp(0).on_trigger_exit(collider(vehicle));
    EXPECT_TRUE(message_shown());
    EXPECT_EQ(message_text(), "you need to be out of your vehicle");
}

TEST_F(CheckpointSystemTest, StayRecordsTheBodyButNeverTriggers) {
    begin();
    cp(0).triggerType = TriggerType::Stay;
    // With AutoAction on, an accepted contact would hand over immediately, so the checkpoint
    // surviving to the end shows that none of these events triggered it.
    cp(0).AutoAction = true;
    cp(0).on_trigger_enter(collider(player));
    // The enter handler does not record a body when the type is Stay; the stay handler does.
    EXPECT_FALSE(cp(0).otherTrigger);
    cp(0).on_trigger_stay(collider(player));
    EXPECT_EQ(cp(0).otherTrigger.try_get(), &collider(player));
    cp(0).on_trigger_stay(collider(vehicle));
    EXPECT_EQ(message_text(), "you need to be out of your vehicle");
    cp(0).on_trigger_exit(collider(player));
    EXPECT_TRUE(alive(0));
    EXPECT_FALSE(cp(1).game_object().active_self());
}

TEST_F(CheckpointSystemTest, ArmedOfferIsTakenBackWhenTheBodyLeavesAndPressPerforms) {
    begin();
    cp(0).on_trigger_enter(collider(player));
    EXPECT_TRUE(button->game_object().active_self());
    EXPECT_TRUE(controls_hidden());
    // Arming adds one listener to the button, and it has to go again when the offer is withdrawn
    // or taken.
    EXPECT_EQ(button->onClick.listener_count(), 1u);

    cp(0).on_trigger_exit(collider(player));
    EXPECT_FALSE(button->game_object().active_self());
    EXPECT_TRUE(controls_shown());
    // This line is written when the offer is withdrawn. The count staying at 1 after the second
    // exit shows that leaving without an offer skips that step.
    EXPECT_EQ(logged("controls"), 1u);
    EXPECT_EQ(button->onClick.listener_count(), 0u) << "a withdrawn offer must not fire on a later press";

    // Leaving again with no offer out changes nothing.
    cp(0).on_trigger_exit(collider(player));
    EXPECT_EQ(logged("controls"), 1u);

    cp(0).on_trigger_enter(collider(player));
    cp(0).on_trigger_enter(collider(player));  // armed twice: still one offer, one action per press
    EXPECT_EQ(button->onClick.listener_count(), 1u);
    EXPECT_TRUE(button->game_object().active_self());
    EXPECT_TRUE(controls_hidden());
    EXPECT_TRUE(button->click());
    // The listener is removed by the press itself, so the shared button is free for the next
    // checkpoint to arm.
    EXPECT_EQ(button->onClick.listener_count(), 0u);
    // A plain checkpoint hands over in the frame of the press.
    EXPECT_FALSE(button->game_object().active_self());
    EXPECT_TRUE(cp(1).game_object().active_self());
    EXPECT_FALSE(alive(0));
    // The first checkpoint already counts as dead after the press, but its object leaves the chain
    // only with this frame; then the second one becomes child 0.
    frames(1);
    EXPECT_EQ(chain->child(0), &cp(1).game_object());
}

TEST_F(CheckpointSystemTest, AutoActionPerformsInTheSameContactEvent) {
    begin();
    cp(0).AutoAction = true;
    cp(0).on_trigger_enter(collider(player));
    // No frame is stepped after the contact, so the whole hand-over has to happen inside the enter
    // handler, without the button being armed.
    EXPECT_FALSE(button->game_object().active_self());
    EXPECT_EQ(button->onClick.listener_count(), 0u);
    EXPECT_TRUE(cp(1).game_object().active_self());
    EXPECT_FALSE(alive(0));
}

// The next checkpoint can be entered and hand over in the very frame it was switched on, while the
// previous one still sits in front of it: the hand-over must then reach the third checkpoint, not
// stall on itself.
TEST_F(CheckpointSystemTest, SecondHandOverInOneFrameReachesTheThirdCheckpoint) {
    begin();
    cp(0).AutoAction = true;
    cp(1).AutoAction = true;
    cp(0).on_trigger_enter(collider(player));
    ASSERT_TRUE(cp(1).game_object().active_self());
    w().run_starts();  // the newly active checkpoint starts within the same frame
    // The chain still holds the dying first checkpoint at index 0, this one at 1 and the third at
    // 2. Always taking index 1 as the next would make this checkpoint pick itself.
    cp(1).on_trigger_enter(collider(player));
    EXPECT_TRUE(cp(2).game_object().active_self());
    frames(1);
    EXPECT_EQ(chain->child_count(), 1u);
    EXPECT_EQ(chain->child(0), &cp(2).game_object());
}

TEST_F(CheckpointSystemTest, RealContactsTriggerThroughPhysics) {
    begin();
    cp(0).AutoAction = true;
    auto& rb = player->add_component<Rigidbody>();
    // A kinematic body is not moved by gravity or pushes, so the player stays where the test puts
    // it.
    rb.isKinematic = true;
    frames(3);
    player->set_position({0, 0, 0});  // inside CP0's volume
    run_until([&] { return !alive(0); }, 1);
    // Exactly one line shows that the physics step raised a single enter event for the overlap.
    EXPECT_EQ(logged("In Trigger EnterPlayer"), 1u);
    EXPECT_EQ(logged("In Trigger Enter with right playerPlayer"), 1u);
    EXPECT_TRUE(cp(1).game_object().active_self());
}

TEST_F(CheckpointSystemTest, RotationLineIsLoggedOnTriggerWithoutTurning) {
    begin();
    cp(0).RotationToCheckpoint = true;
    player->set_euler_angles({0, 30, 0});
    const Quat before = player->rotation();
    cp(0).on_trigger_enter(collider(player));
    // The line holds the body's rotation first and the checkpoint's second. Triggering only
    // reports them; the turn itself belongs to the hand-over.
    EXPECT_EQ(logged("rotated" + quat_text(before) + "   " + quat_text(cp(0).game_object().rotation())), 1u);
    EXPECT_EQ(player->rotation(), before);
}

TEST_F(CheckpointSystemTest, HandOverTurnsTheBodyToTheCheckpoint) {
    begin();
    cp(0).RotationToCheckpoint = true;
    // No contact happens here, so the body to turn is set by hand; the hand-over takes it from
    // this field.
    cp(0).otherTrigger = &collider(player);
    const Quat turn = cp(0).game_object().rotation();
    cp(0).ActivateNextCheckPoint();
    EXPECT_EQ(player->rotation(), turn);
    // Both values are the same because the line is written after the turn, unlike the one logged
    // on triggering.
    EXPECT_EQ(logged("rotated" + quat_text(turn) + "   " + quat_text(turn)), 1u);
    EXPECT_TRUE(cp(1).game_object().active_self());
}

TEST_F(CheckpointSystemTest, LastCheckpointOfAChainStaysAndStillReports) {
    // Removing the later checkpoints before begin() leaves the first with nothing to hand over to.
    for (int i = 2; i > 0; --i) w().destroy(&cp(i).game_object());
    begin();
    CheckPointSystem& last = cp(0);
    last.checkPointType = CheckPoint::ObjectiveTask;
    last.objectiveTaskType = ObjectiveTaskType::None;
    last.ObjectiveName = "first";
    last.AutoAction = true;
    // Controls are hidden first so that the check at the end proves the action brought them back.
    hud->onhideControl();
    last.on_trigger_enter(collider(player));
    frames(1);
    EXPECT_TRUE(alive(0));
    EXPECT_TRUE(last.game_object().active_self());
    EXPECT_TRUE(last.game_object().compare_tag("CP"));
    // Reporting "first" counts one objective and moves the level manager on to "second", even
    // though no checkpoint follows.
    EXPECT_EQ(lm->ObjectiveCompleted, 1);
    EXPECT_EQ(lm->ObjectiveName, "second");
    EXPECT_TRUE(controls_shown());

    // It stays triggerable: a second report names an objective that is no longer current.
    last.TaskOK();
    EXPECT_EQ(lm->ObjectiveCompleted, 1);
}

TEST_F(CheckpointSystemTest, SetActiveAppliesTheChangesHandsOverAndShowsControls) {
    GameObject& lamp = w().create("Lamp");
    GameObject& door = w().create("Door");
    // The door starts off and the lamp on, so the list has to work in both directions.
    door.set_active(false);
    begin();
    hud->onhideControl();
    cp(0).checkPointType = CheckPoint::SetActive;
    cp(0).Objects = {{&lamp, false}, {&door, true}};
    // PerformAction is called directly, which skips the contact and the button and tests the
    // dispatch alone.
    cp(0).PerformAction();
    EXPECT_FALSE(lamp.active_self());
    EXPECT_TRUE(door.active_self());
    EXPECT_TRUE(cp(1).game_object().active_self());
    EXPECT_TRUE(controls_shown());

    // With no changes it hands over at once all the same.
    frames(1);
    hud->onhideControl();
    cp(1).checkPointType = CheckPoint::SetActive;
    cp(1).PerformAction();
    EXPECT_TRUE(cp(2).game_object().active_self());
    EXPECT_FALSE(alive(1));
    EXPECT_TRUE(controls_shown());
}

TEST_F(CheckpointSystemTest, KindOutsideTheTableOnlyHidesTheButton) {
    begin();
    // The cast makes a kind that the dispatch has no action for, so the press finds nothing to
    // perform.
    cp(0).checkPointType = static_cast<CheckPoint>(8);
    cp(0).on_trigger_enter(collider(player));
    EXPECT_TRUE(button->click());
    // Half a second of frames leaves room for a delayed hand-over to show up, if there were one.
    frames(30);
    EXPECT_FALSE(button->game_object().active_self());
    EXPECT_TRUE(alive(0));
    EXPECT_FALSE(cp(1).game_object().active_self());
    // Arming hid the controls, and with no action run nothing shows them again.
    EXPECT_TRUE(controls_hidden());
}

TEST_F(CheckpointSystemTest, FunctionOneLogsAndHidesControls) {
    begin();
    cp(0).function1();
    EXPECT_EQ(logged("it's my function"), 1u);
    EXPECT_TRUE(controls_hidden());
}

TEST_F(CheckpointSystemTest, MissingLevelManagerEndsStartBeforeTheTag) {
    // Start finds the level manager by its tag, so the tag has to be cleared before begin().
    w().find("Level")->set_tag("");
    begin();
    // Start sets the instance before it looks for the level manager, so the instance is set even
    // when the rest of start is skipped.
    EXPECT_EQ(CheckPointSystem::instance.try_get(), &cp(0));
    EXPECT_FALSE(cp(0).LM);
    EXPECT_FALSE(cp(0).game_object().compare_tag("CP"));
    EXPECT_EQ(logged_containing("CheckPointSystem"), 1u);
}

}  // namespace
}  // namespace lifesim
