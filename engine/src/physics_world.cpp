// The simulation: Bullet's dynamics world behind the physics components.
//
// Sections: [Helpers] [Joining and leaving] [The step] [Contacts] [Ray casts] [Vehicles] [World]
//
// Invariants:
// - A component's entry exists exactly while it is part of the simulation. Components ask to join
//   from on_enable (queued, joined at the next step or ray cast) and leave at once from on_disable,
//   so an entry never outlives its component.
// - Every Bullet object is a btRigidBody (static colliders have mass 0); the wheel rays rely on it.
// - A body out of the Bullet world (`in_world` false) has a compound that may name freed shapes;
//   it is rebuilt before anything reads it (join_pending runs before every step, and before a ray
//   cast when something is pending or `rebuild_due`).
// - A static collider's object is watched (GameObject::watch_transform): its pose is looked at only
//   in steps after it or an ancestor moved.
// - `previous` holds the pairs in contact after the last step, sorted by collider serials. Dropping
//   a collider removes its pairs without an exit event.
#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/world.h"
#include "physics_internal.h"

namespace lifesim {

using detail::BodyEntry;
using detail::ColliderEntry;
using detail::ContactEvent;
using detail::ContactPair;
using detail::VehicleEntry;

// =============================================================================================
// [Helpers]
// =============================================================================================

namespace {

// Caps the ray length, so an infinite max_distance still gives a finite end point; raycast scales
// the hit distance by the capped length.
constexpr float kMaxRay = 100000.0f;
// Solid pairs count as touching when their gap is below this (Bullet keeps points up to 2 cm apart).
constexpr float kTouchGap = 0.005f;

Vec3 abs3(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

btTransform make_transform(Vec3 p, Quat r) { return btTransform(to_bt(r), to_bt(p)); }

// The collider's shape in its own frame, with the object's (absolute) scale folded in.
std::unique_ptr<btCollisionShape> make_shape(const Collider& c, Vec3 s) {
    // The shape carries no offset: collider_frame adds the collider's centre. Dimensions have a
    // floor of 5 mm, so a zero size or scale still gives a usable shape.
    switch (c.shape()) {
        case Collider::Shape::Box: {
            Vec3 size = static_cast<const BoxCollider&>(c).size;
            // Bullet boxes take half extents: size 2 at scale 3 gives h = 3. A negative size
            // counts as its absolute value.
            Vec3 h = scale(abs3(size), s) * 0.5f;
            h = {std::max(h.x, 0.005f), std::max(h.y, 0.005f), std::max(h.z, 0.005f)};
            // The margin is a quarter of the thinnest half extent, up to 0.04: a half extent of
            // 0.02 gives 0.005, and from 0.16 upwards the cap applies.
            auto box = std::make_unique<btBoxShape>(to_bt(h));
            // Bullet rounds box corners by the margin; keep it small against thin boxes.
            box->setMargin(std::min(0.04f, 0.25f * std::min({h.x, h.y, h.z})));
            return box;
        }
        case Collider::Shape::Sphere: {
            // A sphere can't be stretched, so the largest axis scale wins: radius 0.5 at scale (1,
            // 2, 1) becomes 1.
            float r = std::fabs(static_cast<const SphereCollider&>(c).radius) * std::max({s.x, s.y, s.z});
            return std::make_unique<btSphereShape>(std::max(r, 0.005f));
        }
        case Collider::Shape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            // A direction outside 0 to 2 is clamped to the nearest axis instead of being rejected.
            int axis = std::clamp(cap.direction, 0, 2);
            float sa = axis == 0 ? s.x : axis == 1 ? s.y : s.z;
            // The length follows the scale along the capsule's axis (sa), the radius the larger
            // scale of the two axes across it (so).
            float so = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
            float r = std::max(std::fabs(cap.radius) * so, 0.005f);
            // Bullet wants the length of the cylinder between the caps, not the full height:
            // height 2 with radius 0.5 leaves 1. A height below the diameter gives 0, which is a
            // sphere.
            float cyl = std::max(0.0f, std::fabs(cap.height) * sa - 2 * r);
            if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, cyl);
            if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cyl);
            return std::make_unique<btCapsuleShape>(r, cyl);
        }
    }
    // Reached when shape() holds a value outside the cases above; the caller still gets a shape,
    // not null.
    return std::make_unique<btSphereShape>(0.5f);
}

// World frame of a collider's shape.
btTransform collider_frame(const Collider& c, Vec3 p, Quat r, Vec3 s) {
    // The scale keeps its sign here, unlike in make_shape: a mirrored object moves the collider's
    // centre to the other side while the shape's size stays positive.
    return make_transform(p + r * scale(s, c.center), r);
}

// World frame of a body: the object's pose moved to the centre of mass.
btTransform body_frame(const GameObject& o, Vec3 com) {
    // The centre of mass is rotated but not scaled by the object. write_back undoes exactly this
    // offset, so the two must change together.
    Vec3 p, s;
    Quat r;
    o.world_pose(p, r, s);
    return make_transform(p + r * com, r);
}

// The nearest simulated, enabled body on the collider's object or an ancestor.
BodyEntry* resolve_body(const Collider& c) {
    // Walks upwards from the collider's own object. A body that is disabled or has not joined yet
    // is passed over, so the collider may attach to one further up; null makes it static.
    for (const GameObject* o = &c.game_object(); o; o = o->parent())
        for (Behaviour* b : o->behaviours())
            if (auto* rb = dynamic_cast<Rigidbody*>(b); rb && rb->is_active_and_enabled()) {
                auto* e = PhysicsWorldAccess::entry(*rb);
                if (e) return e;
            }
    return nullptr;
}

// The root counts as being under itself; a null object is under nothing.
bool is_under(const GameObject* o, const GameObject* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

// Removes in constant time by moving the last element into the gap and correcting its slot. The
// entry `e` is destroyed on the way, which is why its slot is read first, and callers must not
// touch it afterwards. The order of the vector changes.
template <class T>
void swap_remove(std::vector<std::unique_ptr<T>>& v, T& e) {
    size_t slot = e.slot;
    if (slot + 1 != v.size()) {
        v[slot] = std::move(v.back());
        v[slot]->slot = slot;
    }
    v.pop_back();
}

}  // namespace

// The table is symmetric, and has to stay so: Bullet makes a pair when each side's mask contains
// the other's group, so a bit set on one side alone has no effect.
int detail::group_mask(int group) {
    using namespace detail;
    switch (group) {
        case kStaticSolid: return kDynamic | kBodyTrigger;
        case kStaticTrigger: return kDynamic | kKinematic | kBodyTrigger;
        case kDynamic: return kStaticSolid | kStaticTrigger | kDynamic | kKinematic | kBodyTrigger;
        case kKinematic: return kStaticTrigger | kDynamic | kBodyTrigger;
        // Body triggers, which meet every group including their own.
        default: return kStaticSolid | kStaticTrigger | kDynamic | kKinematic | kBodyTrigger;
    }
}

// =============================================================================================
// [Joining and leaving]
// =============================================================================================

void PhysicsWorld::Impl::join_pending() {
    // The queue is swapped out before it is walked. Whatever lands in `pending` meanwhile waits
    // for the next pass, while join_body appends to `pending_work` itself so that its colliders
    // are handled in this one.
    pending_work.clear();
    pending_work.swap(pending);
    // Bodies first, so that colliders enabled in the same frame find them whatever the order.
    const size_t n = pending_work.size();
    for (size_t i = 0; i < n; ++i) {
        if (!pending_work[i].body) continue;
        // The queue holds handles because a component may be gone by the time its turn comes; a
        // null lookup is skipped.
        auto* rb = static_cast<Rigidbody*>(object_table::lookup(pending_work[i].handle));
        if (!rb) continue;
        // The mark is cleared before the checks, so a component that is skipped for being disabled
        // can be queued again when it is enabled.
        PhysicsWorldAccess::unqueue(*rb);
        if (!PhysicsWorldAccess::entry(*rb) && rb->is_active_and_enabled()) join_body(*rb);
    }
    for (size_t i = 0; i < pending_work.size(); ++i) {  // join_body may have appended colliders
        if (pending_work[i].body) continue;
        auto* c = static_cast<Collider*>(object_table::lookup(pending_work[i].handle));
        if (!c) continue;
        PhysicsWorldAccess::unqueue(*c);
        if (!PhysicsWorldAccess::entry(*c) && c->is_active_and_enabled()) join_collider(*c);
    }
    // From here on the steps depend on each other: colliders have joined and flagged their bodies,
    // bodies are rebuilt with them, and vehicles then find their chassis in the world.
    pending_work.clear();
    // Property changes made by code since the last step take effect by rebuilding the body.
    for (auto& b : bodies) {
        // The entry's copies are compared with the live fields. Drag is not in the list because
        // carry_in reads it afresh at each step.
        const Rigidbody& rb = *b->rb;
        if (b->mass != rb.mass || b->kinematic != rb.isKinematic || b->gravity != rb.useGravity ||
            !(b->constraints == rb.constraints) || b->com != rb.centerOfMass)
            b->rebuild = true;
        if (b->rebuild) rebuild_body(*b);
    }
    // Also picks up vehicles whose simulation rebuild_body has just dropped, and those whose
    // chassis was not ready in an earlier pass.
    for (auto& v : vehicles)
        if (!v->vehicle) build_vehicle(*v);
    // Must come last: rebuild_body can set the flag again through drop_vehicle_sim.
    rebuild_due = false;
}

// Creates the entry and a Bullet body with an empty compound, but does not add it to the world.
// The entry starts with `rebuild` set, so join_pending gives it its shapes, mass and group
// afterwards through rebuild_body.
void PhysicsWorld::Impl::join_body(Rigidbody& rb) {
    auto e = std::make_unique<BodyEntry>();
    e->rb = &rb;
    e->handle = rb.handle();
    e->compound = std::make_unique<btCompoundShape>();
    // Mass 1 holds until rebuild_body applies the real one; a zero here would make Bullet flag the
    // body as static.
    btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, e->compound.get());
    ci.m_linearDamping = 0;  // drag is applied by our own rule
    ci.m_angularDamping = 0;
    e->body = std::make_unique<btRigidBody>(ci);
    e->body->setUserPointer(e.get());
    e->body->setUserIndex(detail::kOwnerBody);
    e->body->setWorldTransform(body_frame(rb.game_object(), rb.centerOfMass));
    e->body->setInterpolationWorldTransform(e->body->getWorldTransform());
    // Velocities and force set on the component before it was simulated are handed over here, then
    // cleared so that they count once.
    e->body->setLinearVelocity(to_bt(PhysicsWorldAccess::pending_velocity(rb)));
    e->body->setAngularVelocity(to_bt(PhysicsWorldAccess::pending_angular(rb)));
    Vec3 pf = PhysicsWorldAccess::pending_force(rb);
    if (pf != Vec3{}) e->body->applyCentralForce(to_bt(pf));
    PhysicsWorldAccess::clear_pending(rb);
    e->last_local_position = rb.game_object().local_position();
    e->last_local_rotation = rb.game_object().local_rotation();
    e->slot = bodies.size();
    BodyEntry* raw = e.get();
    // The entry has to be set before the collider search below, because resolve_body passes over
    // bodies without one.
    PhysicsWorldAccess::set_entry(rb, raw);
    bodies.push_back(std::move(e));

    // Colliders already simulated below this body now belong to it.
    scratch_colliders.clear();
    rb.game_object().get_components_in_children<Collider>(scratch_colliders, false);
    for (Collider* c : scratch_colliders) {
        ColliderEntry* ce = PhysicsWorldAccess::entry(*c);
        // Leaves alone colliders that are not simulated yet and those whose nearest body is
        // another one, such as a second Rigidbody further down.
        if (!ce || ce->body == raw || resolve_body(*c) != raw) continue;
        // The collider leaves in its old role and joins again later in the same join_pending pass.
        // Its contact pairs are purged on the way, so contacts that continue are reported as new
        // ones.
        drop_collider(*ce);
        if (PhysicsWorldAccess::queue(*c)) pending_work.push_back({c->handle(), false});
    }
}

// Takes one of two forms. A solid collider on a body becomes a child of that body's compound and
// has no Bullet object; a trigger or a collider without a body gets a mass-0 btRigidBody of its
// own in `own`.
void PhysicsWorld::Impl::join_collider(Collider& c) {
    BodyEntry* body = resolve_body(c);
    auto e = std::make_unique<ColliderEntry>();
    e->collider = &c;
    e->handle = c.handle();
    // The serial was given in add_collider and survives leaving and joining again, so the order of
    // pairs and compound children does not depend on when a collider joined.
    e->serial = PhysicsWorldAccess::serial(c);
    e->trigger = c.isTrigger;
    Vec3 p, s;
    Quat r;
    c.game_object().world_pose(p, r, s);
    e->shape = make_shape(c, abs3(s));
    e->pose_position = p;
    e->pose_rotation = r;
    // Stored with its sign, though the shape uses absolute values, so that a flip to a mirrored
    // scale is noticed as a change in carry_in_colliders.
    e->pose_scale = s;
    e->body = body;
    if (body && !e->trigger) {
        // The compound isn't touched here; join_pending rebuilds flagged bodies once all waiting
        // colliders are in, so ten new colliders cost one rebuild.
        body->children.push_back(e.get());
        body->rebuild = true;
    } else {
        btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, e->shape.get());
        ci.m_friction = c.friction;
        ci.m_restitution = c.bounciness;
        e->own = std::make_unique<btRigidBody>(ci);
        e->own->setUserPointer(e.get());
        e->own->setUserIndex(detail::kOwnerCollider);
        // Contacts are still found for such an object but push nothing. The ray casts also
        // recognise triggers by this flag.
        if (e->trigger) e->own->setCollisionFlags(e->own->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        e->own->setWorldTransform(collider_frame(c, p, r, s));
        int group = e->trigger ? (body ? detail::kBodyTrigger : detail::kStaticTrigger) : detail::kStaticSolid;
        world.addRigidBody(e->own.get(), group, detail::group_mask(group));
        if (body) {
            body->triggers.push_back(e.get());
            // Keeps the trigger from reporting the body it rides on. The btRigidBody stays the
            // same object through rebuilds, so the pointer remains valid while the body's entry
            // lives.
            e->own->setIgnoreCollisionCheck(body->body.get(), true);
            e->own->forceActivationState(DISABLE_DEACTIVATION);  // moves every step: keep its bounds fresh
        } else {
            // Static: its bounds are refreshed by hand when code moves it, not every step; its
            // object reports the moves.
            e->own->forceActivationState(ISLAND_SLEEPING);
            detail::LeanDynamicsWorld::settle_static(*e->own);
            e->is_static = true;
            // Must match the number of static objects in the Bullet world, with drop_collider
            // counting down: begin_step compares the totals and falls back to the full passes when
            // they differ.
            ++statics;
            c.game_object().watch_transform();
        }
    }
    e->slot = colliders.size();
    PhysicsWorldAccess::set_entry(c, e.get());
    colliders.push_back(std::move(e));
}

// Takes the body out of the world, applies the component's current fields and colliders, and adds
// it again. Velocities are kept except on frozen axes. A vehicle on the body is dropped here and
// built again at the end of join_pending.
void PhysicsWorld::Impl::rebuild_body(BodyEntry& b) {
    Rigidbody& rb = *b.rb;
    if (b.vehicle) drop_vehicle_sim(*b.vehicle);
    // Bullet files a body under its group and mask when it is added, so a switch between kinematic
    // and dynamic needs a removal and a new add.
    if (b.in_world) world.removeRigidBody(b.body.get());
    b.in_world = false;
    b.rebuild = false;

    b.mass = rb.mass;
    b.kinematic = rb.isKinematic;
    b.gravity = rb.useGravity;
    b.constraints = rb.constraints;
    b.com = rb.centerOfMass;

    // Serial order makes the compound, and the choice of the collider that supplies friction
    // below, independent of the order of joining.
    std::sort(b.children.begin(), b.children.end(),
              [](const ColliderEntry* x, const ColliderEntry* y) { return x->serial < y->serial; });
    const GameObject& obj = rb.game_object();
    btTransform frame = body_frame(obj, b.com);
    // Child shapes are placed relative to the centre of mass, where Bullet has the body's origin.
    // With a frame at x = 5, a collider at world x = 7 and no rotation, the child sits at x = 2.
    btTransform inv = frame.inverse();
    auto compound = std::make_unique<btCompoundShape>(true, int(b.children.size()));
    for (size_t i = 0; i < b.children.size(); ++i) {
        ColliderEntry& ce = *b.children[i];
        Vec3 p, s;
        Quat r;
        ce.collider->game_object().world_pose(p, r, s);
        // The index in `children` must equal the index in the compound: resolve turns the child
        // number Bullet reports straight into an entry.
        ce.child_index = int(i);
        compound->addChildShape(inv * collider_frame(*ce.collider, p, r, s), ce.shape.get());
    }
    btRigidBody& body = *b.body;
    // The body is pointed at the new compound before the assignment below frees the old one.
    body.setCollisionShape(compound.get());
    b.compound = std::move(compound);
    body.setWorldTransform(frame);
    // Bullet derives a kinematic body's velocity from the difference between these two transforms;
    // setting both keeps a rebuild from counting as motion.
    body.setInterpolationWorldTransform(frame);
    b.last_local_position = obj.local_position();
    b.last_local_rotation = obj.local_rotation();

    // Both bits are cleared first, and the flags are written after setMassProps in each branch,
    // because a zero mass makes Bullet set the static bit itself. A kinematic body must end up
    // with the kinematic bit alone.
    int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.kinematic) {
        body.setMassProps(0, btVector3(0, 0, 0));
        body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    } else {
        // A mass of zero would turn a dynamic body into a static one, so it is held at 0.001 or
        // more.
        btScalar m = std::max(b.mass, 0.001f);
        btVector3 inertia(0, 0, 0);
        // With no shape there is nothing to derive the inertia from, and a zero inertia would stop
        // the body from turning. A mass of 10 gets 1 about each axis.
        if (b.compound->getNumChildShapes() > 0) b.compound->calculateLocalInertia(m, inertia);
        else inertia = btVector3(1, 1, 1) * (0.1f * m);
        body.setMassProps(m, inertia);
        body.setCollisionFlags(flags);
    }
    // Works from the inertia and the orientation set above, so it has to follow both.
    body.updateInertiaTensor();
    const RigidbodyConstraints& k = b.constraints;
    btVector3 linear(k.freezePositionX ? 0 : 1, k.freezePositionY ? 0 : 1, k.freezePositionZ ? 0 : 1);
    btVector3 angular(k.freezeRotationX ? 0 : 1, k.freezeRotationY ? 0 : 1, k.freezeRotationZ ? 0 : 1);
    body.setLinearFactor(linear);
    body.setAngularFactor(angular);
    // Bullet's factors scale forces and impulses only; a frozen axis must also lose its velocity.
    body.setLinearVelocity(body.getLinearVelocity() * linear);
    body.setAngularVelocity(body.getAngularVelocity() * angular);
    // The flag must be right before addRigidBody, which gives world gravity to dynamic bodies that
    // lack it. Bodies without gravity also need the explicit zero, to remove what an earlier add
    // gave them.
    if (b.gravity) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    body.setDamping(0, 0);
    // Bullet has one friction and one restitution per body, so the child with the lowest serial
    // speaks for the whole compound. A body without solid colliders gets 0.6 and 0.
    float friction = b.children.empty() ? 0.6f : b.children.front()->collider->friction;
    float bounce = b.children.empty() ? 0.0f : b.children.front()->collider->bounciness;
    body.setFriction(friction);
    body.setRestitution(bounce);
    int group = b.kinematic ? detail::kKinematic : detail::kDynamic;
    world.addRigidBody(&body, group, detail::group_mask(group));
    body.forceActivationState(DISABLE_DEACTIVATION);  // sleeping bodies would still owe stay events
    b.in_world = true;
    for (ColliderEntry* t : b.triggers) t->own->setIgnoreCollisionCheck(&body, true);
}

// Pairs hold raw entry pointers that gather_contacts follows when it reports stays and exits, so
// they have to go before the entry does.
void PhysicsWorld::Impl::purge_pairs(const ColliderEntry* e) {
    std::erase_if(previous, [e](const ContactPair& p) { return p.a == e || p.b == e; });
}

// Undoes join_collider and destroys the entry, so `e` is dangling afterwards. The component itself
// stays and may be queued again.
void PhysicsWorld::Impl::drop_collider(ColliderEntry& e) {
    purge_pairs(&e);
    if (e.own) world.removeRigidBody(e.own.get());
    if (e.is_static) --statics;
    if (BodyEntry* b = e.body) {
        // An entry with both a body and an object of its own is a trigger. The body's compound
        // does not contain it, so no rebuild is needed.
        if (e.own) {
            std::erase(b->triggers, &e);
        } else {
            std::erase(b->children, &e);
            // The compound still names this shape: take the body out until it is rebuilt.
            if (b->vehicle) drop_vehicle_sim(*b->vehicle);
            // Until join_pending has rebuilt it, the body takes no part in steps or ray casts;
            // `rebuild_due` makes the next ray cast do that first.
            if (b->in_world) world.removeRigidBody(b->body.get());
            b->in_world = false;
            b->rebuild = true;
            rebuild_due = true;
        }
    }
    PhysicsWorldAccess::set_entry(*e.collider, static_cast<ColliderEntry*>(nullptr));
    swap_remove(colliders, e);
}

// Takes the body and everything attached to it out. With `requeue_colliders` they join again at
// the next pass, where resolve_body finds a body further up or leaves them static; without it they
// stay out.
void PhysicsWorld::Impl::drop_body(BodyEntry& b, bool requeue_colliders) {
    if (b.vehicle) drop_vehicle_sim(*b.vehicle);
    if (b.in_world) world.removeRigidBody(b.body.get());
    b.in_world = false;
    std::vector<ColliderEntry*> attached = b.children;
    attached.insert(attached.end(), b.triggers.begin(), b.triggers.end());
    b.children.clear();
    b.triggers.clear();
    for (ColliderEntry* ce : attached) {
        // Read out first, because drop_collider destroys the entry and the component is still
        // needed for queueing.
        Collider* c = ce->collider;
        ce->body = nullptr;  // keeps drop_collider from touching this body
        drop_collider(*ce);
        if (requeue_colliders && PhysicsWorldAccess::queue(*c)) pending.push_back({c->handle(), false});
    }
    PhysicsWorldAccess::set_entry(*b.rb, static_cast<BodyEntry*>(nullptr));
    PhysicsWorldAccess::clear_pending(*b.rb);
    swap_remove(bodies, b);
}

// =============================================================================================
// [The step]
// =============================================================================================

void PhysicsWorld::Impl::carry_in(World& w, float dt) {
    // Brings changes made by code since the last step into Bullet: bodies first, then colliders
    // with objects of their own, then the vehicle controls.
    for (auto& bp : bodies) {
        BodyEntry& b = *bp;
        if (!b.in_world) continue;
        btRigidBody& body = *b.body;
        const GameObject& obj = b.rb->game_object();
        if (b.kinematic) {
            // Bullet derives the kinematic velocity from the move between steps.
            body.setWorldTransform(body_frame(obj, b.com));
            b.last_local_position = obj.local_position();
            b.last_local_rotation = obj.local_rotation();
            // Still the velocity of the previous move; Bullet works out the new one during the
            // step.
            b.pre_step_velocity = to_vec(body.getLinearVelocity());
            continue;
        }
        // The comparison is exact, and on the local pose: moving just a parent does not count, so
        // a dynamic body keeps its world pose and write_back puts the object back there.
        if (obj.local_position() != b.last_local_position || obj.local_rotation() != b.last_local_rotation) {
            btTransform t = body_frame(obj, b.com);
            body.setWorldTransform(t);
            // Both transforms are set, so the move is a jump; the body's velocity stays as it was.
            body.setInterpolationWorldTransform(t);
            b.last_local_position = obj.local_position();
            b.last_local_rotation = obj.local_rotation();
        }
        // Drag 2 at dt 0.02 keeps 0.96 of the velocity. The floor at 0 stops strong drag from
        // reversing it: drag 60 would otherwise give -0.2.
        float lin = std::max(0.0f, 1.0f - b.rb->drag * dt);
        float ang = std::max(0.0f, 1.0f - b.rb->angularDrag * dt);
        if (lin != 1.0f) body.setLinearVelocity(body.getLinearVelocity() * lin);
        if (ang != 1.0f) body.setAngularVelocity(body.getAngularVelocity() * ang);
        // Taken before the solver changes it, so a collision event can tell how fast the bodies
        // met and not how they parted.
        b.pre_step_velocity = to_vec(body.getLinearVelocity());
    }
    carry_in_colliders(w);
    for (auto& vp : vehicles) {
        VehicleEntry& v = *vp;
        if (!v.vehicle) continue;
        int driven = 0;
        // The engine force is split evenly over the driven wheels: 4000 over two gives 2000 each.
        // With no driven wheel the force is 0, which also avoids the division.
        for (const WheelSpec& w : v.shape.wheels) driven += w.driven;
        const int n = v.vehicle->getNumWheels();
        for (int i = 0; i < n; ++i) {
            // Wheel i of the spec is wheel i in Bullet, because build_vehicle adds them in this
            // order.
            const WheelSpec& w = v.shape.wheels[size_t(i)];
            float engine_force = w.driven && driven ? v.engine_force / float(driven) : 0.0f;
            // The brake below is divided over all wheels and multiplied by the step: 3000 on four
            // wheels at dt 0.02 is 15 per wheel. A negative brake counts as 0.
            v.vehicle->applyEngineForce(engine_force, i);
            // Bullet takes the brake as the largest rolling impulse per step.
            v.vehicle->setBrake(std::max(0.0f, v.brake) / float(n) * dt, i);
            v.vehicle->setSteeringValue(w.steered ? v.steer_degrees * kDegToRad : 0.0f, i);
        }
    }
}

namespace {

// Lists the static colliders at and below a moved, watched object. A subtree found without any stops
// being watched, so that a car that once carried a static collider does not cost a walk per step.
bool collect_static(GameObject& o, std::vector<ColliderEntry*>& out) {
    bool found = false;
    for (Behaviour* b : o.behaviours())
        if (auto* c = dynamic_cast<Collider*>(b))
            if (ColliderEntry* e = PhysicsWorldAccess::entry(*c); e && e->own && !e->body) {
                out.push_back(e);
                found = true;
            }
    // A child that is not watched is skipped together with what lies below it. Watching starts
    // again in join_collider when a static collider joins there.
    for (GameObject* child : o.children())
        if (child->transform_watched()) found |= collect_static(*child, out);
    if (!found) o.unwatch_transform();
    return found;
}

}  // namespace

// Colliders with a Bullet object of their own follow their objects: triggers on a body every step,
// static colliders only when their object or an ancestor moved (the world's moved list). They are
// handled in collider order, as a pass over every collider would.
void PhysicsWorld::Impl::carry_in_colliders(World& w) {
    touched.clear();
    // An object and its ancestor may both be in the moved list, so the same collider can be
    // collected twice.
    w.drain_moved([this](GameObject& o) { collect_static(o, touched); });
    for (auto& bp : bodies) touched.insert(touched.end(), bp->triggers.begin(), bp->triggers.end());
    // Slots are unique, so sorting by them also puts duplicates side by side, as std::unique
    // needs.
    std::sort(touched.begin(), touched.end(), [](const ColliderEntry* x, const ColliderEntry* y) { return x->slot < y->slot; });
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (ColliderEntry* ep : touched) {
        ColliderEntry& e = *ep;
        Vec3 p, s;
        Quat r;
        e.collider->game_object().world_pose(p, r, s);
        // Colliders whose object ended up where it was cost nothing more than this comparison.
        if (p == e.pose_position && r == e.pose_rotation && s == e.pose_scale) continue;
        // A shape has its scale built in, so a new scale needs a new shape. The object leaves the
        // world meanwhile, which drops Bullet's cached contacts with the old one, and the old
        // shape is freed after the object has let go of it.
        if (s != e.pose_scale) {
            world.removeRigidBody(e.own.get());
            auto shape = make_shape(*e.collider, abs3(s));
            e.own->setCollisionShape(shape.get());
            e.shape = std::move(shape);
            int group = e.trigger ? (e.body ? detail::kBodyTrigger : detail::kStaticTrigger) : detail::kStaticSolid;
            world.addRigidBody(e.own.get(), group, detail::group_mask(group));
            e.own->forceActivationState(e.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
            if (e.is_static) detail::LeanDynamicsWorld::settle_static(*e.own);
        }
        e.pose_position = p;
        e.pose_rotation = r;
        e.pose_scale = s;
        e.own->setWorldTransform(collider_frame(*e.collider, p, r, s));
        // The step refreshes the bounds of body triggers but passes over static colliders. Without
        // this call a moved one would still be found at its old place.
        if (!e.body) world.updateSingleAabb(e.own.get());
    }
}

// The inverse of body_frame: with the centre of mass at (0, 1, 0) and no rotation, a body at y = 5
// puts its object at y = 4. Kinematic bodies are left out because code decides their pose.
void PhysicsWorld::Impl::write_back() {
    for (auto& bp : bodies) {
        BodyEntry& b = *bp;
        if (!b.in_world || b.kinematic) continue;
        const btTransform& t = b.body->getWorldTransform();
        Quat r = to_quat(t.getRotation());
        GameObject& obj = b.rb->game_object();
        obj.set_position(to_vec(t.getOrigin()) - r * b.com);
        obj.set_rotation(r);
        // Read back from the object, not taken from the values just set: going through the parent
        // may round them, and carry_in's exact comparison would take the difference for a move by
        // code.
        b.last_local_position = obj.local_position();
        b.last_local_rotation = obj.local_rotation();
    }
}

// =============================================================================================
// [Contacts]
// =============================================================================================

ColliderEntry* PhysicsWorld::Impl::resolve(const btCollisionObject* o, int child) const {
    // Finds the entry behind a Bullet object. `child` matters for bodies alone; a negative or
    // out-of-range value falls back to the first collider, and a body without solid colliders
    // gives null.
    if (o->getUserIndex() == detail::kOwnerCollider) return static_cast<ColliderEntry*>(o->getUserPointer());
    if (o->getUserIndex() != detail::kOwnerBody) return nullptr;
    auto* b = static_cast<BodyEntry*>(o->getUserPointer());
    if (b->children.empty()) return nullptr;
    if (child >= 0 && size_t(child) < b->children.size()) return b->children[size_t(child)];
    return b->children.front();
}

namespace {
// Lexicographic order by the two serials. The duplicate removal and the merge in gather_contacts
// both rely on it.
bool pair_less(const ContactPair& x, const ContactPair& y) {
    return x.serial_a != y.serial_a ? x.serial_a < y.serial_a : x.serial_b < y.serial_b;
}
bool same_pair(const ContactPair& x, const ContactPair& y) { return x.serial_a == y.serial_a && x.serial_b == y.serial_b; }
// False for static colliders and for those on kinematic bodies; a solid pair needs at least one
// dynamic side to be reported.
bool is_dynamic(const ColliderEntry* e) { return e->body && !e->body->kinematic; }

Handle body_object_of(const ColliderEntry* e) {
    if (!e->body) return {};
    const GameObject& bo = e->body->rb->game_object();
    // Null for the same object keeps deliver_side from calling its behaviours twice.
    return &bo == &e->collider->game_object() ? Handle{} : bo.handle();
}
}  // namespace

// Reduces Bullet's contact points to one record per collider pair, then compares them with the
// last step's pairs to fill `events`. Nothing is delivered yet.
void PhysicsWorld::Impl::gather_contacts() {
    current.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        for (int j = 0; j < points; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            ColliderEntry* a = resolve(m->getBody0(), pt.m_index0);
            ColliderEntry* b = resolve(m->getBody1(), pt.m_index1);
            // Drops points without an entry on either side and those between colliders of the same
            // body.
            if (!a || !b || a == b || (a->body && a->body == b->body)) continue;
            bool trigger = a->trigger || b->trigger;
            // Triggers need a real overlap, a distance below 0. Solid pairs may have a small gap:
            // 0.004 counts as touching, 0.01 does not.
            if (trigger ? pt.getDistance() >= 0 : (pt.getDistance() > kTouchGap || !(is_dynamic(a) || is_dynamic(b))))
                continue;
            ContactPair p;
            p.trigger = trigger;
            p.point = to_vec(pt.getPositionWorldOnB());
            p.normal = to_vec(pt.m_normalWorldOnB);  // from body 1 towards body 0
            // The lower serial becomes `a`, so a pair looks the same whichever way round Bullet
            // lists it. The normal is flipped with the swap and keeps pointing from b towards a.
            if (a->serial < b->serial) {
                p.a = a, p.b = b;
            } else {
                p.a = b, p.b = a;
                p.normal = -p.normal;
            }
            p.serial_a = p.a->serial;
            p.serial_b = p.b->serial;
            current.push_back(p);
        }
    }
    std::sort(current.begin(), current.end(), pair_less);
    // A box resting on a floor gives several points for one pair; one of them stays and provides
    // the event's point and normal.
    current.erase(std::unique(current.begin(), current.end(), same_pair), current.end());

    events.clear();
    auto emit = [this](const ContactPair& p, ContactEvent::Kind kind) {
        ContactEvent ev;
        ev.kind = kind;
        ev.a = p.a->handle;
        ev.b = p.b->handle;
        ev.a_body_object = body_object_of(p.a);
        ev.b_body_object = body_object_of(p.b);
        ev.point = p.point;
        ev.normal = p.normal;
        // A collider without a body counts as standing still.
        Vec3 va = p.a->body ? p.a->body->pre_step_velocity : Vec3{};
        Vec3 vb = p.b->body ? p.b->body->pre_step_velocity : Vec3{};
        ev.relative_velocity = va - vb;
        events.push_back(ev);
    };
    // Merges two sorted lists. With previous (1,2), (1,4) and current (1,2), (2,3) it emits a stay
    // for (1,2), an exit for (1,4) and an enter for (2,3).
    size_t i = 0, j = 0;
    while (i < previous.size() || j < current.size()) {
        if (j == current.size() || (i < previous.size() && pair_less(previous[i], current[j]))) {
            // An exit carries the point and normal from the last step in which the pair touched,
            // since there are no newer ones.
            emit(previous[i], previous[i].trigger ? ContactEvent::Exit : ContactEvent::CollideExit);
            ++i;
        } else if (i == previous.size() || pair_less(current[j], previous[i])) {
            emit(current[j], current[j].trigger ? ContactEvent::Enter : ContactEvent::Collide);
            ++j;
        } else {
            emit(current[j], current[j].trigger ? ContactEvent::Stay : ContactEvent::CollideStay);
            ++i, ++j;
        }
    }
    // Done before the events are delivered, so a collider dropped by a handler is purged from the
    // list the next step compares with.
    previous.swap(current);
}

namespace {

const char* entry_point_name(ContactEvent::Kind k) {
    switch (k) {
        case ContactEvent::Enter: return "on_trigger_enter";
        case ContactEvent::Stay: return "on_trigger_stay";
        case ContactEvent::Exit: return "on_trigger_exit";
        case ContactEvent::Collide: return "on_collision_enter";
        case ContactEvent::CollideStay: return "on_collision_stay";
        case ContactEvent::CollideExit: return "on_collision_exit";
    }
    return "contact";
}

// Calls the entry point on every enabled behaviour of the object, each call guarded. The object and
// the other collider are looked up again before each call: a handler may switch things off.
void deliver_to(Handle object, const ContactEvent& ev, Handle other_collider, Vec3 normal, Vec3 relative_velocity) {
    // Goes by index and checks the size in each round, because a handler may change the behaviour
    // list under the loop.
    for (size_t i = 0;; ++i) {
        auto* obj = static_cast<GameObject*>(object_table::lookup(object));
        auto* other = static_cast<Collider*>(object_table::lookup(other_collider));
        if (!obj || !other || !obj->active_in_hierarchy() || i >= obj->behaviours().size()) return;
        Behaviour* b = obj->behaviours()[i];
        if (!b->enabled()) continue;
        try {
            switch (ev.kind) {
                case ContactEvent::Enter: b->on_trigger_enter(*other); break;
                case ContactEvent::Stay: b->on_trigger_stay(*other); break;
                case ContactEvent::Exit: b->on_trigger_exit(*other); break;
                case ContactEvent::Collide:
                case ContactEvent::CollideStay:
                case ContactEvent::CollideExit: {
                    Collision c{other, ev.point, normal, relative_velocity};
                    if (ev.kind == ContactEvent::Collide) b->on_collision_enter(c);
                    else if (ev.kind == ContactEvent::CollideStay) b->on_collision_stay(c);
                    else b->on_collision_exit(c);
                    break;
                }
            }
        } catch (...) {
            report_exception(b, entry_point_name(ev.kind), std::current_exception());
        }
    }
}

// Calls the collider's own object first, then the object of its body when that is a different one.
// If the collider is gone by now, neither is called.
void deliver_side(const ContactEvent& ev, Handle self, Handle self_body_object, Handle other, Vec3 normal, Vec3 rv) {
    auto* c = static_cast<Collider*>(object_table::lookup(self));
    if (!c) return;
    Handle self_object = c->game_object().handle();
    deliver_to(self_object, ev, other, normal, rv);
    if (!self_body_object.is_null()) deliver_to(self_body_object, ev, other, normal, rv);
}

}  // namespace

void PhysicsWorld::Impl::deliver_events() {
    // Handlers may enable or disable colliders (which changes `previous`, not `events`) but never
    // step the world, so `events` stays put while we walk it.
    for (size_t i = 0; i < events.size(); ++i) {
        const ContactEvent ev = events[i];
        // Each side gets the normal pointing towards itself and the velocity of its own body minus
        // the other's, hence the negated values for b.
        deliver_side(ev, ev.a, ev.a_body_object, ev.b, ev.normal, ev.relative_velocity);
        deliver_side(ev, ev.b, ev.b_body_object, ev.a, -ev.normal, -ev.relative_velocity);
    }
    events.clear();
}

// =============================================================================================
// [Ray casts]
// =============================================================================================

namespace {

struct RayCallback final : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to, const PhysicsWorld::Impl& impl, bool triggers,
                const GameObject* ignore)
        : ClosestRayResultCallback(from, to), impl_(impl), triggers_(triggers), ignore_(ignore) {}

    // Filters whole Bullet objects before their shapes are tested. It replaces Bullet's group and
    // mask test, so the ray meets objects of every group.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!triggers_ && (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return false;
        const GameObject* owner = nullptr;
        if (o->getUserIndex() == detail::kOwnerCollider)
            owner = &static_cast<const ColliderEntry*>(o->getUserPointer())->collider->game_object();
        else if (o->getUserIndex() == detail::kOwnerBody)
            owner = &static_cast<const BodyEntry*>(o->getUserPointer())->rb->game_object();
        else
            return false;
        // Everything of an ignored object is skipped before the shape test (a car's own body, which
        // its look-ahead ray starts next to). Colliders of a body sit on its object or below it.
        return !(ignore_ && is_under(owner, ignore_));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        // For a hit on a compound, Bullet passes the child's index in the triangle index field;
        // without shape info, resolve gets -1.
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderEntry* e = impl_.resolve(r.m_collisionObject, child);
        // The second check is for an ignored object below a body: the body as a whole passes
        // needsCollision, and its ignored children are sorted out here. Returning the current
        // fraction leaves the best hit as it was.
        if (!e || (ignore_ && is_under(&e->collider->game_object(), ignore_))) return m_closestHitFraction;
        // Bullet reports a hit here when it is nearer than the best so far, so the last entry
        // stored belongs to the closest hit.
        hit_entry = e;
        return ClosestRayResultCallback::addSingleResult(r, normal_in_world);
    }

    ColliderEntry* hit_entry = nullptr;

private:
    const PhysicsWorld::Impl& impl_;
    bool triggers_;
    const GameObject* ignore_;
};

}  // namespace

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit& hit, bool hit_triggers,
                           const GameObject* ignore) {
    Vec3 dir = direction.normalized();
    // The negated comparison also turns away a NaN distance. `hit` is left untouched whenever the
    // result is false.
    if (dir == Vec3{} || !(max_distance > 0)) return false;
    // Colliders enabled since the last step take part; with none, the bodies are as the step left
    // them (field changes made by code apply at the next step, where they matter).
    if (!impl_->pending.empty() || impl_->rebuild_due) impl_->join_pending();
    float dist = std::min(max_distance, kMaxRay);
    btVector3 from = to_bt(origin), to = to_bt(origin + dir * dist);
    RayCallback cb(from, to, *impl_, hit_triggers, ignore);
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit() || !cb.hit_entry) return false;
    hit.collider = cb.hit_entry->collider;
    hit.point = to_vec(cb.m_hitPointWorld);
    hit.normal = to_vec(cb.m_hitNormalWorld.normalized());
    // The fraction refers to the capped ray: 0.25 of a length of 20 is a distance of 5.
    hit.distance = float(cb.m_closestHitFraction) * dist;
    return true;
}

// Uses the current engine's physics; without an engine nothing is hit.
bool raycast(Vec3 origin, Vec3 direction, float max_distance, RaycastHit& hit, bool hit_triggers,
             const GameObject* ignore) {
    Engine* e = Engine::current();
    return e && e->physics().raycast(origin, direction, max_distance, hit, hit_triggers, ignore);
}

// =============================================================================================
// [Vehicles]
// =============================================================================================

void* detail::WheelRaycaster::castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) {
    struct Callback final : btCollisionWorld::ClosestRayResultCallback {
        Callback(const btVector3& f, const btVector3& t, const btCollisionObject* self)
            : ClosestRayResultCallback(f, t), self_(self) {}
        // Replaces Bullet's group and mask test, so a wheel can stand on static, kinematic and
        // dynamic solids alike.
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            return o != self_ && o->hasContactResponse();
        }
        const btCollisionObject* self_;
    } cb(from, to, chassis_);
    world_.rayTest(from, to, cb);
    // Null tells btRaycastVehicle that the wheel has no ground below it.
    if (!cb.hasHit()) return nullptr;
    auto* body = const_cast<btRigidBody*>(btRigidBody::upcast(cb.m_collisionObject));
    if (!body) return nullptr;
    result.m_hitPointInWorld = cb.m_hitPointWorld;
    result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
    result.m_distFraction = cb.m_closestHitFraction;
    return body;
}

// Starts the wheel simulation if the chassis is ready. Otherwise `v.vehicle` stays null and
// join_pending tries again at each pass. A body carries one vehicle at a time.
void PhysicsWorld::Impl::build_vehicle(VehicleEntry& v) {
    auto* rb = static_cast<Rigidbody*>(object_table::lookup(v.chassis));
    BodyEntry* b = rb ? PhysicsWorldAccess::entry(*rb) : nullptr;
    if (!b || !b->in_world || b->kinematic || b->vehicle) return;
    v.raycaster = std::make_unique<detail::WheelRaycaster>(world, b->body.get());
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = v.shape.suspension_stiffness;
    tuning.m_suspensionDamping = v.shape.suspension_damping;
    tuning.m_suspensionCompression = v.shape.suspension_compression;
    tuning.m_frictionSlip = v.shape.friction_slip;
    // Bullet takes this value in centimetres: a travel of 0.3 becomes 30.
    tuning.m_maxSuspensionTravelCm = v.shape.suspension_travel * 100.0f;
    tuning.m_maxSuspensionForce = 1e7f;
    v.vehicle = std::make_unique<btRaycastVehicle>(tuning, b->body.get(), v.raycaster.get());
    // Right is x, up is y and forward is z. The wheel directions below and forward_speed use the
    // same axes.
    v.vehicle->setCoordinateSystem(0, 1, 2);
    for (const WheelSpec& w : v.shape.wheels) {
        // Bullet measures wheel positions from the chassis's centre of mass, so it is subtracted.
        // A changed centre of mass rebuilds the body and, through that, the wheels.
        btWheelInfo& info = v.vehicle->addWheel(to_bt(w.connection - b->com), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                                v.shape.suspension_rest, w.radius, tuning, w.steered);
        info.m_wheelsDampingRelaxation = v.shape.suspension_damping;
        info.m_wheelsDampingCompression = v.shape.suspension_compression;
        // Bullet's tuning has no field for the roll influence, so it is set on the wheel itself.
        info.m_rollInfluence = v.shape.roll_influence;
    }
    // From now on the world updates the vehicle in each step, through a raw pointer that
    // drop_vehicle_sim has to take back.
    world.addVehicle(v.vehicle.get());
    b->vehicle = &v;
    v.body = b;
}

// Ends the wheel simulation but keeps the entry with its spec and controls, so build_vehicle can
// start it again. The vehicle leaves the world before it is freed, and goes before the raycaster
// it points to.
void PhysicsWorld::Impl::drop_vehicle_sim(VehicleEntry& v) {
    rebuild_due = true;
    if (v.vehicle) world.removeVehicle(v.vehicle.get());
    v.vehicle.reset();
    v.raycaster.reset();
    if (v.body) v.body->vehicle = nullptr;
    v.body = nullptr;
}

// Registers the vehicle; its wheels are built in the next join_pending. The returned pointer stays
// valid until remove_vehicle, whatever other vehicles come and go, because the list holds the
// entries by pointer.
VehicleEntry* PhysicsWorld::add_vehicle(Rigidbody& chassis, const VehicleSpec& shape) {
    auto v = std::make_unique<VehicleEntry>();
    v->chassis = chassis.handle();
    v->shape = shape;
    v->slot = impl_->vehicles.size();
    VehicleEntry* raw = v.get();
    impl_->vehicles.push_back(std::move(v));
    impl_->rebuild_due = true;
    return raw;
}

void PhysicsWorld::remove_vehicle(VehicleEntry* v) {
    if (!v) return;
    impl_->drop_vehicle_sim(*v);
    swap_remove(impl_->vehicles, *v);
}

WheelVehicle::~WheelVehicle() { detach(); }

// An earlier attachment is released first, so the object drives one chassis at a time.
void WheelVehicle::attach(Rigidbody& chassis, const VehicleSpec& shape) {
    detach();
    Engine* e = Engine::current();
    if (!e) {
        log::error("WheelVehicle: no engine is running; the wheels of " + static_cast<const Behaviour&>(chassis).describe() + " are not simulated");
        return;
    }
    physics_ = &e->physics();
    entry_ = physics_->add_vehicle(chassis, shape);
}

// May be called repeatedly: the pointers are cleared, and the destructor also ends up here.
void WheelVehicle::detach() {
    if (entry_ && physics_) physics_->remove_vehicle(entry_);
    entry_ = nullptr;
    physics_ = nullptr;
}

// The values are stored and applied by carry_in in each step until they are changed, also across a
// rebuild of the wheels. Without an attached vehicle they are dropped.
void WheelVehicle::set_controls(float engine_force, float brake, float steer_degrees) {
    if (!entry_) return;
    entry_->engine_force = engine_force;
    entry_->brake = brake;
    entry_->steer_degrees = steer_degrees;
}

// The part of the velocity along the chassis's own z axis, negative when it rolls backwards. It is
// 0 while the wheels are not simulated.
float WheelVehicle::forward_speed() const {
    if (!entry_ || !entry_->body) return 0;
    const btRigidBody& b = *entry_->body->body;
    btVector3 fwd = b.getWorldTransform().getBasis().getColumn(2);
    return float(fwd.dot(b.getLinearVelocity()));
}

bool WheelVehicle::wheel_pose(size_t i, Vec3& position, Quat& rotation) const {
    if (!entry_ || !entry_->vehicle || i >= size_t(entry_->vehicle->getNumWheels())) return false;
    // Recomputes the wheel from the chassis's current transform, since that may have changed after
    // the vehicle's own update. The outputs are written on success alone.
    entry_->vehicle->updateWheelTransform(int(i), true);
    const btTransform& t = entry_->vehicle->getWheelInfo(int(i)).m_worldTransform;
    position = to_vec(t.getOrigin());
    rotation = to_quat(t.getRotation());
    return true;
}

bool WheelVehicle::wheel_on_ground(size_t i) const {
    if (!entry_ || !entry_->vehicle || i >= size_t(entry_->vehicle->getNumWheels())) return false;
    return entry_->vehicle->getWheelInfo(int(i)).m_raycastInfo.m_isInContact;
}

// =============================================================================================
// [Lean dynamics world]
// =============================================================================================

namespace detail {

// btSimulationIslandManager's two passes over every object, limited to the awake ones. The
// numbering, the union-find and the array indices stored in it come out as in the full passes,
// because the awake objects are visited in array order and the static colliders left out neither
// get a number nor change.
class LeanDynamicsWorld::Islands final : public btSimulationIslandManager {
public:
    explicit Islands(const LeanDynamicsWorld& w) : world_(w) {}

    void updateActivationState(btCollisionWorld* cw, btDispatcher* dispatcher) override {
        if (!world_.awake_) return btSimulationIslandManager::updateActivationState(cw, dispatcher);
        int index = 0;
        for (btCollisionObject* o : *world_.awake_) {
            // Dynamic bodies get consecutive numbers and others are skipped: awake objects
            // dynamic, trigger, dynamic get 0, none, 1, and the union-find has two elements.
            if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
            o->setCompanionId(-1);
            o->setHitFraction(1);
        }
        // Has to follow the loop: the size is the count just made, and findUnions reads the tags
        // as indices.
        initUnionFind(index);
        findUnions(dispatcher, cw);
    }

    void storeIslandActivationState(btCollisionWorld* cw) override {
        if (!world_.awake_) return btSimulationIslandManager::storeIslandActivationState(cw);
        int index = 0;
        for (btCollisionObject* o : *world_.awake_) {
            if (!o->isStaticOrKinematicObject()) {
                // `index` counts the dynamic bodies again in the same order as
                // updateActivationState, so element and body match. The list must not change
                // between the two passes.
                o->setIslandTag(getUnionFind().find(index));
                // The index in the world's full array is stored, not the position in the awake
                // list, because Bullet looks the body up there when it builds the islands.
                getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();
                o->setCompanionId(-1);
                ++index;
            } else {
                o->setIslandTag(-1);
                o->setCompanionId(-2);
            }
        }
    }

private:
    const LeanDynamicsWorld& world_;
};

LeanDynamicsWorld::LeanDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                                     btConstraintSolver* solver, btCollisionConfiguration* config)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config) {
    // Bullet's world frees its island manager with btAlignedFree when it owns it.
    if (m_ownsIslandManager) {
        m_islandManager->~btSimulationIslandManager();
        btAlignedFree(m_islandManager);
    }
    // Sized for Islands, which is larger than the base class by its reference to this world.
    m_islandManager = new (btAlignedAlloc(sizeof(Islands), 16)) Islands(*this);
    m_ownsIslandManager = true;
}

// Sorts the caller's vector in place and keeps a pointer to it, so it must stay unchanged until
// end_step. With 3 awake and 10 static objects, a world of 14 leaves the full passes on.
void LeanDynamicsWorld::begin_step(std::vector<btCollisionObject*>& awake, size_t statics) {
    awake_ = nullptr;
    if (awake.size() + statics != size_t(getNumCollisionObjects())) return;  // unknown objects: full passes
    std::sort(awake.begin(), awake.end(), [](const btCollisionObject* x, const btCollisionObject* y) {
        return x->getWorldArrayIndex() < y->getWorldArrayIndex();
    });
    awake_ = &awake;
}

// The values the island passes give a static object every step.
void LeanDynamicsWorld::settle_static(btCollisionObject& o) {
    o.setIslandTag(-1);
    o.setCompanionId(-2);
    o.setHitFraction(1);
}

void LeanDynamicsWorld::updateAabbs() {
    // The forced mode asks for the bounds of all objects, which the awake list can't provide.
    if (!awake_ || m_forceUpdateAllAabbs) return btDiscreteDynamicsWorld::updateAabbs();
    for (btCollisionObject* o : *awake_)
        if (o->isActive()) updateSingleAabb(o);
}

// Here Bullet turns the move of a kinematic body into its velocity. Static colliders have none, so
// leaving them out changes nothing.
void LeanDynamicsWorld::saveKinematicState(btScalar dt) {
    if (!awake_) return btDiscreteDynamicsWorld::saveKinematicState(dt);
    for (btCollisionObject* o : *awake_)
        if (btRigidBody* body = btRigidBody::upcast(o);
            body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
            body->saveKinematicState(dt);
}

}  // namespace detail

// =============================================================================================
// [World]
// =============================================================================================

PhysicsWorld::Impl::Impl() {
    world.setGravity(btVector3(0, -9.81f, 0));
    // Bullet would otherwise refresh sleeping objects' bounds in each step. With this off, a moved
    // static collider depends on carry_in_colliders to update them.
    world.setForceUpdateAllAabbs(false);
}

PhysicsWorld::Impl::~Impl() {
    // Normally empty by now (objects leave before the physics world goes); make sure no Bullet
    // object outlives the world and no component keeps a dangling entry.
    while (!vehicles.empty()) {
        // Vehicles go first because they point to chassis bodies, and the world must let go of
        // them before they are freed.
        drop_vehicle_sim(*vehicles.back());
        vehicles.pop_back();
    }
    while (!bodies.empty()) drop_body(*bodies.back(), false);
    while (!colliders.empty()) drop_collider(*colliders.back());
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

// Runs one step in a fixed order: waiting components join, changes by code go in, Bullet
// simulates, poses come back, contacts are compared and events delivered. Handlers run last and so
// see the finished poses. A zero, negative or NaN dt does nothing.
void PhysicsWorld::step(World& w, float dt) {
    if (!(dt > 0)) return;
    Impl& m = *impl_;
    m.join_pending();
    m.carry_in(w, dt);
    m.awake.clear();
    for (auto& b : m.bodies) {
        // A body outside the world is left out, since begin_step checks this list against the
        // world's object count.
        if (b->in_world) m.awake.push_back(b->body.get());
        for (ColliderEntry* t : b->triggers) m.awake.push_back(t->own.get());
    }
    if (m.lean) m.world.begin_step(m.awake, m.statics);
    // Zero substeps makes Bullet advance by exactly dt in one go, without keeping a remainder for
    // later.
    m.world.stepSimulation(dt, 0, dt);
    // Ends the use of `awake` before handlers can remove objects that it still names.
    m.world.end_step();
    m.write_back();
    m.gather_contacts();
    m.deliver_events();
}

Vec3 PhysicsWorld::gravity() const { return to_vec(impl_->world.getGravity()); }
// Bullet passes the new value on to the bodies in the world, except those flagged in rebuild_body
// as having no gravity.
void PhysicsWorld::set_gravity(Vec3 g) { impl_->world.setGravity(to_bt(g)); }

size_t PhysicsWorld::collider_count() const { return impl_->colliders.size(); }
size_t PhysicsWorld::body_count() const { return impl_->bodies.size(); }
size_t PhysicsWorld::contact_pair_count() const { return impl_->previous.size(); }
// Takes effect at the next step; when off, begin_step is not called and Bullet's full passes run.
void PhysicsWorld::set_lean_passes(bool on) { impl_->lean = on; }

// Queues the collider; join_pending does the work. Serial 0 means none given yet, so a collider
// that is enabled again keeps its first one.
void PhysicsWorld::add_collider(Collider& c) {
    PhysicsWorldAccess::set_physics(c, this);
    if (PhysicsWorldAccess::serial(c) == 0) PhysicsWorldAccess::set_serial(c, impl_->next_serial++);
    if (PhysicsWorldAccess::queue(c)) impl_->pending.push_back({c.handle(), false});
}

// Leaves at once. A collider that is still waiting has no entry and stays in the queue, where
// join_pending skips it if it is disabled by then.
void PhysicsWorld::remove_collider(Collider& c) {
    if (ColliderEntry* e = PhysicsWorldAccess::entry(c)) impl_->drop_collider(*e);
}

void PhysicsWorld::add_body(Rigidbody& b) {
    PhysicsWorldAccess::set_physics(b, this);
    if (PhysicsWorldAccess::queue(b)) impl_->pending.push_back({b.handle(), true});
}

// The colliders are queued again, so they go on as part of a body further up or as static ones.
void PhysicsWorld::remove_body(Rigidbody& b) {
    if (BodyEntry* e = PhysicsWorldAccess::entry(b)) impl_->drop_body(*e, true);
}

}  // namespace lifesim
