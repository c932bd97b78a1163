// The yoga and gym routines, the reaction drill and the chore slider, stepped through real frames.
#include <gtest/gtest.h>

#include "engine/ui_widgets.h"

#include "activities/activity_fixture.h"
#include "activities/exercise_routines.h"

namespace lifesim {
namespace {

// Drives five activity components by calling their input handlers or clicking their buttons, then
// stepping frames of 1/60 s, the step that kFrame uses to predict drains and countdowns. Each
// fixture wires a small scene in its constructor, and begin() then starts the level and already
// runs one frame. Tests read what the components leave behind: bar fill, animator triggers, log
// lines, sounds and the number of reports to the level. The outcome arrives some time after a
// report, so tests run about two more seconds before asking won() or lost().
constexpr float kFrame = 1.0f / 60;

class ExerciseTest : public test::ActivityTest {
protected:
    Image& bar() {
        // Created on first use, so tests without a bar add none to the world; later calls return
        // the same Image that the component's Mask was given.
        if (!bar_) bar_ = &w().create("Bar").add_component<Image>();
        return *bar_;
    }
    Image* bar_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// joging
// ---------------------------------------------------------------------------------------------

class JogingTest : public ExerciseTest {
protected:
    JogingTest() {
        yoga = &w().create("Yoga").add_component<joging>();
        yoga->Mask = &bar();
        yoga->AM = audio;
        yoga->GM = &gm->game_object();
        for (const char* n : {"Me", "Y1", "Y2", "Y3"})
            people.push_back(&character(n, {"yoga", "yoga1", "Idle"}));
        yoga->myPlayer = &people[0]->game_object();
        yoga->y1 = &people[1]->game_object();
        yoga->y2 = &people[2]->game_object();
        yoga->y3 = &people[3]->game_object();
    }
    joging* yoga = nullptr;
    std::vector<Animator*> people;
};

TEST_F(JogingTest, UntouchedBarEmptiesInAbout23SecondsThenFailsEveryFrame) {
    begin();
    EXPECT_FALSE(controls_shown());
    // Counts from 1 because the frame inside begin() has already drained the bar once.
    int frame = 1;
    while (bar().fill_amount() > 0 && frame < 2000) {
        frames(1);
        ++frame;
    }
    // 0.3 / (1/6000 + 0.00005) = 1384.6 frames.
    EXPECT_NEAR(frame, 1385, 2);
    EXPECT_EQ(logged("level fail"), 1u);
    frames(10);
    // The log line repeats on each frame the bar stays empty (1 + 10 = 11), while the Lose sound
    // below is still at one play.
    EXPECT_EQ(logged("level fail"), 11u);
    EXPECT_EQ(plays("Lose"), 1u);
    EXPECT_TRUE(people[0]->get_trigger("Idle"));
    run_for(2.1);
    EXPECT_TRUE(lost());
}

TEST_F(JogingTest, TapsAlternateThePosesOnAllFourAndAFullBarWins) {
    begin();
    const float before = bar().fill_amount();
    yoga->btn();
    // A tap adds one hundredth of the frame time plus 0.01, here 0.000167 + 0.01 = 0.010167, at
    // once and without waiting for a frame.
    EXPECT_FLOAT_EQ(bar().fill_amount(), before + kFrame / 100 + 0.01f);
    for (Animator* p : people) EXPECT_TRUE(p->get_trigger("yoga")) << p->game_object().name();
    for (Animator* p : people) EXPECT_FALSE(p->get_trigger("yoga1"));
    // No frame runs between the two taps, so the change from "yoga" to "yoga1" comes from the
    // component's own toggle and not from time passing.
    yoga->btn();
    for (Animator* p : people) EXPECT_TRUE(p->get_trigger("yoga1"));
    EXPECT_TRUE(yoga->a);

    // Each pass gains two taps less one frame's drain, 0.020333 - 0.000217 = 0.020117, so it takes
    // about 32 passes. The cast matters at the edge: 0.95f is slightly below the double 0.95, so a
    // bar at exactly 0.95f does not count as full yet.
    while (static_cast<double>(bar().fill_amount()) < 0.95) {
        yoga->btn();
        yoga->btn();
        frames(1);
    }
    EXPECT_EQ(logged("level clear"), 1u);
    frames(3);
    // The frame that ended the loop logged once and the next three log again. The level gets a
    // report each time as well, but the Win sound plays only once.
    EXPECT_EQ(logged("level clear"), 4u);
    EXPECT_EQ(plays("Win"), 1u);
    EXPECT_EQ(reports(), 4);
    run_for(2.1);
    EXPECT_TRUE(won());
}

// A level that goes on after the yoga hears of the full bar instead of winning.
TEST_F(JogingTest, AFullBarWithWiringGoesOnInsteadOfWinning) {
    int heard = 0;
    yoga->onBarFull.add_listener(yoga, [&] { ++heard; });
    begin();
    // Two frames of drain take 0.99 only to about 0.9896, so the bar is still full in both and the
    // listener hears it twice.
    bar().set_fill_amount(0.99f);
    frames(2);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(reports(), 0);
    EXPECT_EQ(plays("Win"), 1u);
}

// ---------------------------------------------------------------------------------------------
// gyn
// ---------------------------------------------------------------------------------------------

class GynTest : public ExerciseTest {
protected:
    GynTest() {
        gym = &w().create("Gym").add_component<gyn>();
        me = &character("Me", {"gym1", "gym2", "gym3", "gym4", "gym5", "Idle"});
        gym->LM = lm;
        gym->GM = gm;
        gym->AM = audio;
        gym->Mask = &bar();
        gym->myplayer = &me->game_object();
        gym->timeText = &w().create("Time").add_component<Text>();
        gym->btn = &w().create("HoldButton");
        gym->btn1 = &w().create("WarmUp");
        // Starts hidden so that the warm-up test can tell that the exercises bring it up.
        gym->weighlong = &hidden("Weights", nullptr);
    }
    gyn* gym = nullptr;
    Animator* me = nullptr;
};

TEST_F(GynTest, WarmUpTapsFillTheBarWhichOnlyHidesTheWarmUpButtons) {
    begin();
    EXPECT_FALSE(controls_shown());
    // begin() runs one frame, so a bar that starts at 0.3 has lost exactly one frame's drain,
    // about 0.000217.
    EXPECT_FLOAT_EQ(bar().fill_amount(), 0.3f - (kFrame / 100 + 0.00005f));
    // Plain functions rather than member-function pointers: the sanitizer misreads those here.
    const struct {
        void (*op)(gyn&);
        const char* trigger;
    } taps[] = {{[](gyn& g) { g.gym1(); }, "gym1"},
                {[](gyn& g) { g.gym2(); }, "gym2"},
                {[](gyn& g) { g.gym3(); }, "gym3"},
                {[](gyn& g) { g.gym4(); }, "gym4"}};
    for (const auto& t : taps) {
        // Read again for each exercise, since the taps add up; no frame runs in the loop, so no
        // drain enters the sum.
        const float before = bar().fill_amount();
        t.op(*gym);
        EXPECT_FLOAT_EQ(bar().fill_amount(), before + kFrame / 100 + 0.01f) << t.trigger;
        EXPECT_TRUE(me->get_trigger(t.trigger)) << t.trigger;
    }
    EXPECT_TRUE(gym->weighlong->active_self());
    bar().set_fill_amount(0.96f);
    frames(1);
    EXPECT_FALSE(gym->btn1->active_self());
    EXPECT_TRUE(me->get_trigger("Idle"));
    // Longer than the 2.1 s after which other tests read their outcome, so a late report would
    // show up here too.
    run_for(3);
    EXPECT_EQ(reports(), 0);
}

TEST_F(GynTest, OnlyTheFirstThirdExerciseFades) {
    begin();
    ScreenFader& f = hud->fader.get();
    // The level's own uncovering may still be queued after begin(), so the requests are counted
    // relative to this number.
    const size_t before = f.pending();
    gym->gym3();
    gym->gym3();
    EXPECT_EQ(f.pending(), before + 1);
    run_for(1.02);
    // Requests run one after the other, so the cover still waits for the level's own uncovering.
    EXPECT_EQ(f.pending(), before + 2) << "a second later the uncovering follows";
    run_for(3);
    EXPECT_EQ(f.pending(), 0u);
    EXPECT_FLOAT_EQ(f.alpha(), 0);
}

TEST_F(GynTest, TheHoldCountsDownFromTheFirstPressAndWinsWhenItReachesZero) {
    begin();
    frames(5);
    EXPECT_EQ(gym->timeText->text, "") << "nothing is shown before the hold starts";
    gym->gym5();
    EXPECT_TRUE(me->get_trigger("gym5"));
    frames(1);
    EXPECT_EQ(gym->timeText->text, "10.00");
    frames(30);
    // The text shows the time as it was before the frame's own subtraction: the first frame shows
    // 10.00 and the 31st shows 10 - 30/60 = 9.50.
    EXPECT_EQ(gym->timeText->text, "9.50");
    // The countdown subtracts one frame at a time and wins in the frame after it reaches zero.
    float left = 10;
    int frames_to_win = 1;
    // Replays the countdown in float, one subtraction per frame already run, because rounding adds
    // up and the frame that reaches zero can differ from the exact 600th. The extra 1 in
    // frames_to_win is the frame that notices the zero and wins.
    for (int i = 0; i < 31; ++i) left -= kFrame;
    while (left > 0) {
        left -= kFrame;
        ++frames_to_win;
    }
    frames(frames_to_win - 1);
    EXPECT_EQ(logged("Time has run out!"), 0u);
    frames(1);
    EXPECT_EQ(logged("Time has run out!"), 1u);
    EXPECT_EQ(gym->timeRemaining, 0);
    EXPECT_TRUE(event_camera->active_self());
    gym->gym5fail();  // letting go after the win changes nothing
    frames(5);
    EXPECT_EQ(plays("Win"), 1u);
    EXPECT_EQ(plays("Lose"), 0u);
    // Unlike the full yoga bar, a finished hold reports once, however many frames follow.
    EXPECT_EQ(reports(), 1);
    run_for(2.1);
    EXPECT_TRUE(won());
}

TEST_F(GynTest, LettingGoEarlyLosesAndHidesTheHold) {
    begin();
    gym->gym5();
    run_for(4);
    gym->gym5fail();
    EXPECT_FALSE(gym->timeText->game_object().active_self());
    EXPECT_FALSE(gym->btn->active_self());
    EXPECT_EQ(plays("Lose"), 1u);
    // Taken after the release and compared exactly below: letting go must stop the countdown, not
    // merely lose the level.
    const float left = gym->timeRemaining;
    frames(10);
    EXPECT_EQ(gym->timeRemaining, left);
    run_for(2.1);
    EXPECT_TRUE(lost());
}

TEST_F(GynTest, AWonHoldWithWiringGoesOnInsteadOfWinning) {
    int heard = 0;
    gym->onHoldWon.add_listener(gym, [&] { ++heard; });
    // 0.05 s is about three frames, so the ten frames below cover the win and several more, in
    // which the listener must not be called again.
    gym->timeRemaining = 0.05f;
    begin();
    gym->gym5();
    frames(10);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(reports(), 0);
    EXPECT_EQ(plays("Win"), 1u);
}

// ---------------------------------------------------------------------------------------------
// btnjog
// ---------------------------------------------------------------------------------------------

TEST_F(ExerciseTest, HoldTimingAddsUpWhilePressedAndLettingGoFails) {
    auto& hold = w().create("Hold").add_component<btnjog>();
    Animator& me = character("Me", {"gym5"});
    hold.myplayer = &me.game_object();
    begin();
    hold.pointerDown();
    EXPECT_TRUE(me.get_trigger("gym5"));
    frames(30);
    // 30 frames of 1/60 s make 0.5 s; the tolerance absorbs the rounding of 30 float additions.
    EXPECT_NEAR(hold.timeMouseDown, 0.5f, 1e-4);
    hold.pointerUp();
    EXPECT_EQ(hold.timeMouseDown, 0);
    // `pressed` belongs to the class and not to one object, so a release has to clear it for
    // whatever reads it next.
    EXPECT_FALSE(btnjog::pressed);
    EXPECT_EQ(reports(), 1);
}

// ---------------------------------------------------------------------------------------------
// forcePT
// ---------------------------------------------------------------------------------------------

class DrillTest : public ExerciseTest {
protected:
    // Index i means the same exercise throughout: button i, its listener, its trigger name and the
    // "case" line in the log. The buttons start unpressable, so lit() returns -1 until the drill
    // lights one.
    DrillTest() {
        drill = &w().create("Drill").add_component<forcePT>();
        for (int i = 0; i < 2; ++i) {
            people.push_back(&character(i ? "Coach" : "Me", {"situps", "push", "circle", "Belly"}));
            drill->anim.push_back(people.back());
        }
        GameObject& panel = w().create("Buttons");
        for (int i = 0; i < 4; ++i) {
            Button& b = w().create("B" + std::to_string(i), &panel).add_component<Button>();
            b.interactable = false;
            drill->btns.push_back(&b);
        }
        drill->btnsss = &panel;
        drill->score = &w().create("Score").add_component<Text>();
        drill->GM = &gm->game_object();
        drill->controlss = &w().create("Controls");
        // The scene binds each exercise to one button.
        Event* clicks[4];
        for (int i = 0; i < 4; ++i) clicks[i] = &drill->btns[size_t(i)]->onClick;
        clicks[0]->add_listener(drill, [this] { drill->situpss(); });
        clicks[1]->add_listener(drill, [this] { drill->pushups(); });
        clicks[2]->add_listener(drill, [this] { drill->circless(); });
        clicks[3]->add_listener(drill, [this] { drill->bellys(); });
    }
    int lit() const {
        for (int i = 0; i < 4; ++i)
            if (drill->btns[size_t(i)]->interactable) return i;
        return -1;
    }
    // Runs until a button lights (at most one cycle) and returns it.
    int wait_for_light() {
        // 400 frames are about 6.7 s, a little more than one 6 s cycle, so a drill that never
        // lights a button ends the wait with -1 instead of hanging the test.
        for (int f = 0; f < 400 && lit() < 0; ++f) frames(1);
        return lit();
    }
    // Runs cycles until button k lights (the draw is random but seeded).
    void wait_for(int k) {
        for (int cycle = 0; cycle < 40 && lit() != k; ++cycle) {
            // 130 frames are about 2.2 s, longer than the 2 s a button stays lit; without this
            // wait the same light would be found again.
            if (lit() >= 0) frames(130);  // let this light go out
            wait_for_light();
        }
        // A failed ASSERT leaves only this helper, and the calling test carries on.
        ASSERT_EQ(lit(), k);
    }
    forcePT* drill = nullptr;
    std::vector<Animator*> people;
};

TEST_F(DrillTest, AButtonLightsFourSecondsIntoEachSixSecondCycle) {
    begin();
    EXPECT_FALSE(drill->controlss->active_self());
    // With the frame from begin() this stops one frame short of 4 s, so no button may be lit yet.
    run_for(4 - kFrame * 2);
    EXPECT_EQ(lit(), -1);
    run_for(0.1);
    const int first = lit();
    ASSERT_GE(first, 0);
    run_for(2);
    EXPECT_EQ(lit(), -1);
    // The line appears when the light goes out and not when it comes on, so counting these lines
    // counts finished cycles.
    EXPECT_EQ(logged("case" + std::to_string(first)), 1u);
    run_for(60);
    EXPECT_EQ(drill->scorevalue, 0);
    size_t cycles = 0;
    for (int k = 0; k < 4; ++k) cycles += logged("case" + std::to_string(k));
    // 66 s: a cycle is 6 s and the next starts a frame later, so the eleventh is not over yet.
    EXPECT_EQ(cycles, 10u) << "the cycles go on with no taps";
}

TEST_F(DrillTest, EachTapOnALitButtonIsWorthTenAndTenTapsWin) {
    begin();
    for (int tap = 1; tap <= 10; ++tap) {
        const int k = wait_for_light();
        ASSERT_GE(k, 0) << tap;
        // Triggers from earlier taps would otherwise stay set and let the check below pass for an
        // exercise drawn before.
        for (Animator* p : people) clear(*p, {"situps", "push", "circle", "Belly"});
        ASSERT_TRUE(drill->btns[size_t(k)]->click());
        const char* triggers[] = {"situps", "push", "circle", "Belly"};
        for (Animator* p : people) EXPECT_TRUE(p->get_trigger(triggers[k])) << tap;
        drill->btns[size_t(k)]->click();  // a second tap while points are owed adds nothing
        // The points come in the next frame with a button lit, at the latest in the next cycle.
        while (!drill->a) frames(1);
        EXPECT_EQ(drill->scorevalue, 10 * tap);
        EXPECT_EQ(drill->score->text, std::to_string(10 * tap));
        frames(1);
    }
    EXPECT_EQ(logged("Mission Clear"), 1u);
    EXPECT_FALSE(drill->btnsss->active_self());
    // Two clicks are made per round, yet the line appears once per paid tap, and with the same
    // text whichever button was lit.
    EXPECT_EQ(logged("Button 1 pressed 1 time"), 10u);
    run_for(2.1);
    EXPECT_TRUE(won());
}

// Bound in the scene, the exercise adds clickk during the click: it runs from the next click on, so
// the first tap on a button leaves it lit and is paid in the next frame.
TEST_F(DrillTest, TheFirstSceneBoundTapKeepsTheButtonLitAndIsPaidNextFrame) {
    Button& b = drill->btns[2].get();
    // Removes the fixture's listener, which would run circless a second time on each click next to
    // the call bound by name.
    b.onClick.remove_all_listeners();
    b.onClick.calls.push_back({&drill->game_object(), "forcePT", "circless", {}});
    begin();
    wait_for(2);
    ASSERT_TRUE(b.click());
    EXPECT_TRUE(b.interactable);
    frames(1);
    EXPECT_EQ(drill->scorevalue, 10);
    // Button 2 is still lit after the first tap, and wait_for(2) would return at once with the old
    // light.
    run_for(2.1);
    wait_for(2);
    ASSERT_TRUE(b.click());
    EXPECT_FALSE(b.interactable) << "from the second tap on the listener makes every button unpressable";
}

// A scene that gives the drill fewer than four buttons gets a logged missing reference, not a crash.
TEST_F(ExerciseTest, ADrillWithTooFewButtonsLogsTheMissingOne) {
    auto& drill = w().create("Drill").add_component<forcePT>();
    drill.controlss = &w().create("Controls");
    drill.score = &w().create("Score").add_component<Text>();
    drill.GM = &gm->game_object();
    for (int i = 0; i < 2; ++i) {
        Button& b = w().create("B" + std::to_string(i)).add_component<Button>();
        b.interactable = false;
        drill.btns.push_back(&b);
    }
    // `a` is false while points are owed, so the drill goes through its buttons in the next frames
    // and meets the missing ones.
    drill.a = false;
    begin();
    frames(2);
    EXPECT_GE(logged_containing("forcePT.btns"), 1u);
    EXPECT_EQ(drill.scorevalue, 0);
}

// ---------------------------------------------------------------------------------------------
// levelthingsworking
// ---------------------------------------------------------------------------------------------

TEST_F(ExerciseTest, TheChoreIsDoneOnTheTwentiethTap) {
    auto& chore = w().create("Chore").add_component<levelthingsworking>();
    GameObject& ui = w().create("ChoreUi");
    chore.playtask = &w().create("Task", &ui).add_component<Button>();
    chore.slide = &w().create("Slider", &ui).add_component<Slider>();
    chore.slide->maxValue = 1;
    chore.workinganim = &w().create("Working");
    begin();
    // No frames run between the taps, so progress comes from the calls alone; nineteen steps of
    // about 0.05 leave the slider near 0.95.
    for (int i = 1; i <= 19; ++i) chore.starttask();
    EXPECT_LT(chore.slide->value(), 1);
    EXPECT_GT(chore.slide->value(), 0.9f);
    EXPECT_FALSE(controls_shown());
    EXPECT_TRUE(chore.playtask->game_object().active_self());
    chore.starttask();
    EXPECT_GE(chore.currentValue, 1);
    EXPECT_TRUE(controls_shown());
    EXPECT_FALSE(chore.playtask->game_object().active_self());
    EXPECT_FALSE(chore.slide->game_object().active_self());
    EXPECT_FALSE(chore.workinganim->active_self());
    // Adding the steps in float overshoots to 1.0000001. currentValue keeps that sum, which is why
    // it is checked with GE, while the slider clamps to its maxValue of 1.
    EXPECT_EQ(logged("1.0000001"), 1u);
    EXPECT_EQ(logged("1"), 1u) << "the slider keeps to its maximum";
}

}  // namespace
}  // namespace lifesim
