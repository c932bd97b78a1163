// Walking, driving, getting in and out, follow cameras, traffic cars and the mobile control mode.
#include <gtest/gtest.h>

#include <string_view>

#include "engine/controls.h"
#include "engine/physics.h"
#include "engine/traffic.h"
#include "support/engine_fixture.h"

namespace lifesim {
namespace {

// Stands in for the level's own operation that the get-in/get-out events call.
struct PhysicsTestLevel : Behaviour {
    int state = -1;
    int calls = 0;
    void SetPlayerState(int32_t s) {
        state = s;
        ++calls;
    }
    static void describe(ClassBuilder<PhysicsTestLevel>& c) { c.op("SetPlayerState", &PhysicsTestLevel::SetPlayerState); }
};

struct EnterCounter : Behaviour {
    int enters = 0;
    std::string last_other;
    void on_trigger_enter(Collider& other) override {
        ++enters;
        last_other = other.game_object().name() + "/" + other.game_object().tag_name();
    }
};

class ControlsTest : public test::EngineTest {
protected:
    ControlsTest() {
        register_physics_classes();
        register_controls_classes();
        register_traffic_classes();
        Registry::get().add<PhysicsTestLevel>("PhysicsTestLevel", &PhysicsTestLevel::describe);
        Registry::get().add<EnterCounter>("EnterCounter");
    }
    void steps(int n) {
        int done = 0;
        e().phase_observer = [&](const char* p) { done += std::string_view(p) == "fixed"; };
        while (done < n) e().run_frame();
        e().phase_observer = nullptr;
    }
    // Steps until `done()` holds, at most `limit` steps; returns the steps taken (limit + 1 if never).
    template <class F>
    int steps_until(int limit, F done) {
        for (int i = 0; i <= limit; ++i) {
            if (done()) return i;
            steps(1);
        }
        return limit + 1;
    }
    GameObject& at(std::string_view path) { return w().find(path).get(); }
    template <class T>
    T& comp(std::string_view path) {
        return at(path).get_component<T>().get();
    }
    void load(const char* scene) {
        ASSERT_TRUE(e().scenes().load_now(scene));
        steps(25);  // let bodies settle on the ground
    }
    static float flat_speed(Vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }
};

TEST_F(ControlsTest, WalkerTopSpeedIsSetByItsDrag) {
    // Top speed ~ min(speed 3.5, acceleration 4 / drag); reached well within a second.
    struct Case {
        float drag, expected;
    };
    for (Case c : {Case{0, 3.5f}, Case{0.01f, 3.5f}, Case{10, 0.4f}, Case{20, 0.2f}}) {
        SCOPED_TRACE(c.drag);
        load("physics_walk");
        comp<Rigidbody>("Player").drag = c.drag;
        e().input().set_axis("Verticall", 1);
        steps(50);
        EXPECT_NEAR(comp<PlayerWalker>("Player").ground_speed(), c.expected, 0.02f);
        EXPECT_NEAR(at("Player").position().y, 0, 0.02f);  // on the ground, upright
        e().input().set_axis("Verticall", 0);
        steps(50);  // releasing the stick stops it
        EXPECT_LT(comp<PlayerWalker>("Player").ground_speed(), 0.05f);
    }
}

TEST_F(ControlsTest, WalkerCrossesATriggerUnderAxisInputAndTurnsToItsMotion) {
    load("physics_walk");
    auto& zone = at("Zone").add_component<EnterCounter>();
    GameObject& player = at("Player");
    e().input().set_axis("Verticall", 1);
    int n = steps_until(150, [&] { return zone.enters > 0; });
    EXPECT_LE(n, 150);
    EXPECT_EQ(zone.enters, 1);
    EXPECT_EQ(zone.last_other, "Player/Player");
    EXPECT_NEAR(player.position().x, 0, 0.01f);
    EXPECT_GT(player.forward().z, 0.99f);
    // The camera follows from behind.
    GameObject& cam = at("WalkCamera");
    EXPECT_LT(cam.position().z, player.position().z - 4);
    EXPECT_GT(cam.position().y, 2);

    // Keyboard D walks right and the body turns to face +X.
    e().input().set_axis("Verticall", 0);
    steps(50);
    e().input().press(Key::D);
    steps(50);
    EXPECT_GT(comp<Rigidbody>("Player").velocity().x, 3.4f);
    EXPECT_GT(player.forward().x, 0.99f);
    e().input().release(Key::D);

    // Directions are relative to the camera's heading: turned to face +X, "forward" is +X.
    cam.get_component<FollowCamera>()->set_enabled(false);
    cam.set_euler_angles({20, 90, 0});
    e().input().set_axis("Verticall", 1);
    steps(50);
    Vec3 v = comp<Rigidbody>("Player").velocity();
    EXPECT_GT(v.x, 3.4f);
    EXPECT_NEAR(v.z, 0, 0.05f);
}

TEST_F(ControlsTest, VehicleTopSpeedIsSetByItsDrag) {
    // Full throttle for 1 s: 4000 N on 1000 kg is 4 m/s² free; with drag the top speed is about
    // 4 / drag (0.4 m/s at 10, 0.2 m/s at 20), reached within a fraction of a second.
    struct Case {
        float drag, expected, tolerance;
    };
    for (Case c : {Case{0, 4.0f, 0.15f}, Case{0.01f, 4.0f, 0.15f}, Case{10, 0.4f, 0.05f}, Case{20, 0.2f, 0.05f}}) {
        SCOPED_TRACE(c.drag);
        load("physics_drive");
        comp<VehicleEntry>("Entry").GetIn();
        comp<Rigidbody>("Car").drag = c.drag;
        e().input().set_axis("Vertical", 1);
        steps(50);
        EXPECT_NEAR(comp<VehicleController>("Car").speed(), c.expected, c.tolerance);
        EXPECT_GT(at("Car").up().y, 0.99f);
        e().input().set_axis("Vertical", 0);
    }
}

TEST_F(ControlsTest, VehicleDrivesIntoATriggerSteersAndBrakes) {
    load("physics_drive");
    auto& zone = at("Zone").add_component<EnterCounter>();
    GameObject& car = at("Car");
    auto& vc = comp<VehicleController>("Car");
    comp<VehicleEntry>("Entry").GetIn();
    vc.SetAccelerate(true);  // the touch button, held
    int n = steps_until(300, [&] { return zone.enters > 0; });
    EXPECT_LE(n, 300);
    EXPECT_EQ(zone.last_other, "Car/PlayerVehicle");
    EXPECT_NEAR(car.position().x, 0, 0.2f);
    float fast = vc.speed();
    EXPECT_GT(fast, 5);

    vc.SetRight(true);
    steps(40);
    EXPECT_GT(car.position().x, 1.0f);  // positive steering turns towards +X
    EXPECT_GT(car.forward().x, 0.2f);
    vc.SetRight(false);
    vc.SetAccelerate(false);
    e().input().press(Key::S);  // backwards while rolling forward brakes
    steps(40);
    e().input().release(Key::S);
    EXPECT_LT(vc.speed(), fast - 3);
    comp<VehicleEntry>("Entry").GetOut();  // out of the car the brakes hold
    steps(100);
    EXPECT_NEAR(vc.speed(), 0, 0.05f);
}

TEST_F(ControlsTest, GettingInAndOutSwapsBodiesCamerasAndControlsAndFiresTheEvents) {
    load("physics_drive");
    auto& entry = comp<VehicleEntry>("Entry");
    auto& level = comp<PhysicsTestLevel>("Level");
    auto& vc = comp<VehicleController>("Car");
    GameObject& player = at("Player");
    GameObject& car = at("Car");
    ASSERT_FALSE(entry.is_inside());
    EXPECT_FALSE(vc.controlled);

    // As the HUD's sit-in button reaches it: by operation name.
    entry.class_info().find_op("GetIn")->call(entry, {});
    entry.GetIn();  // already in: nothing more
    EXPECT_TRUE(entry.is_inside());
    EXPECT_FALSE(player.active_self());
    EXPECT_TRUE(vc.controlled);
    EXPECT_TRUE(at("DriveCamera").active_self());
    EXPECT_FALSE(at("WalkCamera").active_self());
    EXPECT_EQ(level.state, 1);
    EXPECT_EQ(level.calls, 1);

    car.set_euler_angles({0, 90, 0});  // the car now faces +X
    steps(5);
    entry.class_info().find_op("GetOut")->call(entry, {});
    entry.GetOut();
    EXPECT_FALSE(entry.is_inside());
    EXPECT_TRUE(player.active_self());
    EXPECT_FALSE(vc.controlled);
    EXPECT_TRUE(at("WalkCamera").active_self());
    EXPECT_FALSE(at("DriveCamera").active_self());
    EXPECT_EQ(level.state, 0);
    EXPECT_EQ(level.calls, 2);
    // exitOffset (-2.5, 0, 0) in the car's frame: left of a car facing +X is +Z.
    Vec3 expected = car.position() + car.rotation() * Vec3{-2.5f, 0, 0};
    EXPECT_NEAR(distance(player.position(), expected), 0, 1e-4f);
    EXPECT_GT(player.forward().x, 0.99f);
    steps(1);
    EXPECT_TRUE(comp<Rigidbody>("Player").simulated());

    // A missing player refuses before changing anything.
    entry.player = nullptr;
    EXPECT_THROW(entry.GetIn(), MissingReference);
    EXPECT_FALSE(entry.is_inside());
    EXPECT_FALSE(vc.controlled);
    EXPECT_EQ(level.calls, 2);
}

TEST_F(ControlsTest, TrafficCarStopsForAnObstacleAndDrivesOnWhenItIsGone) {
    load("physics_traffic");
    auto& tc = comp<TrafficCar>("Traffic/Car");
    GameObject& car = at("Traffic/Car");
    steps(250);
    // The obstacle's near face is at z 19.5; the ray starts 2.2 m ahead and stops 3 m short of it.
    EXPECT_TRUE(tc.blocked());
    EXPECT_NEAR(tc.current_speed(), 0, 0.01f);
    EXPECT_NEAR(car.position().z, 19.5f - 3 - 2.2f, 0.3f);
    EXPECT_NEAR(car.position().x, 0, 1e-3f);

    at("Obstacle").set_active(false);
    steps(110);  // back to full speed at 4 m/s²
    EXPECT_FALSE(tc.blocked());
    EXPECT_GT(tc.current_speed(), 7.9f);
    // Switching the group off parks it; on again, it goes on from where it was.
    at("Traffic").set_active(false);
    float z = car.position().z;
    steps(20);
    EXPECT_EQ(car.position().z, z);
    at("Traffic").set_active(true);
    steps(20);
    EXPECT_GT(car.position().z, z + 1);
}

TEST_F(ControlsTest, TrafficCarLoopsItsWaypoints) {
    load("physics_traffic");
    at("Obstacle").set_active(false);
    auto& tc = comp<TrafficCar>("Traffic/Car");
    EXPECT_EQ(tc.target_index(), 0u);
    int n = steps_until(1000, [&] { return tc.target_index() == 1; });
    EXPECT_LE(n, 1000);
    n = steps_until(2000, [&] { return tc.target_index() == 0; });
    EXPECT_LE(n, 2000);
    steps(150);
    EXPECT_GT(at("Traffic/Car").forward().z, 0.9f);  // turned round towards the first waypoint again
}

TEST_F(ControlsTest, MobileControlModeIsASavedSetting) {
    EXPECT_EQ(controls::mobile_control_mode(), controls::TouchButtons);
    controls::set_mobile_control_mode(controls::SteeringWheel);
    EXPECT_EQ(controls::mobile_control_mode(), 2);
    EXPECT_EQ(e().prefs().get_int("MobileControlMode"), 2);
    controls::set_mobile_control_mode(7);
    EXPECT_EQ(controls::mobile_control_mode(), 2);
    EXPECT_EQ(logged("Mobile control mode 7 is not one of 0..3; keeping 2"), 1u);
}

}  // namespace
}  // namespace lifesim
