// Navigation: the mesh built from scene geometry, agents walking it, and their life cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/navigation.h"
#include "engine/physics.h"
#include "support/engine_fixture.h"

namespace lifesim {
namespace {

// The obstacle of nav_obstacle.json: x in [-2, 2], z in [-6, 6].
bool inside_block(Vec3 p) { return std::fabs(p.x) < 2 && std::fabs(p.z) < 6; }

class NavigationTest : public test::EngineTest {
protected:
    NavigationTest() {
        register_navigation_classes();
        init_navigation(e());
    }

    NavMeshAgent& load_walker() {
        EXPECT_TRUE(e().scenes().load_now("nav_obstacle"));
        return *w().find("Walker")->get_component<NavMeshAgent>();
    }
    GameObject& walker() { return *w().find("Walker"); }
    GameObject* goal() { return w().find("Goal").try_get(); }

    // Runs frames until `done` holds (true) or `max` frames have run (false); `each` runs after every
    // frame.
    bool run_until(const std::function<bool()>& done, int max, const std::function<void()>& each = {}) {
        for (int i = 0; i < max; ++i) {
            frames(1);
            if (each) each();
            if (done()) return true;
        }
        return false;
    }
    static bool arrived(const NavMeshAgent& a) {
        return !a.path_pending() && a.has_path() && a.remaining_distance() <= a.stoppingDistance;
    }

    // A flat ground and one agent made by code (no scene load), at `at`.
    NavMeshAgent& code_agent(Vec3 at, Vec3 ground = {20, 0, 20}) {
        w().create("Ground").add_component<NavMeshSurface>().size = ground;
        GameObject& o = w().create("Agent");
        o.set_position(at);
        return o.add_component<NavMeshAgent>();
    }
};

TEST_F(NavigationTest, SceneLoadBuildsTheMeshOnTheGroundAndCutsOutTheObstacle) {
    load_walker();
    const NavMeshBuildStats& s = navigation::last_build();
    EXPECT_TRUE(s.built);
    EXPECT_GT(s.polygons, 0);
    EXPECT_EQ(s.surfaces, 1);
    EXPECT_EQ(s.obstacles, 1);

    Vec3 p;
    ASSERT_TRUE(navigation::sample_position({10, 0.5f, 10}, 1, p));
    EXPECT_FLOAT_EQ(p.y, 0) << "the mesh lies on the ground, not a voxel above it";
    // Inside the block, and within the agent radius (0.5) of it, there is no mesh.
    EXPECT_FALSE(navigation::sample_position({0, 0, 0}, 1.9f, p));
    EXPECT_FALSE(navigation::sample_position({2.3f, 0, 0}, 0.1f, p));
    EXPECT_TRUE(navigation::sample_position({3.5f, 0, 0}, 0.1f, p));
}

TEST_F(NavigationTest, StaticCollidersMarkedWalkableAreGroundAndOtherSolidOnesBlock) {
    register_physics_classes();
    ASSERT_TRUE(e().scenes().load_now("nav_colliders"));
    Vec3 p;
    ASSERT_TRUE(navigation::sample_position({10, 0.5f, 10}, 1, p));
    EXPECT_NEAR(p.y, 0, 0.05f);
    EXPECT_FALSE(navigation::sample_position({0, 0, 0}, 1.9f, p));
    NavMeshAgent& a = *w().find("Walker")->get_component<NavMeshAgent>();
    a.set_destination(Vec3{15, 0, 0});
    bool entered_block = false;
    EXPECT_TRUE(run_until([&] { return arrived(a); }, 60 * 30,
                          [&] { entered_block |= inside_block(w().find("Walker")->position()); }));
    EXPECT_FALSE(entered_block);
}

TEST_F(NavigationTest, AgentWalksAroundTheObstacleToItsDestinationAndArrives) {
    NavMeshAgent& a = load_walker();
    // The scene-callable form: destination = the Goal object's position.
    OpArg arg;
    arg.kind = OpArg::Kind::object;
    arg.obj = w().find("Goal");
    a.class_info().find_op("SetDestination")->call(a, arg);
    EXPECT_TRUE(a.path_pending());
    EXPECT_FALSE(a.has_path());
    EXPECT_EQ(a.destination(), (Vec3{15, 0, 0}));

    frames(1);
    EXPECT_FALSE(a.path_pending());
    ASSERT_TRUE(a.has_path());
    // Along the path around the block, longer than the 30 m straight line.
    EXPECT_GT(a.remaining_distance(), 31.0f);
    EXPECT_LT(a.remaining_distance(), 36.0f);

    float max_abs_z = 0;
    bool entered = false;
    ASSERT_TRUE(run_until([&] { return arrived(a); }, 20 * 60, [&] {
        Vec3 p = walker().position();
        entered = entered || inside_block(p);
        max_abs_z = std::max(max_abs_z, std::fabs(p.z));
        EXPECT_NEAR(p.y, 0, 1e-4f);
    }));
    EXPECT_FALSE(entered);
    EXPECT_GT(max_abs_z, 6.0f);
    EXPECT_LT(distance(walker().position(), {15, 0, 0}), 0.5f + 1e-3f);
    // It brakes to a stand and faces the way it walked (east, +x).
    frames(60);
    EXPECT_LT(a.velocity().length(), 0.05f);
    EXPECT_LE(a.remaining_distance(), a.stoppingDistance);
    EXPECT_GT(dot(walker().forward(), Vec3::right()), 0.7f);
}

TEST_F(NavigationTest, AgentWithoutDestinationHoldsStill) {
    NavMeshAgent& a = code_agent({3, 2, -4});  // placed above the ground: it lands on it
    frames(30);
    EXPECT_FALSE(a.path_pending());
    EXPECT_FALSE(a.has_path());
    EXPECT_EQ(a.remaining_distance(), 0);
    EXPECT_EQ(a.velocity(), Vec3{});
    EXPECT_TRUE(a.on_nav_mesh());
    EXPECT_EQ(a.game_object().position(), (Vec3{3, 0, -4}));
}

TEST_F(NavigationTest, ZeroStoppingDistanceEndsExactlyOnTheDestination) {
    NavMeshAgent& a = code_agent({-5, 0, 0});
    ASSERT_TRUE(a.set_destination(Vec3{5, 0, 2}));
    ASSERT_TRUE(run_until([&] { return arrived(a); }, 10 * 60));
    EXPECT_EQ(a.remaining_distance(), 0);
    EXPECT_EQ(a.velocity(), Vec3{});
    EXPECT_EQ(a.game_object().position(), (Vec3{5, 0, 2}));
    a.reset_path();
    EXPECT_FALSE(a.has_path());
    EXPECT_EQ(a.remaining_distance(), 0);
}

TEST_F(NavigationTest, AgentClimbsARampAndStopsOnItsFace) {
    // A ground and a ramp tilted 10 degrees, rising along +z from the ground's edge.
    NavMeshAgent& a = code_agent({0, 0, 0}, {40, 0, 40});
    GameObject& ramp = w().create("Ramp");
    ramp.set_position({0, 1, 25});
    ramp.set_euler_angles({-10, 0, 0});
    ramp.add_component<NavMeshSurface>().size = {4, 0.2f, 12};
    a.stoppingDistance = 0.5f;
    frames(1);
    ASSERT_TRUE(a.set_destination(Vec3{0, 2, 30}));
    ASSERT_TRUE(run_until([&] { return arrived(a); }, 20 * 60));
    // On the ramp's top face: its height rises by tan(10 degrees) per metre.
    Vec3 p = a.game_object().position();
    Vec3 top = ramp.transform_point({0, 0.1f, 0});
    EXPECT_NEAR(p.y, top.y + (p.z - top.z) * std::tan(10 * kDegToRad), 0.02f);
    EXPECT_GT(p.y, 1.5f);
}

TEST_F(NavigationTest, DestinationsOffTheMesh) {
    NavMeshAgent& a = load_walker();
    // Far from any mesh: refused, with a warning, and nothing changes.
    EXPECT_FALSE(a.set_destination(Vec3{100, 0, 100}));
    EXPECT_EQ(logged_containing("destination (100, 0, 100) is not near the navigation mesh"), 1u);
    EXPECT_FALSE(a.has_destination());
    // Inside the block (a building's centre, say): it walks to the nearest reachable point.
    ASSERT_TRUE(a.set_destination(w().find("Block").try_get()));
    EXPECT_FALSE(inside_block(a.destination()));
    ASSERT_TRUE(run_until([&] { return arrived(a); }, 20 * 60));
    EXPECT_LT(std::fabs(walker().position().x), 3.6f);
    EXPECT_FALSE(a.set_destination(static_cast<GameObject*>(nullptr)));
    EXPECT_EQ(logged_containing("SetDestination without a target object"), 1u);
}

// Leaving the crowd, by disabling the agent or deactivating its object, holds it still; coming back
// resumes the walk to the same destination.
TEST_F(NavigationTest, DisabledOrInactiveAgentHoldsStillAndResumes) {
    struct Case {
        const char* name;
        std::function<void(NavMeshAgent&, bool)> set_live;
    };
    const Case cases[] = {
        {"disable the agent", [](NavMeshAgent& a, bool on) { a.set_enabled(on); }},
        {"deactivate its object", [](NavMeshAgent& a, bool on) { a.game_object().set_active(on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshAgent& a = load_walker();
        a.set_destination(goal());
        frames(60);
        Vec3 held = walker().position();
        ASSERT_GT(distance(held, {-15, 0, 0}), 2.0f);
        c.set_live(a, false);
        EXPECT_FALSE(a.on_nav_mesh());
        EXPECT_EQ(a.velocity(), Vec3{});
        frames(60);
        EXPECT_EQ(walker().position(), held);
        c.set_live(a, true);
        EXPECT_TRUE(run_until([&] { return arrived(a); }, 20 * 60));
        EXPECT_LT(distance(walker().position(), {15, 0, 0}), 0.6f);
    }
}

TEST_F(NavigationTest, PositionSetByCodeMovesTheAgent) {
    NavMeshAgent& a = load_walker();
    a.set_destination(goal());
    frames(30);
    // Teleported past the block (and a little above the ground): it goes on from there.
    walker().set_position({10, 0.5f, 3});
    frames(1);
    EXPECT_LT(distance(walker().position(), {10, 0, 3}), 0.2f);
    EXPECT_NEAR(walker().position().y, 0, 1e-4f);
    EXPECT_TRUE(a.path_pending() || a.has_path());
    EXPECT_TRUE(run_until([&] { return arrived(a); }, 3 * 60)) << "5 m from the goal, not 25";

    // Warp is the same from code, at once.
    ASSERT_TRUE(a.warp({-10, 3, 10}));
    EXPECT_EQ(walker().position(), (Vec3{-10, 0, 10}));
    EXPECT_FALSE(a.warp({300, 0, 0}));
    EXPECT_EQ(walker().position(), (Vec3{-10, 0, 10}));

    // Moved off the mesh: it leaves the crowd with a warning and stays where it was put.
    walker().set_position({300, 0, 0});
    frames(2);
    EXPECT_FALSE(a.on_nav_mesh());
    EXPECT_EQ(walker().position(), (Vec3{300, 0, 0}));
    EXPECT_EQ(logged_containing("was moved off the navigation mesh"), 1u);
}

TEST_F(NavigationTest, TimeScaleZeroFreezesAgents) {
    NavMeshAgent& a = load_walker();
    a.set_destination(goal());
    frames(30);
    Vec3 p = walker().position();
    Quat r = walker().rotation();
    e().time().time_scale = 0;
    frames(60);
    EXPECT_EQ(walker().position(), p);
    EXPECT_EQ(walker().rotation(), r);
    e().time().time_scale = 1;
    frames(10);
    EXPECT_GT(distance(walker().position(), p), 0.3f);
}

TEST_F(NavigationTest, StoppedAgentBrakesAndKeepsItsPath) {
    NavMeshAgent& a = load_walker();
    a.set_destination(goal());
    frames(60);
    a.isStopped = true;
    frames(30);
    Vec3 p = walker().position();
    frames(30);
    EXPECT_LT(distance(walker().position(), p), 1e-3f);
    EXPECT_TRUE(a.has_path());
    a.isStopped = false;
    EXPECT_TRUE(run_until([&] { return arrived(a); }, 20 * 60));
}

TEST_F(NavigationTest, SceneLoadResetsAgentsButKeepsPersistentOnes) {
    load_walker();
    GameObject& keeper = w().create("Keeper");
    keeper.set_persistent(true);
    keeper.set_position({-15, 0, 5});
    NavMeshAgent& k = keeper.add_component<NavMeshAgent>();
    k.set_destination(Vec3{15, 0, 5});
    frames(10);
    ASSERT_TRUE(k.on_nav_mesh());

    ASSERT_TRUE(e().scenes().load_now("nav_plaza"));
    EXPECT_FALSE(w().find("Walker"));
    // Rebuilt for the plaza (top at y = 1): the persistent agent is put on it and walks on to its
    // old destination, the nearest plaza point to it.
    frames(1);
    EXPECT_TRUE(k.on_nav_mesh());
    EXPECT_NEAR(keeper.position().y, 1, 1e-4f);
    EXPECT_NEAR(k.destination().y, 1, 1e-4f);
    EXPECT_TRUE(run_until([&] { return arrived(k); }, 20 * 60));

    // A destroyed agent simply leaves the crowd.
    w().destroy(&keeper);
    frames(2);
    EXPECT_FALSE(w().find("Keeper"));
}

TEST_F(NavigationTest, MeshBuiltByCodeAndRebuilt) {
    NavMeshAgent& a = code_agent({0, 0, 0}, {10, 0, 10});
    frames(1);  // no scene load: the first step builds it
    ASSERT_TRUE(navigation::last_build().built);
    EXPECT_FALSE(a.set_destination(Vec3{30, 0, 0}));
    // A second surface made by code counts from the next rebuild on.
    GameObject& more = w().create("More");
    more.set_position({14, 0, 0});
    more.add_component<NavMeshSurface>().size = {20, 0, 10};
    EXPECT_FALSE(a.set_destination(Vec3{30, 0, 0}));
    ASSERT_TRUE(navigation::rebuild());
    EXPECT_EQ(navigation::last_build().surfaces, 2);
    ASSERT_TRUE(a.set_destination(Vec3{30, 0, 0}));
    EXPECT_TRUE(run_until([&] { return arrived(a); }, 10 * 60));
}

TEST_F(NavigationTest, AgentWithNoMeshWarnsOnceAndWaits) {
    GameObject& o = w().create("Lost");
    NavMeshAgent& a = o.add_component<NavMeshAgent>();
    a.set_destination(Vec3{1, 0, 1});
    frames(5);
    EXPECT_FALSE(a.on_nav_mesh());
    EXPECT_FALSE(a.path_pending());
    EXPECT_FALSE(a.has_path());
    EXPECT_EQ(a.remaining_distance(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(logged("NavMeshAgent on \"Lost\" has no navigation mesh to walk on"), 1u);
}

}  // namespace
}  // namespace lifesim
