// Scene objects, behaviour life cycle, frame order, destruction and missing references.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/ui.h"
#include "support/engine_fixture.h"

namespace lifesim {
namespace {

using test::trace;

// Checks the order in which the world runs behaviours, destroys objects, resolves references and
// recovers from broken ones. Probe writes each callback to a shared trace under its label, and
// tests compare that trace with the expected sequence. Careless uses a reference at one chosen
// entry point, which shows where an error stops. Frames last 1/60 s, so delays turn into frame
// counts, and destruction takes effect in the sweep at the end of a frame or in a direct call to
// sweep_destroyed().
struct Probe : Behaviour {
    std::string label = "probe";
    Ref<GameObject> other{"Probe.other"};
    void awake() override { trace().push_back(label + ".awake"); }
    void on_enable() override { trace().push_back(label + ".enable"); }
    void start() override { trace().push_back(label + ".start"); }
    void fixed_update() override { trace().push_back(label + ".fixed"); }
    void update() override { trace().push_back(label + ".update"); }
    void late_update() override { trace().push_back(label + ".late"); }
    void on_disable() override { trace().push_back(label + ".disable"); }
    void on_destroy() override { trace().push_back(label + ".destroy"); }
    void Ping() { trace().push_back(label + ".Ping"); }
    static void describe(ClassBuilder<Probe>& c) { c.field("label", &Probe::label).field("other", &Probe::other).op("Ping", &Probe::Ping); }
};

// Uses a reference in whichever entry point it is told to.
struct Careless : Behaviour {
    Ref<GameObject> target{"Careless.target"};
    std::string where;
    // Counts the uses that got past the reference. It stays 0 when the reference is missing,
    // because the failed access leaves the function before the increment.
    int reached = 0;
    void use(const char* point) {
        if (where == point) {
            target->set_name("touched");
            ++reached;
        }
    }
    void start() override { use("start"); }
    void update() override { use("update"); }
    void Op() { use("op"); }
    // Waits one frame first, so the failure happens when the scheduler resumes the sequence and
    // not inside start_sequence.
    Sequence Run() {
        co_await next_frame();
        use("sequence");
        ++reached;  // never reached when the reference is missing
    }
    static void describe(ClassBuilder<Careless>& c) { c.op("Op", &Careless::Op); }
};

class WorldTest : public test::EngineTest {
protected:
    // Registration gives both classes their names and fields, which error messages, delayed calls
    // by name and copying rely on.
    WorldTest() {
        Registry::get().add<Probe>("Probe", &Probe::describe);
        Registry::get().add<Careless>("Careless", &Careless::describe);
    }
    // Adds a labelled probe; its created/enabled steps run with the label already set.
    Probe& probe(GameObject& o, std::string label) {
        bool was_active = o.active_self();
        // Adding a component to an active object runs awake and enable inside add_component,
        // before the label could be set. Switching the object off first holds them back until
        // set_active below. An object that was already inactive stays so, and its probe wakes when
        // the test activates it.
        o.set_active(false);
        auto& p = o.add_component<Probe>();
        p.label = std::move(label);
        o.set_active(was_active);
        return p;
    }
};

TEST_F(WorldTest, LifeCycleRunsInOrderAndOnlyForActiveEnabledBehaviours) {
    GameObject& a = w().create("A");
    probe(a, "a");
    GameObject& hidden = w().create("Hidden");
    hidden.set_active(false);
    Probe& h = probe(hidden, "h");
    frames(1);
    // dt 1/60 < 0.02: no physics step in the first frame
    EXPECT_EQ(trace(), (std::vector<std::string>{"a.awake", "a.enable", "a.start", "a.update", "a.late"}));
    trace().clear();
    // Switched off before its object has ever been active, so that awake is seen separately from
    // enable and start.
    h.set_enabled(false);
    hidden.set_active(true);  // awake runs even while disabled, nothing else
    EXPECT_EQ(trace(), (std::vector<std::string>{"h.awake"}));
    trace().clear();
    h.set_enabled(true);
    frames(1);
    // After this frame 2/60 s have passed, more than 0.02, so one physics step runs. Each phase
    // visits all behaviours before the next phase begins, and the pending start comes before even
    // the physics step.
    EXPECT_EQ(trace(), (std::vector<std::string>{"h.enable", "h.start", "a.fixed", "h.fixed", "a.update", "h.update",
                                                 "a.late", "h.late"}));
}

TEST_F(WorldTest, FrameOrderIsDocumentedOrder) {
    std::vector<std::string> phases;
    e().phase_observer = [&](const char* p) { phases.push_back(p); };
    e().time().time_scale = 1;
    frames(2);  // 2/60 s: one physics step in the second frame
    std::vector<std::string> one = {"input", "update", "delayed", "sequences", "late", "render", "destroy", "scene"};
    std::vector<std::string> two = {"input", "fixed", "update", "delayed", "sequences", "late", "render", "destroy", "scene"};
    // The two frames are compared as one list of 8 and 9 phases; the second differs only by
    // "fixed" between input and update.
    one.insert(one.end(), two.begin(), two.end());
    EXPECT_EQ(phases, one);
}

TEST_F(WorldTest, BehaviourAddedDuringAPhaseStartsInTheNextPhase) {
    struct Spawner : Behaviour {
        void update() override {
            // Without this guard a new probe would be added every frame.
            if (spawned) return;
            spawned = true;
            // The object is active, so awake and enable run before the label is changed and appear
            // under the default "probe". Start runs later and already sees "late-comer".
            auto& p = game_object().add_component<Probe>();
            p.label = "late-comer";
        }
        bool spawned = false;
    };
    GameObject& o = w().create("O");
    o.add_component<Spawner>();
    frames(1);
    // Created in the update phase: its start waits for the late phase, its first update for the next frame.
    EXPECT_EQ(trace(), (std::vector<std::string>{"probe.awake", "probe.enable", "late-comer.start", "late-comer.late"}));
}

TEST_F(WorldTest, DeactivatingAParentDisablesTheSubtreeAndStopsItsSequences) {
    GameObject& parent = w().create("P");
    GameObject& child = w().create("C", &parent);
    Probe& p = probe(child, "c");
    int ticks = 0;
    struct Ticker {
        // Holds a reference to the caller's counter, so the counter must outlive the sequence.
        static Sequence run(int& n) {
            for (;;) {
                ++n;
                co_await next_frame();
            }
        }
    };
    frames(1);
    // Started between frames, which counts as the start of the next frame: it runs at once, then once
    // per frame from the frame after that one.
    p.start_sequence(Ticker::run(ticks));
    EXPECT_EQ(ticks, 1);
    frames(3);
    // The first of the three frames is the one already counted at the start, so only two more
    // ticks are added: 1 + 2 = 3.
    EXPECT_EQ(ticks, 3);
    parent.set_active(false);
    EXPECT_FALSE(child.active_in_hierarchy());
    // The child's own flag is untouched; only its state in the hierarchy follows the parent.
    EXPECT_TRUE(child.active_self());
    frames(3);
    EXPECT_EQ(ticks, 3);
    // The sequence is removed, not paused, so activating the parent again would find nothing to
    // resume.
    EXPECT_EQ(w().sequences().live_count(), 0u);
    EXPECT_NE(std::find(trace().begin(), trace().end(), "c.disable"), trace().end());
}

TEST_F(WorldTest, DestroyWaitsForTheEndOfTheFrameAndKeepsTheChainLayout) {
    // The chain hand-over: the first child activates the second and destroys itself; the second only
    // becomes the first child after the end-of-frame sweep.
    GameObject& chain = w().create("Chain");
    GameObject& first = w().create("CP1", &chain);
    GameObject& second = w().create("CP2", &chain);
    second.set_active(false);
    Probe& p = probe(first, "cp1");
    frames(1);
    // References notice destruction by themselves. Both the one to the object and the one to its
    // component turn false after the sweep.
    Ref<GameObject> first_ref(first);
    Ref<Probe> probe_ref(p);
    chain.child(1)->set_active(true);
    w().destroy(&first);
    w().destroy(&first);  // a second call changes nothing
    // Until the sweep the doomed child keeps its index, so code that reads child(0) in the same
    // frame still gets the old one.
    EXPECT_EQ(chain.child(0), &first);
    EXPECT_EQ(chain.child_count(), 2u);
    EXPECT_TRUE(first_ref);
    w().sweep_destroyed();
    EXPECT_FALSE(first_ref);
    EXPECT_FALSE(probe_ref);
    EXPECT_EQ(chain.child_count(), 1u);
    EXPECT_EQ(chain.child(0), &second);
    EXPECT_NE(std::find(trace().begin(), trace().end(), "cp1.destroy"), trace().end());
}

TEST_F(WorldTest, OfSeveralDelayedDestroysTheEarliestWins) {
    GameObject& a = w().create("Shortened");
    GameObject& b = w().create("Kept");
    Ref<GameObject> ra(a), rb(b);
    w().destroy(&a, 2.0f);
    w().destroy(&a, 0.5f);  // brings it forward
    w().destroy(&b, 0.5f);
    w().destroy(&b, 2.0f);  // changes nothing
    // 31 frames are about 0.52 s, enough for the 0.5 s requests and far short of 2 s. Either
    // object would survive if its later time had won.
    frames(31);
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rb);
}

TEST_F(WorldTest, DestroyWithDelayUsesScaledTime) {
    GameObject& o = w().create("Timed");
    Ref<GameObject> r(o);
    w().destroy(&o, 0.5f);
    // 29 frames are about 0.48 s, just short of the delay. The 100 frames at time scale 0 add
    // nothing, and the last two carry it past 0.5 s.
    frames(29);
    EXPECT_TRUE(r);
    e().time().time_scale = 0;
    frames(100);
    EXPECT_TRUE(r);
    e().time().time_scale = 1;
    frames(2);
    EXPECT_FALSE(r);
}

TEST_F(WorldTest, TagLookupSeesActiveObjectsOnly) {
    GameObject& a = w().create("A");
    a.set_tag("Player");
    GameObject& b = w().create("B");
    b.set_tag("Player");
    EXPECT_EQ(w().find_all_with_tag(find_tag("Player")).size(), 2u);
    a.set_active(false);
    // Both objects still carry the tag, but the inactive one is skipped.
    EXPECT_EQ(w().find_with_tag("Player").try_get(), &b);
    b.set_tag("Other");
    // Retagging takes effect at once. A tag nobody has used gives an empty reference in the same
    // way as one without active objects.
    EXPECT_FALSE(w().find_with_tag("Player"));
    EXPECT_FALSE(w().find_with_tag("NeverUsed"));
    a.set_active(true);
    EXPECT_EQ(w().find_with_tag("Player").try_get(), &a);
    w().destroy(&a);
    w().sweep_destroyed();
    EXPECT_FALSE(w().find_with_tag("Player"));
}

TEST_F(WorldTest, PathAndComponentLookups) {
    GameObject& root = w().create("Root");
    GameObject& mid = w().create("Mid", &root);
    GameObject& leaf = w().create("Leaf", &mid);
    Probe& p = probe(mid, "mid");
    EXPECT_EQ(w().find("Root/Mid/Leaf").try_get(), &leaf);
    // A path given to an object starts below that object, while a path given to the world starts
    // with the root's own name.
    EXPECT_EQ(root.find("Mid/Leaf").try_get(), &leaf);
    EXPECT_FALSE(w().find("Root/Nope"));
    EXPECT_EQ(root.child(0), &mid);
    // An index past the last child gives null, so callers can probe without checking the count.
    EXPECT_EQ(root.child(5), nullptr);
    EXPECT_EQ(leaf.get_component_in_parent<Probe>().try_get(), &p);
    EXPECT_EQ(root.get_component_in_children<Probe>().try_get(), &p);
    EXPECT_FALSE(leaf.get_component<Probe>());
    EXPECT_EQ(leaf.path(), "Root/Mid/Leaf");
}

TEST_F(WorldTest, TransformsComposeThroughParents) {
    GameObject& parent = w().create("P");
    parent.set_position({10, 0, 0});
    parent.set_euler_angles({0, 90, 0});
    GameObject& child = w().create("C", &parent);
    child.set_local_position({0, 0, 1});
    Vec3 p = child.position();
    // A yaw of 90 turns the child's local +z into world +x, so one unit ahead of a parent at x =
    // 10 is x = 11.
    EXPECT_NEAR(p.x, 11, 1e-5);
    EXPECT_NEAR(p.z, 0, 1e-5);
    // Setting a world position converts back through the parent. The origin is 10 units behind the
    // parent along its forward axis, hence a local z of -10.
    child.set_position({0, 0, 0});
    EXPECT_NEAR(child.local_position().x, 0, 1e-4);
    EXPECT_NEAR(child.local_position().z, -10, 1e-4);
}

TEST_F(WorldTest, InstantiateCopiesFieldsAndRemapsInnerReferences) {
    GameObject& original = w().create("Original");
    GameObject& inner = w().create("Inner", &original);
    GameObject& outside = w().create("Outside");
    Probe& p = probe(original, "orig");
    // This target lies inside the tree being copied, so the copy must point at its own inner
    // object. The other probe's target lies outside and must stay shared with the original.
    p.other = &inner;
    Probe& q = probe(inner, "inner");
    q.other = &outside;
    GameObject& copy = w().instantiate(original, {1, 2, 3}, Quat::identity());
    auto copied = copy.get_component<Probe>();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->label, "orig");
    EXPECT_EQ(copied->other.try_get(), copy.child(0));
    EXPECT_EQ(copy.child(0)->get_component<Probe>()->other.try_get(), &outside);
    EXPECT_EQ(copy.position(), (Vec3{1, 2, 3}));
}

// Every kind of entry point recovers from a missing reference: one error line naming the class,
// the field and the object, and the game goes on.
TEST_F(WorldTest, MissingReferenceEndsOnlyTheOperationThatUsedIt) {
    struct Case {
        const char* where;
        std::function<void(Careless&)> trigger;
        const char* entry;
    };
    // The start and update rows need no trigger because the engine calls those itself. The delayed
    // call is due after 0.1 s, about 6 frames, and the sequence after one, so all have failed
    // within the 10 frames that follow.
    std::vector<Case> cases = {
        {"start", [](Careless&) {}, "Careless.start"},
        {"update", [](Careless&) {}, "Careless.update"},
        {"op", [](Careless& c) { c.invoke("Op", 0.1f); }, "Careless.delayed call Op"},
        {"sequence", [](Careless& c) { c.start_sequence(c.Run()); }, "Careless.sequence"},
        {"op", [](Careless& c) {
             auto& b = c.game_object().add_component<Button>();
             b.onClick.add_listener(&c, [&c] { c.Op(); });
             b.click();
         }, "Careless.click listener"},
    };
    for (auto& tc : cases) {
        SCOPED_TRACE(tc.entry);
        // Each pass counts lines from an empty log, otherwise errors of earlier rows would be
        // added in.
        log::clear_capture();
        GameObject& holder = w().create("Holder");
        auto& c = holder.add_component<Careless>();
        // Set after add_component but still in time, since start waits for the next frame.
        c.where = tc.where;
        GameObject& gone = w().create("Gone");
        c.target = &gone;
        w().destroy(&gone);
        // Sweeps at once, so the reference was assigned and then lost before the first frame. This
        // is a different message from one that was never assigned.
        w().sweep_destroyed();
        Probe& bystander = probe(w().create("Bystander"), "bystander");
        frames(1);
        tc.trigger(c);
        // Together with the frame before the trigger, 11 updates run. The update row logs 11
        // errors, so a failing behaviour is not switched off but tried again each frame; the other
        // rows fail once.
        frames(10);
        EXPECT_EQ(c.reached, 0);
        EXPECT_EQ(logged_containing("MissingReferenceException: Careless.target refers to a destroyed object"),
                  tc.where == std::string("update") ? 10u + 1u : 1u);
        EXPECT_EQ(logged_containing(std::string("(in ") + tc.entry + " on \"Holder\")") > 0, true);
        EXPECT_TRUE(bystander.is_active_and_enabled());
        w().destroy(&holder);
        w().destroy(&bystander.game_object());
        // Lets the sweep remove both objects, so an old holder cannot log into the next row.
        frames(1);
    }
}

TEST_F(WorldTest, UnassignedReferenceSaysSo) {
    GameObject& holder = w().create("H");
    auto& c = holder.add_component<Careless>();
    c.where = "update";
    frames(1);
    // One frame gives one line, and the wording tells a forgotten assignment apart from a
    // destroyed target.
    EXPECT_EQ(logged("MissingReferenceException: Careless.target is not assigned (in Careless.update on \"H\")"), 1u);
}

TEST_F(WorldTest, PersistentObjectsSurviveClearingTheScene) {
    GameObject& keep = w().create("Ads");
    keep.set_persistent(true);
    Probe& p = probe(keep, "ads");
    w().create("Level");
    frames(1);
    w().clear_scene();
    // Only the object marked persistent is left, and the other root is gone as soon as clear_scene
    // returns, without waiting for a frame.
    EXPECT_EQ(w().roots().size(), 1u);
    EXPECT_EQ(w().roots()[0], &keep);
    trace().clear();
    frames(1);
    // Surviving means more than staying in the list: the behaviour still receives its updates.
    EXPECT_NE(std::find(trace().begin(), trace().end(), "ads.update"), trace().end());
    (void)p;
}

}  // namespace
}  // namespace lifesim
