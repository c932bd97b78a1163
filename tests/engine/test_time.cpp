// Time, sequences, delayed calls and the time scale.
#include <limits>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "support/engine_fixture.h"

namespace lifesim {
namespace {

struct Timeline : Behaviour {
    std::vector<std::pair<std::string, uint64_t>> events;  // what happened, in which frame
    SequenceHandle handle;
    int updates = 0, fixed_steps = 0;
    float last_delta = -1;

    void note(std::string what) { events.emplace_back(std::move(what), engine().time().frame); }
    void update() override {
        ++updates;
        last_delta = engine().time().delta;
    }
    void fixed_update() override { ++fixed_steps; }
    void Tick() { note("tick"); }
    void Boom() { note("boom"); }

    Sequence Waits() {
        note("begin");
        co_await seconds(0.5f);
        note("after 0.5");
        co_await next_frame();
        note("next frame");
    }
    static void describe(ClassBuilder<Timeline>& c) { c.op("Tick", &Timeline::Tick).op("Boom", &Timeline::Boom); }
};

class TimeTest : public test::EngineTest {
protected:
    TimeTest() { Registry::get().add<Timeline>("Timeline", &Timeline::describe); }
    Timeline& make(std::string name = "T") {
        auto& t = w().create(std::move(name)).add_component<Timeline>();
        frames(1);  // frame 0: created and started
        return t;
    }
    static std::vector<std::string> names(const Timeline& t) {
        std::vector<std::string> n;
        for (auto& [what, frame] : t.events) n.push_back(what);
        return n;
    }
};

TEST_F(TimeTest, SequenceRunsAtOnceThenWaitsScaledSeconds) {
    Timeline& t = make();
    t.handle = t.start_sequence(t.Waits());
    EXPECT_EQ(names(t), (std::vector<std::string>{"begin"}));
    EXPECT_TRUE(t.is_running(t.handle));
    frames(29);  // 29/60 s < 0.5 s
    EXPECT_EQ(t.events.size(), 1u);
    frames(1);  // the frame in which scaled time reaches 0.5 s
    ASSERT_EQ(t.events.size(), 2u);
    EXPECT_EQ(t.events[1].second, 30u);
    frames(1);
    ASSERT_EQ(t.events.size(), 3u);
    EXPECT_EQ(t.events[2].second, 31u);
    EXPECT_FALSE(t.is_running(t.handle));
}

TEST_F(TimeTest, TimeScaleZeroFreezesWaitsDelayedCallsAndPhysicsButNotFrameCalls) {
    Timeline& t = make();
    t.start_sequence(t.Waits());
    t.invoke("Tick", 0.25f);
    e().time().time_scale = 0;
    int updates = t.updates;
    frames(300);
    EXPECT_EQ(names(t), (std::vector<std::string>{"begin"}));
    EXPECT_EQ(t.fixed_steps, 0);
    EXPECT_EQ(t.updates, updates + 300);
    EXPECT_EQ(t.last_delta, 0.0f);
    e().time().time_scale = 1;
    frames(31);
    EXPECT_EQ(names(t), (std::vector<std::string>{"begin", "tick", "after 0.5", "next frame"}));
}

TEST_F(TimeTest, PhysicsStepsAreFixedAndCatchUpIsCapped) {
    Timeline& t = make();
    t.fixed_steps = 0;
    frames(60);  // one second: 50 steps of 0.02 s
    EXPECT_EQ(t.fixed_steps, 50);
    e().time().time_scale = 100;  // 1.67 s of scaled time per frame, far more than the cap
    t.fixed_steps = 0;
    frames(1);
    EXPECT_EQ(t.fixed_steps, e().time().max_catch_up_steps);
}

TEST_F(TimeTest, StopFromInsideTakesEffectAtTheNextWait) {
    Timeline& t = make();
    // The behaviour keeps the handle in a field; the sequence uses it after its first wait.
    t.handle = t.start_sequence([](Timeline& self) -> Sequence {
        co_await next_frame();
        self.note("begin");
        self.stop_sequence(self.handle);
        self.note("still runs to its next wait");
        co_await next_frame();
        self.note("never");
    }(t));
    frames(5);
    EXPECT_EQ(names(t), (std::vector<std::string>{"begin", "still runs to its next wait"}));
    EXPECT_EQ(w().sequences().live_count(), 0u);
}

TEST_F(TimeTest, SequenceLifetimeFollowsItsObject) {
    Timeline& t = make();
    // Disabling the behaviour does not stop it.
    t.start_sequence(t.Waits());
    t.set_enabled(false);
    frames(31);
    EXPECT_EQ(names(t).size(), 3u);
    t.set_enabled(true);
    // Destroying the object ends it at the end of the frame.
    t.events.clear();
    t.start_sequence(t.Waits());
    w().destroy(&t.game_object());
    frames(40);
    EXPECT_EQ(w().sequences().live_count(), 0u);
}

TEST_F(TimeTest, StartingOnAnInactiveObjectLogsAndDoesNothing) {
    Timeline& t = make();
    t.game_object().set_active(false);
    SequenceHandle h = t.start_sequence(t.Waits());
    EXPECT_TRUE(h.is_null());
    EXPECT_TRUE(t.events.empty());
    EXPECT_EQ(logged_containing("Coroutine couldn't be started because the game object \"T\" is inactive"), 1u);
}

TEST_F(TimeTest, DelayedCallsByNameRepeatSurviveDeactivationAndEndWithTheBehaviour) {
    Timeline& t = make();
    t.invoke_repeating("Tick", 0.1f, 0.5f);
    t.invoke("Boom", 0.3f);
    EXPECT_TRUE(t.is_invoking("Tick"));
    t.game_object().set_active(false);
    frames(60);  // ticks at 0.1, 0.6; boom at 0.3
    EXPECT_EQ(names(t), (std::vector<std::string>{"tick", "boom", "tick"}));
    t.cancel_invoke("Tick");
    EXPECT_FALSE(t.is_invoking("Tick"));
    t.invoke_repeating("Tick", 0, 0.1f);
    Ref<Timeline> ref(t);
    w().destroy(&t.game_object());
    frames(30);  // no crash, nothing runs for the destroyed behaviour
    EXPECT_FALSE(ref);

    Timeline& u = make("U");
    u.invoke("NoSuchOp", 0.1f);
    EXPECT_EQ(logged_containing("Trying to Invoke method: Timeline.NoSuchOp couldn't be called"), 1u);
    EXPECT_FALSE(u.is_invoking());
}

TEST_F(TimeTest, ManyWaitingSequencesResumeInDueOrder) {
    Timeline& t = make();
    std::vector<int> order;
    for (int i = 9; i >= 0; --i)
        t.start_sequence([](std::vector<int>& out, int n) -> Sequence {
            co_await seconds(0.1f * float(n + 1));
            out.push_back(n);
        }(order, i));
    frames(70);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// A wait of NaN seconds ends in the next frame like a wait of 0, and the timed waits begun after it
// still come due on time.
TEST_F(TimeTest, ANanWaitEndsNextFrameAndHoldsNoOtherWaitBack) {
    Timeline& t = make();
    std::vector<std::pair<int, uint64_t>> ended;  // which wait, in which frame
    auto wait = [](Engine& eng, std::vector<std::pair<int, uint64_t>>& out, int n, float s) -> Sequence {
        co_await seconds(s);
        out.emplace_back(n, eng.time().frame);
    };
    const uint64_t start = e().time().frame;
    t.start_sequence(wait(e(), ended, 0, std::numeric_limits<float>::quiet_NaN()));
    t.start_sequence(wait(e(), ended, 1, 0.1f));
    frames(30);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].first, 0);
    EXPECT_EQ(ended[0].second, start + 1);
    EXPECT_EQ(ended[1].first, 1);
    EXPECT_LE(ended[1].second, start + 10);
}

}  // namespace
}  // namespace lifesim
