// Physics components: scene fields, life cycle (joining and leaving the simulation), body
// accessors, the static geometry accessor and class registration.
#include "engine/physics.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "physics_internal.h"

namespace lifesim {

// --- Colliders ---------------------------------------------------------------------------------

void Collider::describe(ClassBuilder<Collider>& c) {
    c.field("center", &Collider::center)
        .field("isTrigger", &Collider::isTrigger)
        .field("walkable", &Collider::walkable)
        .field("friction", &Collider::friction)
        .field("bounciness", &Collider::bounciness);
}

void BoxCollider::describe(ClassBuilder<BoxCollider>& c) { c.base<Collider>().field("size", &BoxCollider::size); }

void SphereCollider::describe(ClassBuilder<SphereCollider>& c) {
    c.base<Collider>().field("radius", &SphereCollider::radius);
}

void CapsuleCollider::describe(ClassBuilder<CapsuleCollider>& c) {
    c.base<Collider>()
        .field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height)
        .field("direction", &CapsuleCollider::direction);
}

// Without a current engine the collider joins no simulation, and nothing here tries again later.
void Collider::on_enable() {
    if (Engine* e = Engine::current()) e->physics().add_collider(*this);
}

// Leaves through the stored physics_ rather than Engine::current(), so the collider is taken out
// of the simulation it belongs to even if another engine is current by then.
void Collider::on_disable() {
    if (physics_) physics_->remove_collider(*this);
}

// Empty while the collider has no entry in the simulation, and also when its entry belongs to no
// body.
Ref<Rigidbody> Collider::attached_rigidbody() const {
    return entry_ && entry_->body ? Ref<Rigidbody>(entry_->body->rb) : Ref<Rigidbody>();
}

// Half the size along the object's own axes, with world scale applied but no rotation, so callers
// must pair it with the object's rotation. Absolute values keep mirrored scales and negative sizes
// from giving negative extents. The casts rely on shape() naming the real class.
Vec3 Collider::local_half_extents() const {
    Vec3 s = game_object().lossy_scale();
    s = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    switch (shape()) {
        case Shape::Box: {
            Vec3 size = static_cast<const BoxCollider*>(this)->size;
            return scale(Vec3{std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)}, s) * 0.5f;
        }
        case Shape::Sphere: {
            // A sphere cannot stretch, so the largest axis scale wins: radius 0.5 under scale (1,
            // 3, 2) gives 1.5 on every axis.
            float r = std::fabs(static_cast<const SphereCollider*>(this)->radius) * std::max({s.x, s.y, s.z});
            return {r, r, r};
        }
        case Shape::Capsule: {
            const auto* c = static_cast<const CapsuleCollider*>(this);
            int axis = std::clamp(c->direction, 0, 2);
            float sa = axis == 0 ? s.x : axis == 1 ? s.y : s.z;
            float so = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
            float r = std::fabs(c->radius) * so;
            // The height includes the round caps, so half of it can never be less than the radius;
            // a shorter capsule becomes a sphere. Radius 0.5, height 2, direction 1 and scale (2,
            // 3, 1) give a radius of 1 and a half height of 3, so the result is (1, 3, 1).
            float half = std::max(std::fabs(c->height) * sa * 0.5f, r);
            Vec3 h{r, r, r};
            (axis == 0 ? h.x : axis == 1 ? h.y : h.z) = half;
            return h;
        }
    }
    return {};
}

Vec3 Collider::world_center() const { return game_object().transform_point(center); }

// --- Rigid bodies ------------------------------------------------------------------------------

void RigidbodyConstraints::describe(RecordBuilder<RigidbodyConstraints>& r) {
    r.field("freezePositionX", &RigidbodyConstraints::freezePositionX)
        .field("freezePositionY", &RigidbodyConstraints::freezePositionY)
        .field("freezePositionZ", &RigidbodyConstraints::freezePositionZ)
        .field("freezeRotationX", &RigidbodyConstraints::freezeRotationX)
        .field("freezeRotationY", &RigidbodyConstraints::freezeRotationY)
        .field("freezeRotationZ", &RigidbodyConstraints::freezeRotationZ);
}

void Rigidbody::describe(ClassBuilder<Rigidbody>& c) {
    c.field("mass", &Rigidbody::mass)
        .field("drag", &Rigidbody::drag)
        .field("angularDrag", &Rigidbody::angularDrag)
        .field("useGravity", &Rigidbody::useGravity)
        .field("isKinematic", &Rigidbody::isKinematic)
        .field("constraints", &Rigidbody::constraints)
        .field("centerOfMass", &Rigidbody::centerOfMass);
}

void Rigidbody::on_enable() {
    if (Engine* e = Engine::current()) e->physics().add_body(*this);
}

void Rigidbody::on_disable() {
    if (physics_) physics_->remove_body(*this);
}

// Before the body joins the simulation, the velocity lives in pending_velocity_, which the setter
// and add_force() also write. Forces still waiting in pending_force_ do not show up here.
Vec3 Rigidbody::velocity() const { return entry_ ? to_vec(entry_->body->getLinearVelocity()) : pending_velocity_; }

// Replaces the velocity, so impulses added earlier while the body was still outside the simulation
// are lost.
void Rigidbody::set_velocity(Vec3 v) {
    if (entry_) entry_->body->setLinearVelocity(to_bt(v));
    else pending_velocity_ = v;
}

Vec3 Rigidbody::angular_velocity() const {
    return entry_ ? to_vec(entry_->body->getAngularVelocity()) : pending_angular_;
}

void Rigidbody::set_angular_velocity(Vec3 w) {
    if (entry_) entry_->body->setAngularVelocity(to_bt(w));
    else pending_angular_ = w;
}

// A kinematic body drops the force at once; it is not kept for a later switch to dynamic. Mass is
// held at 0.001 or more so the division below stays finite.
void Rigidbody::add_force(Vec3 f, ForceMode mode) {
    if (isKinematic) return;
    float m = std::max(mass, 0.001f);
    if (!entry_) {
        // Outside the simulation, pushes are summed up: those that act over time as a force,
        // instant ones as a velocity. With mass 2, an Impulse of 10 adds 5 to the velocity and an
        // Acceleration of 3 adds 6 to the force.
        switch (mode) {
            case ForceMode::Force: pending_force_ += f; break;
            case ForceMode::Acceleration: pending_force_ += f * m; break;
            case ForceMode::Impulse: pending_velocity_ += f / m; break;
            case ForceMode::VelocityChange: pending_velocity_ += f; break;
        }
        return;
    }
    btRigidBody& b = *entry_->body;
    switch (mode) {
        case ForceMode::Force: b.applyCentralForce(to_bt(f)); break;
        case ForceMode::Acceleration: b.applyCentralForce(to_bt(f * m)); break;
        case ForceMode::Impulse: b.applyCentralImpulse(to_bt(f)); break;
        // Bullet applies the linear factor itself for forces and impulses but not in
        // setLinearVelocity(), so it is multiplied in here; otherwise this mode would push a body
        // along an axis whose factor is zero.
        case ForceMode::VelocityChange: b.setLinearVelocity(b.getLinearVelocity() + to_bt(f) * b.getLinearFactor()); break;
    }
}

// --- Static geometry ---------------------------------------------------------------------------

namespace {
// Looks at the object and its ancestors, since a body further up also carries the colliders below
// it. Kinematic bodies count too, so their colliders are not static.
bool has_enabled_body(const GameObject& o) {
    for (const GameObject* p = &o; p; p = p->parent())
        for (Behaviour* b : p->behaviours())
            if (dynamic_cast<Rigidbody*>(b) && b->enabled()) return true;
    return false;
}
}  // namespace

void collect_static_geometry(World& world, std::vector<StaticBox>& out) {
    out.clear();
    // Roots and children are pushed in reverse so that they pop in scene order, parents before
    // children: roots A and B, with C and D under A, come out as A, C, D, B.
    std::vector<GameObject*> stack(world.roots().rbegin(), world.roots().rend());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        // Skipping here also leaves out the whole subtree, because the children are pushed only at
        // the end of the loop body.
        if (!o->active_in_hierarchy()) continue;
        for (Behaviour* b : o->behaviours()) {
            auto* c = dynamic_cast<Collider*>(b);
            // The walk up the parents comes last, so it runs only for enabled colliders that are
            // not triggers.
            if (!c || !c->enabled() || c->isTrigger || has_enabled_body(*o)) continue;
            StaticBox box;
            box.center = c->world_center();
            box.rotation = o->rotation();
            // Spheres and capsules are reported as the box around them, turned with the object.
            box.half_extents = c->local_half_extents();
            box.walkable = c->walkable;
            // A plain pointer to the component, so the list must not be used after the collider is
            // destroyed.
            box.collider = c;
            out.push_back(box);
        }
        for (size_t i = o->child_count(); i-- > 0;) stack.push_back(o->child(i));
    }
}

// --- Registration ------------------------------------------------------------------------------

void register_physics_classes() {
    // Collider is registered ahead of the shapes that name it as their base, and the constraints
    // record ahead of Rigidbody, which has a field of that type.
    auto& r = Registry::get();
    r.record<RigidbodyConstraints>("RigidbodyConstraints", &RigidbodyConstraints::describe);
    r.add<Collider>("Collider", &Collider::describe);
    r.add<BoxCollider>("BoxCollider", &BoxCollider::describe);
    r.add<SphereCollider>("SphereCollider", &SphereCollider::describe);
    r.add<CapsuleCollider>("CapsuleCollider", &CapsuleCollider::describe);
    r.add<Rigidbody>("Rigidbody", &Rigidbody::describe);
}

}  // namespace lifesim
