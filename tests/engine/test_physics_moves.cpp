// Transform change tracking, static colliders that follow moves of their objects and ancestors,
// ray casts between steps, and the simulation's passes limited to what can move.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/physics.h"
#include "support/engine_fixture.h"

namespace lifesim {
namespace {

class PhysicsMovesTest : public test::EngineTest {
protected:
    PhysicsMovesTest() { register_physics_classes(); }

    // Runs frames until `n` more physics steps have run.
    void steps(int n) {
        int done = 0;
        e().phase_observer = [&](const char* p) { done += std::string_view(p) == "fixed"; };
        while (done < n) e().run_frame();
        e().phase_observer = nullptr;
    }
    GameObject& box(std::string name, Vec3 pos, Vec3 size, GameObject* parent = nullptr, bool trigger = false) {
        GameObject& o = w().create(std::move(name), parent);
        o.set_position(pos);
        auto& c = o.add_component<BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        return o;
    }
    // What a ray straight down from 10 m above (x, z) hits first, or "" for nothing.
    std::string hit_below(float x, float z, float* top = nullptr, const GameObject* ignore = nullptr) {
        RaycastHit hit;
        if (!raycast({x, 10, z}, {0, -1, 0}, 20, hit, false, ignore)) return "";
        if (top) *top = hit.point.y;
        return hit.collider->game_object().name();
    }
};

std::vector<std::string> drain_names(World& w) {
    std::vector<std::string> out;
    w.drain_moved([&](GameObject& o) { out.push_back(o.name()); });
    return out;
}

TEST_F(PhysicsMovesTest, WatchedObjectsReportEachMoveOnceUntilDrained) {
    GameObject& top = w().create("Top");
    GameObject& mid = w().create("Mid", &top);
    GameObject& leaf = w().create("Leaf", &mid);
    GameObject& other = w().create("Other");
    GameObject& loose = w().create("Loose");
    loose.set_position({1, 0, 0});
    leaf.watch_transform();
    EXPECT_TRUE(top.transform_watched() && mid.transform_watched());
    EXPECT_FALSE(other.transform_watched());

    leaf.set_position({1, 2, 3});
    leaf.rotate({0, 90, 0});
    top.set_local_scale({2, 2, 2});
    other.set_position({5, 0, 0});  // not watched: not listed
    EXPECT_EQ(drain_names(w()), (std::vector<std::string>{"Leaf", "Top"}));
    EXPECT_TRUE(drain_names(w()).empty());

    // A reparented watched object makes its new ancestors watched and counts as moved.
    leaf.set_parent(&other, false);
    EXPECT_TRUE(other.transform_watched());
    other.set_local_euler_angles({0, 10, 0});
    EXPECT_EQ(drain_names(w()), (std::vector<std::string>{"Leaf", "Other"}));

    // Destroyed objects drop out of the list.
    other.set_position({0, 0, 0});
    w().destroy(&other);
    w().sweep_destroyed();
    EXPECT_TRUE(drain_names(w()).empty());
}

TEST_F(PhysicsMovesTest, StaticCollidersFollowMovesOfTheirObjectsAndAncestors) {
    GameObject& top = w().create("Top");
    GameObject& mid = w().create("Mid", &top);
    GameObject& wall = box("Wall", {2, 0, 0}, {1, 1, 1}, &mid);
    GameObject& other = w().create("Other");
    other.set_position({0, 0, 40});
    steps(1);
    ASSERT_EQ(hit_below(2, 0), "Wall");

    struct Case {
        const char* what;
        std::function<void()> move;
        Vec3 center;  // where the wall is afterwards
        float half_height;
    };
    const Case cases[] = {
        {"own position", [&] { wall.set_local_position({3, 0, 0}); }, {3, 0, 0}, 0.5f},
        {"grandparent moved", [&] { top.set_position({0, 0, 10}); }, {3, 0, 10}, 0.5f},
        {"parent turned", [&] { mid.set_local_euler_angles({0, 90, 0}); }, {0, 0, 7}, 0.5f},
        {"parent scaled", [&] { mid.set_local_scale({2, 2, 2}); }, {0, 0, 4}, 1.0f},
        {"moved under a new parent", [&] { wall.set_parent(&other, false); }, {3, 0, 40}, 0.5f},
        {"new parent moved", [&] { other.set_position({0, 0, 50}); }, {3, 0, 50}, 0.5f},
    };
    Vec3 before{2, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.move();
        steps(1);
        float y = 0;
        EXPECT_EQ(hit_below(c.center.x, c.center.z, &y), "Wall");
        EXPECT_NEAR(y, c.center.y + c.half_height, 1e-3f);
        EXPECT_EQ(hit_below(before.x, before.z), "");
        before = c.center;
    }
}

TEST_F(PhysicsMovesTest, AColliderThatStopsBeingStaticAndBecomesStaticAgainIsFollowed) {
    GameObject& cart = w().create("Cart");
    box("Crate", {0, 0, 0}, {1, 1, 1}, &cart);
    steps(1);
    // With a kinematic body above it the crate is part of the body; the cart moves every step and
    // its subtree stops being watched once no static collider is left in it.
    auto& body = cart.add_component<Rigidbody>();
    body.isKinematic = true;
    steps(1);
    cart.set_position({4, 0, 0});
    steps(2);
    EXPECT_EQ(hit_below(4, 0), "Crate");
    EXPECT_FALSE(cart.transform_watched());
    // Without the body the crate is static again and follows the cart's moves.
    body.set_enabled(false);
    steps(1);
    cart.set_position({8, 0, 0});
    steps(1);
    EXPECT_EQ(hit_below(8, 0), "Crate");
    EXPECT_EQ(hit_below(4, 0), "");
}

TEST_F(PhysicsMovesTest, RaysBetweenStepsSeeCollidersThatJoinedOrLeftABody) {
    GameObject& cart = w().create("Cart");
    auto& body = cart.add_component<Rigidbody>();
    body.isKinematic = true;
    GameObject& front = box("Front", {0, 0, 2}, {1, 1, 1}, &cart);
    box("Back", {0, 0, -2}, {1, 1, 1}, &cart);
    GameObject& under = box("Under", {0, -3, -2}, {1, 1, 1});
    steps(2);
    ASSERT_EQ(hit_below(0, -2), "Back");
    // Skipping the body's object skips its parts on child objects; skipping a part skips that part.
    EXPECT_EQ(hit_below(0, -2, nullptr, &cart), "Under");
    EXPECT_EQ(hit_below(0, 2, nullptr, &front), "");
    EXPECT_EQ(hit_below(0, -2, nullptr, &under), "Back");
    // Within one frame: a part leaves the body, which is rebuilt before the next ray, and a new
    // static collider joins.
    front.set_active(false);
    EXPECT_EQ(hit_below(0, -2), "Back");
    EXPECT_EQ(hit_below(0, 2), "");
    box("Post", {5, 0, 0}, {1, 1, 1});
    EXPECT_EQ(hit_below(5, 0), "Post");
}

// Balls piling up on each other among static blocks and zones, a kinematic pusher, static colliders
// switched off and on and moved, a body rebuilt: every ball's pose and velocity at every step.
std::vector<float> pile_up(bool lean) {
    EngineConfig cfg;
    cfg.prefs_file = "memory";
    cfg.nav_cache_dir = "off";
    Engine engine(cfg);
    engine.physics().set_lean_passes(lean);
    World& w = engine.world();
    auto block = [&](const char* name, Vec3 pos, Vec3 size, bool trigger) -> GameObject& {
        GameObject& o = w.create(name);
        o.set_position(pos);
        auto& c = o.add_component<BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        return o;
    };
    block("Ground", {0, -0.5f, 0}, {40, 1, 40}, false);
    std::vector<GameObject*> statics;
    for (int i = 0; i < 6; ++i)
        statics.push_back(&block("Block", {float(i % 3) * 1.5f - 1.5f, 0.25f, float(i / 3) * 1.5f - 0.75f}, {0.6f, 0.5f, 0.6f},
                                 i % 2 == 1));
    std::vector<Rigidbody*> balls;
    for (int i = 0; i < 8; ++i) {
        GameObject& o = w.create("Ball");
        o.set_position({float(i % 3) * 0.45f - 0.45f, 1.0f + 0.9f * float(i), float(i % 2) * 0.3f});
        o.add_component<SphereCollider>().radius = 0.4f;
        balls.push_back(&o.add_component<Rigidbody>());
        if (i == 2) {
            GameObject& halo = w.create("Halo", &o);
            auto& t = halo.add_component<SphereCollider>();
            t.radius = 0.8f;
            t.isTrigger = true;
        }
        statics.push_back(&block("Late", {float(i) * 0.7f - 2.5f, 0.1f, 2.0f}, {0.5f, 0.2f, 0.5f}, i % 3 == 0));
    }
    GameObject& pusher = w.create("Pusher");
    pusher.set_position({-4, 0.5f, 0});
    pusher.add_component<BoxCollider>().size = {0.5f, 1, 3};
    pusher.add_component<Rigidbody>().isKinematic = true;

    std::vector<float> out;
    for (int step = 0; step < 150; ++step) {
        pusher.set_position({-4 + 0.03f * float(step), 0.5f, 0});
        if (step == 30) statics[0]->set_active(false);
        if (step == 40) statics[3]->set_active(false);
        if (step == 50) statics[0]->set_active(true);
        if (step == 60) statics[8]->set_position({0, 0.1f, 1.2f});
        if (step == 70) balls[5]->mass = 3;
        if (step == 80) statics[3]->set_active(true);
        engine.physics().step(w, 0.02f);
        for (Rigidbody* b : balls) {
            const GameObject& o = b->game_object();
            for (float f : {o.position().x, o.position().y, o.position().z, o.rotation().x, o.rotation().w,
                            b->velocity().x, b->velocity().y, b->angular_velocity().z})
                out.push_back(f);
        }
        out.push_back(float(engine.physics().contact_pair_count()));
    }
    return out;
}

TEST_F(PhysicsMovesTest, PassesOverMovingObjectsOnlySimulateExactlyLikePassesOverAll) {
    const std::vector<float> lean = pile_up(true), full = pile_up(false);
    ASSERT_EQ(lean.size(), full.size());
    size_t differing = 0;
    for (size_t i = 0; i < lean.size(); ++i) differing += lean[i] != full[i];
    EXPECT_EQ(differing, 0u);
    // The pile really interacts: contacts at the end, balls stacked above the ground.
    EXPECT_GT(full.back(), 8);
}

}  // namespace
}  // namespace lifesim
