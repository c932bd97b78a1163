// Animator: parameters, transitions, triggers, cross-fades and the frame step, on the door
// controller of tests/data/scenes/anim_controller.json.
#include <functional>

#include <gtest/gtest.h>

#include "engine/animator.h"

#include "support/engine_fixture.h"

namespace lifesim {
namespace {

class AnimatorTest : public test::EngineTest {
protected:
    AnimatorTest() { register_animator_classes(); }
    Animator& door() {
        if (!e().scenes().load_now("anim_controller")) ADD_FAILURE() << "anim_controller did not load";
        auto a = w().find("Door")->get_component<Animator>();
        return *a;
    }
};

TEST_F(AnimatorTest, SceneControllerStartsInDefaultStatesWithDefaultParameters) {
    Animator& a = door();
    EXPECT_EQ(a.layer_count(), 2u);
    EXPECT_EQ(a.current_state(0), "Closed");
    EXPECT_EQ(a.current_state(1), "Idle");  // no default named: the first state
    EXPECT_FLOAT_EQ(a.get_float("Speed"), 0.25f);
    EXPECT_EQ(a.get_integer("Count"), 1);
    EXPECT_FALSE(a.get_bool("Open"));
    EXPECT_EQ(logged_containing("Animator on"), 0u);  // the controller compiles without complaints
}

TEST_F(AnimatorTest, TriggerFiresOneTransitionAndIsConsumed) {
    Animator& a = door();
    frames(1);
    // Closed -> Shake and Shake -> Open both test Knock: one SetTrigger moves one step only.
    a.set_trigger("Knock");
    EXPECT_TRUE(a.get_trigger("Knock"));
    frames(1);
    EXPECT_EQ(a.current_state(), "Shake");
    EXPECT_FALSE(a.get_trigger("Knock"));
    frames(30);
    EXPECT_EQ(a.current_state(), "Shake");
    a.set_trigger("Knock");
    frames(1);
    EXPECT_EQ(a.current_state(), "Open");
}

TEST_F(AnimatorTest, UnconsumedTriggerStaysSetUntilATransitionUsesItOrItIsReset) {
    Animator& a = door();
    a.set_trigger("Slam");  // only Open -> Closed tests Slam
    frames(20);
    EXPECT_EQ(a.current_state(), "Closed");
    EXPECT_TRUE(a.get_trigger("Slam"));
    a.set_bool("Open", true);  // keeps Open -> Closed (Open is false) from firing first
    a.play("Open");
    frames(1);
    EXPECT_EQ(a.current_state(), "Closed");
    EXPECT_FALSE(a.get_trigger("Slam"));

    a.set_trigger("Slam");
    a.reset_trigger("Slam");
    EXPECT_FALSE(a.get_trigger("Slam"));
}

TEST_F(AnimatorTest, ConditionsOnBoolIntAndFloat) {
    struct Case {
        const char* what;
        std::function<void(Animator&)> set;
        const char* expected;
    };
    const Case cases[] = {
        {"bool if", [](Animator& a) { a.set_bool("Open", true); }, "Opening"},
        {"float greater and int equals",
         [](Animator& a) {
             a.set_float("Speed", 0.75f);
             a.set_integer("Count", 2);
         },
         "Walk"},
        {"float not greater",
         [](Animator& a) {
             a.set_float("Speed", 0.5f);
             a.set_integer("Count", 2);
         },
         "Closed"},
        {"int not equal",
         [](Animator& a) {
             a.set_float("Speed", 0.75f);
             a.set_integer("Count", 3);
         },
         "Closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Animator& a = door();
        c.set(a);
        frames(1);
        EXPECT_EQ(a.current_state(), std::string(c.expected));
    }
    // Float less.
    Animator& a = door();
    a.set_float("Speed", 1);
    a.set_integer("Count", 2);
    frames(1);
    ASSERT_EQ(a.current_state(), "Walk");
    a.set_float("Speed", 0.05f);
    frames(1);
    EXPECT_EQ(a.current_state(), "Closed");
    // Bool ifNot: Open -> Closed while Open is false, over its 0.2 s cross-fade.
    a.play("Open");
    frames(1);
    EXPECT_EQ(a.next_state(), "Closed");
    frames(12);
    EXPECT_EQ(a.current_state(), "Closed");
    EXPECT_FALSE(a.is_in_transition());
}

TEST_F(AnimatorTest, ExitTimeWaitsForTheStateToReachIt) {
    Animator& a = door();
    a.set_bool("Open", true);
    frames(1);
    ASSERT_EQ(a.current_state(), "Opening");  // 0.5 s, not looping
    frames(24);                               // 0.4 s
    EXPECT_EQ(a.current_state(), "Opening");
    EXPECT_NEAR(a.normalized_time(), 0.8f, 1e-3);
    frames(7);
    EXPECT_EQ(a.current_state(), "Open");

    // On a looping state an exit time below 1 is a point in every cycle: a condition that becomes
    // true after that point waits for the next cycle's.
    const int upper = a.layer_index("Upper");
    ASSERT_EQ(a.current_state(upper), "Idle");  // 1 s loop, now at 0.53: just past this cycle's 0.5
    a.set_bool("Greet", true);
    frames(25);  // 0.95
    EXPECT_EQ(a.current_state(upper), "Idle");
    frames(10);  // 1.12: past 1, where a non-looping state would already have left
    EXPECT_EQ(a.current_state(upper), "Idle");
    frames(25);  // 1.53
    EXPECT_EQ(a.current_state(upper), "Wave");
}

TEST_F(AnimatorTest, CrossFadeProgressesOverItsDurationThenLandsInTheTarget) {
    Animator& a = door();
    frames(1);
    a.cross_fade("Open", 0.5f);
    EXPECT_TRUE(a.is_in_transition());
    EXPECT_EQ(a.current_state(), "Closed");
    EXPECT_EQ(a.next_state(), "Open");
    EXPECT_FLOAT_EQ(a.transition_progress(), 0);
    frames(15);
    EXPECT_NEAR(a.transition_progress(), 0.5f, 1e-4);
    EXPECT_EQ(a.current_state(), "Closed");
    a.cross_fade("Open", 0.5f);  // already heading there: ignored, progress kept
    EXPECT_NEAR(a.transition_progress(), 0.5f, 1e-4);
    frames(14);
    EXPECT_TRUE(a.is_in_transition());
    frames(1);
    EXPECT_FALSE(a.is_in_transition());
    EXPECT_EQ(a.current_state(), "Open");
    EXPECT_EQ(a.next_state(), "");
    // The target played during the fade: it lands with the time it already had.
    EXPECT_NEAR(a.state_time(), 0.5f, 1e-4);
}

TEST_F(AnimatorTest, PlaySwitchesAtOnceAndCancelsAFade) {
    Animator& a = door();
    frames(10);
    a.cross_fade("Open", 1);
    frames(5);
    a.play("Shake");
    EXPECT_EQ(a.current_state(), "Shake");
    EXPECT_FALSE(a.is_in_transition());
    EXPECT_FLOAT_EQ(a.normalized_time(), 0);
    frames(6);
    a.play("Shake");  // already there: keeps its time
    EXPECT_NEAR(a.state_time(), 0.1f, 1e-4);
    a.play("Shake", 0, 0.5f);  // an explicit start time restarts there
    EXPECT_NEAR(a.state_time(), 0.15f, 1e-4);
    a.play("Upper.Wave");
    EXPECT_EQ(a.current_state(1), "Wave");
    EXPECT_EQ(a.current_state(0), "Shake");
}

TEST_F(AnimatorTest, MissingNamesWarnOnceAndChangeNothing) {
    Animator& a = door();
    for (int i = 0; i < 3; ++i) {
        a.set_bool("Nope", true);
        a.set_float("Open", 2);  // exists, but is a bool
        a.play("Flying");
        a.cross_fade("Shake", 0.2f, 7);
        EXPECT_EQ(a.current_state(4), "");
    }
    EXPECT_EQ(logged("Animator on \"Door\": SetBool: parameter \"Nope\" does not exist"), 1u);
    EXPECT_EQ(logged("Animator on \"Door\": SetFloat: parameter \"Open\" is a bool, not a float"), 1u);
    EXPECT_EQ(logged("Animator on \"Door\": Play: state \"Flying\" does not exist"), 1u);
    EXPECT_EQ(logged("Animator on \"Door\": CrossFade: layer 7 does not exist"), 1u);
    EXPECT_EQ(logged("Animator on \"Door\": layer 4 does not exist"), 1u);
    EXPECT_FALSE(a.get_bool("Open"));
    EXPECT_EQ(a.current_state(), "Closed");
    frames(1);
}

TEST_F(AnimatorTest, BrokenControllerWarnsAndIgnoresWhatItCannotUse) {
    GameObject& o = w().create("Broken");
    o.set_active(false);
    Animator& a = o.add_component<Animator>();
    AnimatorLayer l;
    l.name = "Base";
    l.states = {{"A", 1, true, 1, {}}, {"B", 1, true, 1, {}}};
    l.transitions.push_back({"A", "Nowhere", {}, true, 1, 0, false});
    l.transitions.push_back({"A", "B", {{"Ghost", AnimatorConditionMode::If, 0}}, false, 1, 0, false});
    l.transitions.push_back({"A", "B", {}, false, 1, 0, false});
    a.controller.layers.push_back(l);
    o.set_active(true);
    frames(120);
    EXPECT_EQ(a.current_state(), "A");
    EXPECT_EQ(
        logged_containing("transition A -> Nowhere in layer \"Base\" names a state that does not exist"), 1u);
    EXPECT_EQ(logged_containing("parameter \"Ghost\" does not exist (never holds)"), 1u);
    EXPECT_EQ(logged_containing("has neither conditions nor an exit time"), 1u);
}

TEST_F(AnimatorTest, DisabledAnimatorDoesNotAdvanceAndRestartsFromDefaultsWhenLiveAgain) {
    Animator& a = door();
    frames(6);
    const float t = a.state_time();
    EXPECT_NEAR(t, 0.1f, 1e-4);
    a.set_enabled(false);
    a.set_bool("Open", true);
    frames(30);
    EXPECT_FLOAT_EQ(a.state_time(), t);
    EXPECT_EQ(a.current_state(), "Closed");  // the condition holds, but nothing is evaluated

    a.set_enabled(true);
    EXPECT_FALSE(a.get_bool("Open"));
    EXPECT_FLOAT_EQ(a.state_time(), 0);

    a.keepStateOnDisable = true;
    a.set_bool("Open", true);
    a.game_object().set_active(false);
    a.game_object().set_active(true);
    EXPECT_TRUE(a.get_bool("Open"));
}

TEST_F(AnimatorTest, AdvancesByScaledDeltaTimesSpeeds) {
    Animator& a = door();
    a.speed = 2;
    e().time().time_scale = 0.5f;
    frames(60);
    EXPECT_NEAR(a.state_time(), 1.0f, 1e-3);
    e().time().time_scale = 0;
    frames(10);
    EXPECT_NEAR(a.state_time(), 1.0f, 1e-3);
}

TEST_F(AnimatorTest, SceneOperationsTakeOneArgument) {
    Animator& a = door();
    const ClassInfo* cls = Registry::get().find("Animator");
    ASSERT_NE(cls, nullptr);
    OpArg arg;
    arg.kind = OpArg::Kind::text;
    arg.s = "Knock";
    cls->find_op("SetTrigger")->call(a, arg);
    EXPECT_TRUE(a.get_trigger("Knock"));
    arg.s = "Open";
    cls->find_op("CrossFade")->call(a, arg);
    EXPECT_EQ(a.next_state(), "Open");
    cls->find_op("Play")->call(a, arg);
    EXPECT_EQ(a.current_state(), "Open");
}

}  // namespace
}  // namespace lifesim

namespace lifesim {
namespace {

// A state shows on the model: its pose moves and turns a part from its rest pose, a cross-fade blends
// two poses, a swing follows the state's cycle, and a state without a pose leaves the part at rest.
TEST_F(AnimatorTest, StatesPoseTheirPartsAndCrossFadesBlendThem) {
    GameObject& body = w().create("Body");
    GameObject& arm = w().create("Arm", &body);
    arm.set_local_position({1, 2, 0});
    body.set_active(false);  // the controller is compiled when the animator wakes
    Animator& a = body.add_component<Animator>();
    AnimatorLayer l;
    l.name = "Base";
    AnimatorState idle{"Idle", 1, true, 1, {}};
    AnimatorState raise{"Raise", 1, true, 1, {{"Arm", {0, 1, 0}, {0, 0, 90}, 0}}};
    AnimatorState wave{"Wave", 1, true, 1, {{"Arm", {}, {}, 30}}};
    l.states = {idle, raise, wave};
    a.controller.layers.push_back(l);
    body.set_active(true);
    frames(1);
    EXPECT_EQ(arm.local_position(), (Vec3{1, 2, 0}));

    a.play("Raise");
    frames(1);
    EXPECT_NEAR(arm.local_position().y, 3, 1e-5);
    EXPECT_NEAR(arm.local_euler_angles().z, 90, 1e-3);

    a.cross_fade("Idle", 1);
    frames(30);  // half way back
    EXPECT_NEAR(arm.local_position().y, 2.5f, 0.02f);

    a.play("Wave");
    frames(15);  // a quarter of the cycle: the full swing
    EXPECT_NEAR(arm.local_euler_angles().x, 30, 0.5f);
    EXPECT_NEAR(arm.local_position().y, 2, 1e-5);

    a.play("Idle");
    frames(1);
    EXPECT_EQ(arm.local_position(), (Vec3{1, 2, 0}));
    EXPECT_NEAR(arm.local_euler_angles().x, 0, 1e-3);
}

}  // namespace
}  // namespace lifesim
