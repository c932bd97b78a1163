// Navigation: the walkable geometry that scenes place, the navigation mesh built from it, and the
// agents that walk on it.
//
// A scene marks where characters may walk with NavMeshSurface boxes (the ground, a road, a ramp) and
// where they may not with NavMeshObstacle boxes (buildings, walls). Both use their object's world
// transform. The navigation mesh is built from every surface and obstacle that is enabled and active
// in the hierarchy when a scene has finished loading, and again on navigation::rebuild(). Surfaces and
// obstacles created, moved or toggled later change nothing until the next rebuild(); the one exception
// is a world that never had a mesh built (objects made by code, no scene load): there the mesh is
// built at the first agent step.
//
// NavMeshAgent walks its object over the mesh towards a destination, steering around other agents.
// All agents are stepped together once per frame, at the start of the late calls (engine classes run
// before the game's), with the scaled frame delta: time scale 0 freezes them. The step writes each
// agent's position back to its object (its origin is the agent's feet, on the mesh) and turns the
// object to face where it is going.
//
// Units: metres, seconds, degrees. See docs/navigation.md.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/behaviour.h"
#include "engine/math.h"

namespace lifesim {

class Engine;
class GameObject;
class NavSystem;  // the per-engine navigation state (engine/src/navigation*.cpp)

// Walkable ground: a box of `size` (local units, scaled by the object) centred at `center` in the
// object's local space. Its upward-facing faces are walkable where they are no steeper than the
// build's max_slope; a size.y of 0 makes it a flat rectangle. Overlapping surfaces join.
class NavMeshSurface : public Behaviour {
public:
    Vec3 size{10, 0, 10};
    Vec3 center{};

    void on_enable() override;
    void on_disable() override;
    ~NavMeshSurface() override;
    static void describe(ClassBuilder<NavMeshSurface>& c);

private:
    friend class NavSystem;
    std::shared_ptr<NavSystem> system_;
    int32_t slot_ = -1;
};

// A blocked box (a building, a wall): no walkable mesh inside its footprint between its bottom and
// its top, and the mesh keeps agent_radius away from it. Same `size`/`center` rules as a surface.
class NavMeshObstacle : public Behaviour {
public:
    Vec3 size{1, 1, 1};
    Vec3 center{};

    void on_enable() override;
    void on_disable() override;
    ~NavMeshObstacle() override;
    static void describe(ClassBuilder<NavMeshObstacle>& c);

private:
    friend class NavSystem;
    std::shared_ptr<NavSystem> system_;
    int32_t slot_ = -1;
};

// An agent that walks its object over the navigation mesh.
//
// Fields (scene data names; changes made at run time apply at the next step):
//   speed              top speed, m/s
//   acceleration       how fast it speeds up and brakes, m/s²
//   angularSpeed       how fast the object turns to face its motion, degrees/s
//   stoppingDistance   it stops this far (along the path) from the destination, m
//   radius, height     its size for steering around other agents, m (the mesh's clearance from
//                      walls comes from the build settings)
//   isStopped          holds still (braking at `acceleration`) while keeping its path
//   updateRotation     false: the object's rotation is left to game code
//
// An enabled agent on an active object is in the crowd once it stands on the mesh: it joins at its
// object's position, snapped onto the mesh. A disabled agent, or one whose object is inactive, leaves
// the crowd, reports zero velocity and does not move its object; enabled (or reactivated) again it
// rejoins where its object is and walks on to the destination it had. A position set on the object by
// code is picked up at the next step as a warp (so is a move of a parent: agents belong on root
// objects or under still ones). An agent that is not near the mesh logs one warning and stays out of
// the crowd (it retries every step); its path requests fail. A destroyed agent leaves the crowd.
class NavMeshAgent : public Behaviour {
public:
    float speed = 3.5f;
    float acceleration = 8.0f;
    float angularSpeed = 120.0f;
    float stoppingDistance = 0.0f;
    float radius = 0.5f;
    float height = 2.0f;
    bool isStopped = false;
    bool updateRotation = true;

    // Asks for a path to `target` (the nearest mesh point to it, searched within 16 m across and 8 m
    // up or down). The path is searched at the next step, so path_pending() is true until then or
    // longer for long paths. Returns false, logging a warning and keeping the current destination,
    // when a mesh exists and nothing on it is near `target`. Before any mesh was built the request
    // is kept and resolved at the first step.
    bool set_destination(Vec3 target);
    // Destination = the object's world position now. Null logs a warning and returns false.
    bool set_destination(GameObject* target);
    // Forgets the destination: the agent brakes and stands; remaining_distance() reads 0.
    void reset_path();

    // The point it is heading to (on the mesh once a mesh exists); zero when it has none.
    Vec3 destination() const { return destination_; }
    bool has_destination() const { return has_destination_; }
    // True from set_destination until the path search has finished.
    bool path_pending() const;
    // True while it has a path to its destination (it stays true after arrival, until reset_path or a
    // new destination); false while pending, when the search failed, and without a destination.
    bool has_path() const;
    // True once it came within stoppingDistance of the end of its path (0.01 m when the stopping
    // distance is smaller; then it stands exactly on the end point).
    bool arrived() const { return arrived_; }
    // Metres along the path to its end: 0 without a destination; the straight-line distance while
    // the path is pending or the agent is out of the crowd; infinity when the search failed. A path
    // that cannot reach the destination ends at the closest reachable point. Computed at most once
    // per step however often it is read.
    float remaining_distance() const;
    // World velocity, m/s (zero when out of the crowd).
    Vec3 velocity() const;
    // Moves the agent (and its object) to the mesh point nearest `position` at once, keeping its
    // destination. False, with nothing changed, when the mesh has no point near `position`; before
    // any mesh exists only the object moves.
    bool warp(Vec3 position);

    // True while the agent is in the crowd (enabled, active, on the mesh).
    bool on_nav_mesh() const { return crowd_index_ >= 0; }

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    void late_update() override;
    ~NavMeshAgent() override;
    static void describe(ClassBuilder<NavMeshAgent>& c);

private:
    friend class NavSystem;
    bool set_destination_op(GameObject* target) { return set_destination(target); }
    bool warp_op(GameObject* target);

    std::shared_ptr<NavSystem> system_;
    int32_t slot_ = -1;          // place in the system's list of live agents
    int32_t crowd_index_ = -1;   // index in the crowd, -1 when out of it
    Vec3 destination_{};
    Vec3 requested_{};           // the target as given, before snapping
    Vec3 written_position_{};    // the object's position after the last step wrote it
    Vec3 end_point_{};           // the end of the path, once it is in straight sight
    bool has_destination_ = false;
    bool request_dirty_ = false;  // the destination still has to be handed to the crowd
    bool failed_ = false;         // the last path search found nothing
    bool arrived_ = false;
    bool approach_ = false;       // steering itself straight onto the end point
    bool off_mesh_warned_ = false;
    float applied_[6] = {-1, -1, -1, -1, -1, -1};  // crowd parameters last handed over
    mutable uint64_t distance_step_ = UINT64_MAX;  // step whose remaining distance is cached
    mutable float distance_cache_ = 0;
};

// Settings of the next navigation mesh build, per engine.
struct NavMeshBuildSettings {
    float cell_size = 0.3f;     // horizontal voxel size, m (smaller: finer mesh, slower build)
    float cell_height = 0.2f;   // vertical voxel size, m
    float agent_radius = 0.5f;  // the mesh keeps this far from walls and obstacles, m
    float agent_height = 2.0f;  // clearance needed under overhangs, m
    float max_climb = 0.4f;     // highest step walked up or down, m
    float max_slope = 45.0f;    // steepest walkable surface, degrees
    int32_t tile_size = 128;    // cells per tile side (16..1024); tiles are built in parallel
    int32_t build_threads = 0;  // worker threads for the build; 0 = one per core, at most 8
};

// What the last build produced.
struct NavMeshBuildStats {
    bool built = false;  // a mesh with at least one polygon exists
    int32_t polygons = 0;
    int32_t vertices = 0;
    int32_t surfaces = 0;
    int32_t obstacles = 0;
    int32_t grid_width = 0, grid_depth = 0;  // voxel columns
    double milliseconds = 0;                 // wall-clock build time (or load time from the cache)
    bool from_cache = false;                 // loaded from the mesh cache rather than built
};

// Makes sure navigation is set up for `engine`: the mesh is then rebuilt after every scene load.
// Call once after constructing the engine; the first navigation component does it otherwise (which
// is too late only if that component is created from inside another scene-loaded listener).
void init_navigation(Engine& engine);

// Adds NavMeshSurface, NavMeshObstacle and NavMeshAgent to the class registry.
void register_navigation_classes();

namespace navigation {

// The running engine's build settings; changes apply at the next rebuild().
NavMeshBuildSettings& settings();
// Builds the mesh again from the current surfaces and obstacles and puts every live agent back on
// it at its object's position, its destination asked for again. False (with a warning) when the
// result has no walkable polygon; agents then stay out of the crowd.
bool rebuild();
const NavMeshBuildStats& last_build();
// Height of the mesh under (x, z) nearest to `position.y` within `max_distance` (metres across and up
// or down): true and `out` set to the mesh point, or false when there is none.
bool sample_position(Vec3 position, float max_distance, Vec3& out);

}  // namespace navigation

}  // namespace lifesim
