// Physics: colliders, rigid bodies, contacts, ray casts and wheeled vehicles.
//
// Sections: [Colliders] [Rigid bodies] [Contacts and ray casts] [Static geometry] [Vehicles]
// [Physics world]
//
// Colliders and rigid bodies are components. A collider moves with the nearest enabled Rigidbody on
// its object or an ancestor (it is part of that body); a collider without one is static. Static
// colliders may still be moved by code: their new pose is picked up before the next step.
//
// Each physics step (engine.h, phase 2) runs in this order:
//   1. colliders and bodies enabled since the last step join the simulation; property changes
//      (mass, isKinematic, useGravity, constraints) are applied
//   2. poses set by code are carried in: kinematic bodies and static colliders follow their
//      objects; a dynamic body whose object's local pose differs from the pose the physics last
//      wrote is moved there (its velocity is kept)
//   3. linear drag: velocity *= max(0, 1 - drag * dt); the same for angular velocity and angularDrag
//   4. the simulation step (forces added since the last step, gravity, contacts, vehicles)
//   5. dynamic bodies write their pose back to their objects
//   6. contact events are delivered (no game code runs inside the simulation itself)
// Contacts are judged on the poses the step started from (after 2).
//
// Units: metres, seconds, kilograms, newtons; angles in degrees except angular velocity (rad/s).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/behaviour.h"
#include "engine/engine.h"
#include "engine/math.h"

namespace lifesim {

class Rigidbody;
class PhysicsWorld;
class World;
struct PhysicsWorldAccess;

namespace detail {
struct ColliderEntry;
struct BodyEntry;
struct VehicleEntry;
}  // namespace detail

// =============================================================================================
// [Colliders]
// =============================================================================================

// Base of every collider. Scene fields: center (local offset, scaled with the object), isTrigger,
// walkable (a static solid whose top is ground that navigation may walk on), friction (0..1,
// combined by multiplication with the other side's), bounciness (0..1). Shape, isTrigger and material
// are read when the collider joins the simulation; disable and enable it to apply later changes (a
// static collider follows its object's pose and scale, a collider on a body keeps its place on it).
class Collider : public Behaviour {
public:
    Vec3 center{};
    bool isTrigger = false;
    bool walkable = false;
    float friction = 0.6f;
    float bounciness = 0.0f;

    enum class Shape : uint8_t { Box, Sphere, Capsule };
    virtual Shape shape() const = 0;

    // The body this collider moves with, or empty when it is static. Reflects the simulation as of
    // the last step (a body enabled this frame is attached at the next step).
    Ref<Rigidbody> attached_rigidbody() const;
    // Half extents of a box around the shape in the collider's own frame, with the object's scale.
    Vec3 local_half_extents() const;
    // Centre of the shape in world space.
    Vec3 world_center() const;

    void on_enable() override;
    void on_disable() override;
    static void describe(ClassBuilder<Collider>& c);

private:
    friend struct PhysicsWorldAccess;
    detail::ColliderEntry* entry_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
    uint64_t serial_ = 0;  // creation order, used to order contact events
    bool queued_ = false;  // waiting to join
};

// A box of `size` (full edge lengths) around `center`.
class BoxCollider : public Collider {
public:
    Vec3 size = Vec3::one();
    Shape shape() const override { return Shape::Box; }
    static void describe(ClassBuilder<BoxCollider>& c);
};

// A sphere of `radius` around `center`; a non-uniform scale uses its largest axis.
class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    Shape shape() const override { return Shape::Sphere; }
    static void describe(ClassBuilder<SphereCollider>& c);
};

// A capsule along `direction` (0 = X, 1 = Y, 2 = Z) of total `height` (caps included; never less
// than 2 * radius).
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int32_t direction = 1;
    Shape shape() const override { return Shape::Capsule; }
    static void describe(ClassBuilder<CapsuleCollider>& c);
};

// =============================================================================================
// [Rigid bodies]
// =============================================================================================

// Axes a body may not move along or turn about (world axes).
struct RigidbodyConstraints {
    bool freezePositionX = false, freezePositionY = false, freezePositionZ = false;
    bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;
    friend bool operator==(const RigidbodyConstraints&, const RigidbodyConstraints&) = default;
    static void describe(RecordBuilder<RigidbodyConstraints>& r);
};

enum class ForceMode : uint8_t {
    Force,           // newtons, applied over the next step
    Impulse,         // newton-seconds, applied at once
    VelocityChange,  // m/s added at once, whatever the mass
    Acceleration,    // m/s² over the next step, whatever the mass
};

// A simulated body. Fields are read every step, so code may change them at any time:
//   mass         kg (> 0; smaller values are treated as 0.001)
//   drag         linear drag, per second: each step velocity *= max(0, 1 - drag * dt)
//                (0 or 0.01 leave a body free; 10 brakes a walker or a car nearly to a stop)
//   angularDrag  the same rule for angular velocity
//   useGravity   gravity applies
//   isKinematic  moved only by code (its object's pose is carried in each step); pushes dynamic
//                bodies, is not pushed, ignores forces
//   constraints  frozen axes
//   centerOfMass local offset of the centre of mass from the object's origin
class Rigidbody : public Behaviour {
public:
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    RigidbodyConstraints constraints;
    Vec3 centerOfMass{};

    // World-space linear velocity (m/s). Before the body joins the simulation the value is kept and
    // applied when it does. A body that leaves the simulation (disabled) comes back at rest.
    Vec3 velocity() const;
    void set_velocity(Vec3 v);
    // World-space angular velocity in radians per second.
    Vec3 angular_velocity() const;
    void set_angular_velocity(Vec3 w);
    // Adds a force through the centre of mass (see ForceMode). Ignored by kinematic bodies.
    // Continuous forces act on the next step only; add them every step (fixed_update) to keep them.
    void add_force(Vec3 f, ForceMode mode = ForceMode::Force);
    // True once the body is part of the simulation (after the first step since it was enabled).
    bool simulated() const { return entry_ != nullptr; }

    void on_enable() override;
    void on_disable() override;
    static void describe(ClassBuilder<Rigidbody>& c);

private:
    friend struct PhysicsWorldAccess;
    detail::BodyEntry* entry_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
    bool queued_ = false;  // waiting to join
    Vec3 pending_velocity_{};
    Vec3 pending_angular_{};
    Vec3 pending_force_{};  // Force and Acceleration (as force) added before joining
};

// =============================================================================================
// [Contacts and ray casts]
// =============================================================================================

// What on_collision_enter, on_collision_stay and on_collision_exit receive (exit: the point and normal
// of the last step in touch): the other collider, a contact point, the contact normal
// (pointing from the other collider towards this one) and the velocity of this body relative to
// the other one just before the step (m/s). The collider reference is valid during the call only.
struct Collision {
    Collider* collider = nullptr;
    Vec3 point{};
    Vec3 normal{};
    Vec3 relative_velocity{};
    GameObject& game_object() const { return collider->game_object(); }
};

struct RaycastHit {
    Ref<Collider> collider;
    Vec3 point{};
    Vec3 normal{};
    float distance = 0;
};

inline constexpr float kUnlimited = std::numeric_limits<float>::infinity();

// The first collider hit by the ray from `origin` along `direction` (need not be unit length) within
// `max_distance` metres (kUnlimited for no limit; rays are capped at 100 km). Triggers are skipped
// unless `hit_triggers`. Colliders of `ignore` and its descendants are skipped (null: none). A ray
// that starts inside a shape does not hit that shape. Returns false (and leaves `hit` alone) when
// nothing is hit or `direction` is zero. Uses the running engine's physics world; colliders enabled
// since the last step are included.
bool raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit& hit, bool hit_triggers = false,
             const GameObject* ignore = nullptr);

// =============================================================================================
// [Static geometry]
// =============================================================================================

// A static solid collider in world space, as an oriented box (spheres and capsules are given as
// the box around them). `walkable` is the collider's scene flag: its top face is ground that agents
// may walk on; every other static solid is an obstacle.
struct StaticBox {
    Vec3 center{};
    Quat rotation{};
    Vec3 half_extents{};
    bool walkable = false;
    Ref<Collider> collider;
};

// Clears `out`, then adds every enabled, non-trigger collider on an active object that has no
// enabled Rigidbody on its object or an ancestor, in hierarchy order. Reads the scene objects
// directly, so colliders enabled this frame are included (call it after a scene is loaded).
void collect_static_geometry(World& world, std::vector<StaticBox>& out);

// =============================================================================================
// [Vehicles]
// =============================================================================================

// One wheel of a vehicle. `connection` is where the suspension is attached, in the chassis
// object's local space; the wheel hangs below it along -Y.
struct WheelSpec {
    Vec3 connection{};
    float radius = 0.35f;
    bool steered = false;
    bool driven = false;
};

struct VehicleSpec {
    std::vector<WheelSpec> wheels;
    float suspension_rest = 0.3f;       // m
    float suspension_travel = 0.25f;    // m, most the spring may compress
    float suspension_stiffness = 20.0f;
    float suspension_damping = 2.3f;    // while extending
    float suspension_compression = 4.4f;
    float friction_slip = 2.5f;         // tyre grip; larger grips more
    float roll_influence = 0.1f;        // 0..1; small values keep the car from rolling over
};

// Wheels on a chassis Rigidbody, simulated as suspension rays. Owned by a component (the vehicle
// controller); the wheels follow the chassis in and out of the simulation.
class WheelVehicle {
public:
    WheelVehicle() = default;
    ~WheelVehicle();
    WheelVehicle(const WheelVehicle&) = delete;
    WheelVehicle& operator=(const WheelVehicle&) = delete;

    // Puts wheels under `chassis` in the running engine's physics world (replacing earlier ones).
    // They start working once the chassis is simulated.
    void attach(Rigidbody& chassis, const VehicleSpec& shape);
    void detach();
    bool attached() const { return entry_ != nullptr; }

    // Per-step controls, kept until changed: `engine_force` newtons shared by the driven wheels
    // (negative drives backwards), `brake` newtons shared by all wheels, `steer_degrees` for the
    // steered wheels (positive turns right, towards +X).
    void set_controls(float engine_force, float brake, float steer_degrees);
    // Speed along the chassis's forward axis (+Z), m/s; negative when reversing.
    float forward_speed() const;
    // World pose of wheel `i` (spin and steering included); false when not simulated or no such wheel.
    bool wheel_pose(size_t i, Vec3& position, Quat& rotation) const;
    bool wheel_on_ground(size_t i) const;

private:
    detail::VehicleEntry* entry_ = nullptr;
    PhysicsWorld* physics_ = nullptr;
};

// =============================================================================================
// [Physics world]
// =============================================================================================

// The simulation behind the components. The engine owns one (Engine::physics()) and steps it once
// per physics step. Objects that leave the world (scene change, deactivation, destruction) leave
// the simulation with them, so a new scene starts with only the persistent objects' bodies.
class PhysicsWorld final : public PhysicsHook {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // One step of `dt` scaled seconds, then the contact events (see the top of this file).
    void step(World& world, float dt) override;

    Vec3 gravity() const;
    void set_gravity(Vec3 g);  // default (0, -9.81, 0)

    // As the free function raycast() above.
    bool raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit& hit, bool hit_triggers = false,
                 const GameObject* ignore = nullptr);

    // Counts for tests and diagnostics, as of the last step.
    size_t collider_count() const;
    size_t body_count() const;
    size_t contact_pair_count() const;

    // Each step's passes of the simulation over its objects visit the bodies and the triggers on
    // them only; static colliders are looked at when they or an ancestor moved. With false, every
    // step runs the passes over all objects as well: the same simulation, at a cost that grows with
    // the static colliders. For tests and measurements that compare the two.
    void set_lean_passes(bool on);

    // Internal: the components call these from their life-cycle steps.
    void add_collider(Collider& c);
    void remove_collider(Collider& c);
    void add_body(Rigidbody& b);
    void remove_body(Rigidbody& b);
    detail::VehicleEntry* add_vehicle(Rigidbody& chassis, const VehicleSpec& shape);
    void remove_vehicle(detail::VehicleEntry* v);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Registers Collider, BoxCollider, SphereCollider, CapsuleCollider and Rigidbody (and the
// RigidbodyConstraints record). Safe to call more than once.
void register_physics_classes();

}  // namespace lifesim
