// Private to the engine: the simulation records behind the physics components (Bullet types).
#pragma once

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/physics.h"

namespace lifesim {

inline btVector3 to_bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion to_bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 to_vec(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
inline Quat to_quat(const btQuaternion& q) { return {float(q.x()), float(q.y()), float(q.z()), float(q.w())}; }

namespace detail {

// Broadphase groups. Pairs are made only where an event or a response can come of them: never
// between two static colliders, nor between a kinematic body and a static solid.
enum PhysicsGroup : int {
    kStaticSolid = 1 << 0,
    kStaticTrigger = 1 << 1,
    kDynamic = 1 << 2,
    kKinematic = 1 << 3,
    kBodyTrigger = 1 << 4,  // a trigger that moves with a body
};
int group_mask(int group);

// What a Bullet object's user index says its user pointer is.
enum OwnerKind : int { kOwnerCollider = 1, kOwnerBody = 2 };

struct BodyEntry;

struct ColliderEntry {
    Collider* collider = nullptr;
    Handle handle;
    uint64_t serial = 0;
    bool trigger = false;
    BodyEntry* body = nullptr;  // the body it moves with (part of it, or following it when a trigger)
    int child_index = -1;       // position in the body's compound (solid colliders on a body)
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btRigidBody> own;  // static colliders and triggers: an object of their own
    Vec3 pose_position{};              // world pose last given to `own`
    Quat pose_rotation{};
    Vec3 pose_scale{};
    bool is_static = false;  // `own` is a static collider's (no body): it sleeps in the Bullet world
    size_t slot = 0;  // index in Impl::colliders
};

struct BodyEntry {
    Rigidbody* rb = nullptr;
    Handle handle;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<ColliderEntry*> children;  // solid colliders, compound order
    std::vector<ColliderEntry*> triggers;  // triggers following the body
    bool rebuild = true;
    bool in_world = false;
    // Properties as last applied to Bullet.
    float mass = 0;
    bool kinematic = false;
    bool gravity = true;
    RigidbodyConstraints constraints;
    Vec3 com{};
    // The object's local pose as the physics last wrote or read it; a difference means code moved it.
    Vec3 last_local_position{};
    Quat last_local_rotation{};
    Vec3 pre_step_velocity{};
    VehicleEntry* vehicle = nullptr;
    size_t slot = 0;
};

// Wheel rays that skip the chassis itself and every trigger.
class WheelRaycaster final : public btVehicleRaycaster {
public:
    WheelRaycaster(btDynamicsWorld& world, const btCollisionObject* chassis) : world_(world), chassis_(chassis) {}
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override;

private:
    btDynamicsWorld& world_;
    const btCollisionObject* chassis_;
};

struct VehicleEntry {
    Handle chassis;  // the Rigidbody
    VehicleSpec shape;
    BodyEntry* body = nullptr;  // set while the wheels are simulated
    std::unique_ptr<WheelRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    float engine_force = 0, brake = 0, steer_degrees = 0;
    size_t slot = 0;
};

struct ContactPair {
    uint64_t serial_a = 0, serial_b = 0;  // serial_a < serial_b
    ColliderEntry* a = nullptr;
    ColliderEntry* b = nullptr;
    bool trigger = false;
    Vec3 point{}, normal{};  // normal points from b towards a
};

struct ContactEvent {
    enum Kind : uint8_t { Enter, Stay, Exit, Collide, CollideStay, CollideExit } kind = Enter;
    Handle a, b;                      // the colliders
    Handle a_body_object, b_body_object;  // objects of their bodies (null when none or the same object)
    Vec3 point{}, normal{};           // normal from b towards a
    Vec3 relative_velocity{};         // a's body minus b's body, before the step
};

struct PendingJoin {
    Handle handle;
    bool body;
};

// Bullet's dynamics world with the per-step passes over every collision object (kinematic state,
// bounds, simulation islands) limited to the objects that can change during a step: the bodies and
// the triggers that follow them. Static colliders sleep; for them those passes only rewrite the same
// values (no kinematic state, bounds left alone, island -1), which they are given once when they
// join (`settle_static`). The passes visit the awake objects in the world's own array order, so
// the simulation is the same as Bullet's, step for step.
//
// `awake` is set for the duration of a step; outside a step, or when it does not account for every
// object that is not a static collider, the plain passes run.
class LeanDynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    LeanDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                      btCollisionConfiguration* config);

    // Bodies and body triggers in the world, in any order, and how many static colliders there are.
    void begin_step(std::vector<btCollisionObject*>& awake, size_t statics);
    void end_step() { awake_ = nullptr; }
    static void settle_static(btCollisionObject& o);

    void updateAabbs() override;

protected:
    void saveKinematicState(btScalar dt) override;

private:
    class Islands;
    friend class Islands;
    const std::vector<btCollisionObject*>* awake_ = nullptr;
};

}  // namespace detail

// The physics sources' way into the components' private simulation state.
struct PhysicsWorldAccess {
    static detail::ColliderEntry* entry(const Collider& c) { return c.entry_; }
    static detail::BodyEntry* entry(const Rigidbody& b) { return b.entry_; }
    static void set_entry(Collider& c, detail::ColliderEntry* e) { c.entry_ = e; }
    static void set_entry(Rigidbody& b, detail::BodyEntry* e) { b.entry_ = e; }
    static PhysicsWorld* physics(const Collider& c) { return c.physics_; }
    static PhysicsWorld* physics(const Rigidbody& b) { return b.physics_; }
    static void set_physics(Collider& c, PhysicsWorld* p) { c.physics_ = p; }
    static void set_physics(Rigidbody& b, PhysicsWorld* p) { b.physics_ = p; }
    // Marks the component as waiting to join; false when it already was (so it is queued once).
    static bool queue(Collider& c) { return !std::exchange(c.queued_, true); }
    static bool queue(Rigidbody& b) { return !std::exchange(b.queued_, true); }
    static void unqueue(Collider& c) { c.queued_ = false; }
    static void unqueue(Rigidbody& b) { b.queued_ = false; }
    static uint64_t serial(const Collider& c) { return c.serial_; }
    static void set_serial(Collider& c, uint64_t s) { c.serial_ = s; }
    static Vec3 pending_velocity(const Rigidbody& b) { return b.pending_velocity_; }
    static Vec3 pending_angular(const Rigidbody& b) { return b.pending_angular_; }
    static Vec3 pending_force(const Rigidbody& b) { return b.pending_force_; }
    static void clear_pending(Rigidbody& b) { b.pending_velocity_ = b.pending_angular_ = b.pending_force_ = Vec3{}; }
};

struct PhysicsWorld::Impl {
    Impl();
    ~Impl();

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    detail::LeanDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<detail::ColliderEntry>> colliders;
    std::vector<std::unique_ptr<detail::BodyEntry>> bodies;
    std::vector<std::unique_ptr<detail::VehicleEntry>> vehicles;
    std::vector<detail::PendingJoin> pending, pending_work;
    std::vector<detail::ContactPair> previous, current;
    std::vector<detail::ContactEvent> events;
    std::vector<Collider*> scratch_colliders;
    std::vector<detail::ColliderEntry*> touched;  // colliders whose pose is looked at this step
    std::vector<btCollisionObject*> awake;        // bodies and body triggers, for the step's passes
    size_t statics = 0;                           // static colliders in the Bullet world
    bool lean = true;                             // see PhysicsWorld::set_lean_passes
    uint64_t next_serial = 1;
    // A body or vehicle waits to be rebuilt outside the regular step (a collider of it left); ray
    // casts then join first, like they do for pending joins.
    bool rebuild_due = false;

    // Structure.
    void join_pending();
    void join_body(Rigidbody& rb);
    void join_collider(Collider& c);
    void rebuild_body(detail::BodyEntry& b);
    void drop_collider(detail::ColliderEntry& e);
    void drop_body(detail::BodyEntry& b, bool requeue_colliders);
    void build_vehicle(detail::VehicleEntry& v);
    void drop_vehicle_sim(detail::VehicleEntry& v);
    void purge_pairs(const detail::ColliderEntry* e);

    // The step.
    void carry_in(World& w, float dt);
    void carry_in_colliders(World& w);
    void write_back();
    void gather_contacts();
    void deliver_events();
    detail::ColliderEntry* resolve(const btCollisionObject* o, int child) const;
};

}  // namespace lifesim
