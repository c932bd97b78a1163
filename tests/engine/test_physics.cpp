// Colliders, rigid bodies, contact events, drag, ray casts and the static geometry accessor.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "engine/controls.h"
#include "engine/physics.h"
#include "engine/traffic.h"
#include "support/engine_fixture.h"

namespace lifesim {
namespace {

using test::trace;

// Records every contact it receives as "<label>.<kind>:<other object>".
struct ContactProbe : Behaviour {
    std::string label = "probe";
    int enters = 0, stays = 0, exits = 0, collisions = 0, collision_stays = 0, collision_exits = 0;
    Collision last{};
    void note(const char* kind, Collider& other) {
        trace().push_back(label + "." + kind + ":" + other.game_object().name());
    }
    void on_trigger_enter(Collider& o) override { ++enters, note("enter", o); }
    void on_trigger_stay(Collider& o) override { ++stays, note("stay", o); }
    void on_trigger_exit(Collider& o) override { ++exits, note("exit", o); }
    void on_collision_enter(Collision& c) override {
        ++collisions;
        last = c;
        note("collide", *c.collider);
    }
    void on_collision_stay(Collision&) override { ++collision_stays; }
    void on_collision_exit(Collision& c) override { ++collision_exits, note("apart", *c.collider); }
};

// Uses an unassigned reference when entered.
struct CarelessZone : Behaviour {
    Ref<GameObject> target{"CarelessZone.target"};
    void on_trigger_enter(Collider&) override { target->set_name("x"); }
};

class PhysicsTest : public test::EngineTest {
protected:
    PhysicsTest() {
        register_physics_classes();
        register_controls_classes();
        register_traffic_classes();
        Registry::get().add<ContactProbe>("ContactProbe");
        Registry::get().add<CarelessZone>("CarelessZone");
    }

    // Runs frames until `n` more physics steps have run (at 60 frames a second, one step at most per frame).
    void steps(int n) {
        int done = 0;
        e().phase_observer = [&](const char* p) { done += std::string_view(p) == "fixed"; };
        while (done < n) e().run_frame();
        e().phase_observer = nullptr;
    }

    GameObject& box(std::string name, Vec3 pos, Vec3 size, bool trigger = false, GameObject* parent = nullptr) {
        GameObject& o = w().create(std::move(name), parent);
        o.set_position(pos);
        auto& c = o.add_component<BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        return o;
    }
    GameObject& ball(std::string name, Vec3 pos, float radius, bool gravity = false) {
        GameObject& o = w().create(std::move(name));
        o.set_position(pos);
        o.add_component<SphereCollider>().radius = radius;
        o.add_component<Rigidbody>().useGravity = gravity;
        return o;
    }
    ContactProbe& probe(GameObject& o, std::string label) {
        auto& p = o.add_component<ContactProbe>();
        p.label = std::move(label);
        return p;
    }
    static Rigidbody& rb(GameObject& o) { return o.get_component<Rigidbody>().get(); }
    PhysicsWorld& physics() { return e().physics(); }
};

TEST_F(PhysicsTest, ABodyPassingThroughATriggerGetsOneEnterStaysAndOneExit) {
    // A 2 m trigger box; a 0.25 m ball crossing it at 5 m/s (0.1 m per step) overlaps it while its
    // centre is within 1.25 m of the box's centre: from 3 m away, for 25 steps (x = -1.2 .. 1.2).
    GameObject& zone = box("Zone", {0, 0, 0}, {2, 2, 2}, true);
    ContactProbe& zp = probe(zone, "zone");
    GameObject& b = ball("Ball", {-3, 0, 0}, 0.25f);
    ContactProbe& bp = probe(b, "ball");
    rb(b).set_velocity({5, 0, 0});
    steps(70);
    EXPECT_EQ(zp.enters, 1);
    EXPECT_EQ(zp.stays, 24);
    EXPECT_EQ(zp.exits, 1);
    EXPECT_EQ(bp.enters, 1);
    EXPECT_EQ(bp.stays, 24);
    EXPECT_EQ(bp.exits, 1);
    // Both sides hear each step's event, the trigger's side first (it was created first).
    ASSERT_GE(trace().size(), 4u);
    EXPECT_EQ(trace()[0], "zone.enter:Ball");
    EXPECT_EQ(trace()[1], "ball.enter:Zone");
    EXPECT_EQ(trace()[2], "zone.stay:Ball");
    EXPECT_EQ(trace().back(), "ball.exit:Zone");
    EXPECT_EQ(physics().contact_pair_count(), 0u);
}

TEST_F(PhysicsTest, ASideThatLeavesGivesNoExitAndComingBackWhileOverlappingIsANewEnter) {
    enum class How { DeactivateTrigger, DeactivateBody, DisableTriggerCollider };
    for (How how : {How::DeactivateTrigger, How::DeactivateBody, How::DisableTriggerCollider}) {
        SCOPED_TRACE(int(how));
        w().clear_all();
        GameObject& zone = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
        ContactProbe& zp = probe(zone, "zone");
        GameObject& player = ball("Player", {0, 0, 0}, 0.5f);
        ContactProbe& pp = probe(player, "player");
        steps(3);
        ASSERT_EQ(zp.enters, 1);
        ASSERT_EQ(zp.stays, 2);
        auto set = [&](bool on) {
            if (how == How::DeactivateTrigger) zone.set_active(on);
            else if (how == How::DeactivateBody) player.set_active(on);
            else zone.get_component<BoxCollider>()->set_enabled(on);
        };
        set(false);
        steps(3);
        EXPECT_EQ(zp.exits + pp.exits, 0);
        set(true);
        steps(1);  // entered again at the very next step
        EXPECT_EQ(zp.enters, 2);
        EXPECT_EQ(pp.enters, 2);
        EXPECT_EQ(zp.exits + pp.exits, 0);
    }
}

TEST_F(PhysicsTest, DestroyingASideGivesNoExit) {
    GameObject& zone = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
    GameObject& player = ball("Player", {0, 0, 0}, 0.5f);
    ContactProbe& pp = probe(player, "player");
    steps(2);
    w().destroy(&zone);
    steps(3);
    EXPECT_EQ(pp.enters, 1);
    EXPECT_EQ(pp.exits, 0);
    EXPECT_EQ(physics().contact_pair_count(), 0u);
}

TEST_F(PhysicsTest, SolidPairsReportOneCollisionEnterOnBothSides) {
    GameObject& ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    ContactProbe& gp = probe(ground, "ground");
    GameObject& b = ball("Ball", {0, 2, 0}, 0.5f, true);
    ContactProbe& bp = probe(b, "ball");
    // A static trigger touching static ground: no body, so no events at all.
    ContactProbe& tp = probe(box("Puddle", {5, 0, 0}, {2, 1, 2}, true), "puddle");
    steps(100);
    EXPECT_EQ(gp.collisions, 1);
    EXPECT_EQ(bp.collisions, 1);
    EXPECT_EQ(bp.enters + bp.stays + tp.enters + tp.collisions, 0);
    EXPECT_EQ(&bp.last.game_object(), &ground);
    EXPECT_LT(bp.last.relative_velocity.y, -4.0f);  // the ball was falling onto the ground
    EXPECT_NEAR(bp.last.normal.y, 1.0f, 1e-3f);     // from the ground towards the ball
    EXPECT_NEAR(gp.last.normal.y, -1.0f, 1e-3f);
    EXPECT_NEAR(bp.last.point.y, 0.0f, 0.05f);
    EXPECT_NEAR(b.position().y, 0.5f, 0.02f);  // resting on the ground, written back
}

TEST_F(PhysicsTest, SolidPairsStayWhileTouchingAndExitWhenApart) {
    GameObject& ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    ContactProbe& gp = probe(ground, "ground");
    GameObject& b = ball("Ball", {0, 0.5f, 0}, 0.5f, true);
    ContactProbe& bp = probe(b, "ball");
    steps(10);
    EXPECT_EQ(bp.collisions, 1);
    EXPECT_EQ(bp.collision_stays, 9);  // every step after the first touch
    EXPECT_EQ(gp.collision_stays, 9);
    EXPECT_EQ(bp.collision_exits, 0);
    rb(b).set_velocity({0, 8, 0});  // thrown up: apart once a step starts with a gap
    trace().clear();
    steps(2);
    EXPECT_EQ(bp.collision_exits, 1);
    EXPECT_EQ(gp.collision_exits, 1);
    EXPECT_EQ(trace(), (std::vector<std::string>{"ground.apart:Ball", "ball.apart:Ground"}));
    steps(200);  // lands again: a new enter
    EXPECT_EQ(bp.collisions, 2);
    EXPECT_EQ(bp.exits + bp.enters + bp.stays, 0);  // no trigger events for a solid pair
}

TEST_F(PhysicsTest, ContactsAreDeliveredInColliderCreationOrder) {
    for (bool a_first : {true, false}) {
        w().clear_all();
        trace().clear();
        GameObject& zone = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
        probe(zone, "zone");
        if (a_first) {
            ball("A", {-0.5f, 0, 0}, 0.2f);
            ball("B", {0.5f, 0, 0}, 0.2f);
        } else {
            ball("B", {0.5f, 0, 0}, 0.2f);
            ball("A", {-0.5f, 0, 0}, 0.2f);
        }
        steps(1);
        ASSERT_EQ(trace().size(), 2u);
        EXPECT_EQ(trace()[0], a_first ? "zone.enter:A" : "zone.enter:B");
        EXPECT_EQ(trace()[1], a_first ? "zone.enter:B" : "zone.enter:A");
    }
}

TEST_F(PhysicsTest, MissingReferenceInAHandlerIsLoggedAndTheOtherDeliveriesGoOn) {
    GameObject& zone = box("Zone", {0, 0, 0}, {4, 4, 4}, true);
    zone.add_component<CarelessZone>();
    ContactProbe& zp = probe(zone, "zone");  // after the careless one on the same object
    GameObject& player = ball("Player", {0, 0, 0}, 0.5f);
    ContactProbe& pp = probe(player, "player");
    steps(2);
    EXPECT_EQ(logged("MissingReferenceException: CarelessZone.target is not assigned "
                     "(in CarelessZone.on_trigger_enter on \"Zone\")"),
              1u);
    EXPECT_EQ(zp.enters, 1);
    EXPECT_EQ(pp.enters, 1);
    EXPECT_EQ(zp.stays, 1);
}

TEST_F(PhysicsTest, CollidersOfChildObjectsMoveWithTheBodyAndItsObjectHearsTheirContacts) {
    GameObject& zone = box("Zone", {0, 0, 5}, {4, 4, 1}, true);
    ContactProbe& zp = probe(zone, "zone");
    GameObject& car = w().create("Car");
    car.add_component<Rigidbody>().useGravity = false;
    ContactProbe& cp = probe(car, "car");
    GameObject& bumper = box("Bumper", {0, 0, 1}, {2, 0.5f, 0.5f}, false, &car);
    ContactProbe& bp = probe(bumper, "bumper");
    steps(1);
    EXPECT_EQ(&bumper.get_component<BoxCollider>()->attached_rigidbody().get(), &rb(car));
    rb(car).set_velocity({0, 0, 5});
    steps(40);  // the bumper ends 1 m ahead of the car, inside the zone
    EXPECT_EQ(zp.enters, 1);
    EXPECT_EQ(bp.enters, 1);
    EXPECT_EQ(cp.enters, 1);  // the body's object hears its child collider's contact
    EXPECT_NE(std::find(trace().begin(), trace().end(), "zone.enter:Bumper"), trace().end());
    EXPECT_NEAR(bumper.position().z, car.position().z + 1, 1e-4f);

    // Without its body the bumper stays as a static collider (its contact ends without an exit);
    // with the body back it is part of it again and is entered anew.
    rb(car).set_enabled(false);
    steps(2);
    auto& collider = bumper.get_component<BoxCollider>().get();
    EXPECT_FALSE(collider.attached_rigidbody());
    EXPECT_EQ(physics().collider_count(), 2u);
    EXPECT_EQ(physics().body_count(), 0u);
    EXPECT_EQ(zp.exits + bp.exits + cp.exits, 0);
    rb(car).set_enabled(true);
    steps(1);
    EXPECT_EQ(&collider.attached_rigidbody().get(), &rb(car));
    EXPECT_EQ(zp.enters, 2);
    EXPECT_EQ(cp.enters, 2);
}

TEST_F(PhysicsTest, DragMultipliesVelocityEachStep) {
    // Each step velocity *= max(0, 1 - drag * 0.02); after 1 s (50 steps) from 10 m/s:
    struct Case {
        float drag;
        float expected;
    };
    for (Case c : {Case{0, 10}, Case{0.01f, 10 * std::pow(1 - 0.0002f, 50.0f)}, Case{10, 10 * std::pow(0.8f, 50.0f)},
                   Case{20, 10 * std::pow(0.6f, 50.0f)}, Case{60, 0}}) {
        SCOPED_TRACE(c.drag);
        w().clear_all();
        GameObject& b = ball("Ball", {0, 10, 0}, 0.5f);
        rb(b).drag = c.drag;
        rb(b).set_velocity({10, 0, 0});
        steps(50);
        EXPECT_NEAR(rb(b).velocity().x, c.expected, 1e-4f + 1e-4f * c.expected);
    }
}

TEST_F(PhysicsTest, ForcesAndPoseChangesFromCode) {
    GameObject& b = ball("Ball", {0, 0, 0}, 0.5f);
    Rigidbody& body = rb(b);
    body.mass = 2;
    body.add_force({4, 0, 0}, ForceMode::Impulse);  // before joining: kept, 2 m/s
    steps(1);
    EXPECT_NEAR(body.velocity().x, 2, 1e-5f);
    body.add_force({0, 0, 2}, ForceMode::VelocityChange);
    body.add_force({0, 10, 0}, ForceMode::Acceleration);  // over one step: +0.2 m/s
    steps(1);
    EXPECT_NEAR(body.velocity().z, 2, 1e-5f);
    EXPECT_NEAR(body.velocity().y, 0.2f, 1e-5f);
    // Teleporting the object moves the body and keeps its velocity.
    b.set_position({100, 0, 0});
    steps(1);
    EXPECT_NEAR(b.position().x, 100 + 2 * 0.02f, 1e-3f);
    EXPECT_NEAR(body.velocity().x, 2, 1e-5f);
    // Frozen axes and kinematic bodies.
    body.constraints.freezePositionX = true;
    steps(1);
    float x = b.position().x;
    steps(5);
    EXPECT_FLOAT_EQ(b.position().x, x);
    body.isKinematic = true;
    b.set_position({0, 0, 0});
    steps(5);
    EXPECT_EQ(b.position(), (Vec3{0, 0, 0}));
}

TEST_F(PhysicsTest, RaycastsHitTheFirstColliderAndMiss) {
    GameObject& ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    GameObject& fog = box("Fog", {0, 3, 0}, {4, 1, 4}, true);
    GameObject& crate = box("Crate", {5, 0.5f, 0}, {1, 1, 1});
    RaycastHit hit;
    // Colliders created this frame are already there.
    ASSERT_TRUE(raycast({0, 10, 0}, {0, -2, 0}, kUnlimited, hit));
    EXPECT_EQ(&hit.collider->game_object(), &ground);
    EXPECT_NEAR(hit.point.y, 0, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
    EXPECT_NEAR(hit.distance, 10, 1e-3f);
    ASSERT_TRUE(raycast({0, 10, 0}, {0, -1, 0}, kUnlimited, hit, true));
    EXPECT_EQ(&hit.collider->game_object(), &fog);
    EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
    ASSERT_TRUE(raycast({0, 0.5f, 0}, {1, 0, 0}, 10, hit));
    EXPECT_EQ(&hit.collider->game_object(), &crate);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    // Skipping an object, too short, pointing away, no direction.
    EXPECT_FALSE(raycast({0, 0.5f, 0}, {1, 0, 0}, 10, hit, false, &crate));
    EXPECT_FALSE(raycast({0, 0.5f, 0}, {1, 0, 0}, 4, hit));
    EXPECT_FALSE(raycast({0, 10, 0}, {0, 1, 0}, kUnlimited, hit));
    EXPECT_FALSE(raycast({0, 10, 0}, {0, 0, 0}, kUnlimited, hit));
    EXPECT_FALSE(raycast({0, -0.5f, 0}, {0, -1, 0}, 10, hit));  // from inside the ground
    // A disabled collider is gone at once.
    crate.set_active(false);
    EXPECT_FALSE(raycast({0, 0.5f, 0}, {1, 0, 0}, 10, hit));
}

TEST_F(PhysicsTest, StaticGeometryListsStaticSolidsOnly) {
    GameObject& ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    ground.get_component<BoxCollider>()->walkable = true;
    GameObject& house = w().create("House");
    house.set_position({5, 0, 5});
    house.set_euler_angles({0, 90, 0});
    house.set_local_scale({2, 1, 1});
    auto& wall = house.add_component<BoxCollider>();
    wall.size = {1, 3, 4};
    wall.center = {0, 1.5f, 0};
    box("Zone", {0, 1, 0}, {1, 1, 1}, true);
    ball("Ball", {0, 3, 0}, 0.5f);
    box("Hidden", {0, 0, 0}, {1, 1, 1}).set_active(false);
    std::vector<StaticBox> boxes;
    collect_static_geometry(w(), boxes);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].collider.try_get(), ground.get_component<BoxCollider>().try_get());
    EXPECT_TRUE(boxes[0].walkable);
    EXPECT_EQ(boxes[0].half_extents, (Vec3{10, 0.5f, 10}));
    EXPECT_FALSE(boxes[1].walkable);
    EXPECT_EQ(boxes[1].half_extents, (Vec3{1, 1.5f, 2}));  // scaled in the object's own frame
    EXPECT_NEAR(boxes[1].center.y, 1.5f, 1e-5f);
    EXPECT_NEAR(angle_between(boxes[1].rotation, Quat::euler(0, 90, 0)), 0, 1e-3f);
}

TEST_F(PhysicsTest, ASceneLoadLeavesOnlyPersistentBodies) {
    ASSERT_TRUE(e().scenes().load_now("physics_walk"));
    GameObject& keeper = ball("Keeper", {50, 0, 0}, 0.5f);
    keeper.set_persistent(true);
    steps(1);
    EXPECT_EQ(physics().collider_count(), 4u);
    EXPECT_EQ(physics().body_count(), 2u);
    ASSERT_TRUE(e().scenes().load_now("physics_traffic"));  // ground, car and obstacle
    steps(1);
    EXPECT_EQ(physics().collider_count(), 4u);
    EXPECT_EQ(physics().body_count(), 2u);
    EXPECT_TRUE(keeper.get_component<SphereCollider>()->attached_rigidbody());
}

}  // namespace
}  // namespace lifesim
