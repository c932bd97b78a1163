/*
 * A node of the scene tree that stores a local position, rotation and scale and derives world
 * values by walking up parent_. Each object owns its children and behaviours and deletes them with
 * itself. The setters for world position and rotation convert into the parent's space and then use
 * the local setters. When world_ is set, it is told of a new tag, active flag or parent after the
 * object's own fields have changed.
 */
#include "engine/game_object.h"

#include "engine/log.h"
#include "engine/world.h"

namespace lifesim {

GameObject::GameObject(std::string name) : name_(std::move(name)) {}

// Behaviours go first, so their destructors run while the child objects still exist. Nothing here
// unlinks the object from parent_, so a child deleted on its own must leave its parent's children_
// beforehand.
GameObject::~GameObject() {
    for (Behaviour* b : behaviours_) delete b;
    for (GameObject* c : children_) delete c;
}

std::string GameObject::path() const {
    if (!parent_) return name_;
    return parent_->path() + "/" + name_;
}

std::string GameObject::describe() const { return "object \"" + path() + "\""; }

void GameObject::set_tag(std::string_view tag) {
    TagId old = tag_;
    tag_ = intern_tag(tag);
    // Equal texts intern to equal ids, so comparing ids is enough to skip an unchanged tag.
    if (world_ && old != tag_) world_->on_tag_changed(*this, old);
}

void GameObject::set_active(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    if (world_) world_->on_set_active(*this, active);
}

// --- Transform ---------------------------------------------------------------------------------

Vec3 GameObject::position() const {
    if (!parent_) return local_position_;
    return parent_->transform_point(local_position_);
}

Quat GameObject::rotation() const {
    if (!parent_) return local_rotation_;
    return parent_->rotation() * local_rotation_;
}

Vec3 GameObject::lossy_scale() const {
    if (!parent_) return local_scale_;
    return lifesim::scale(parent_->lossy_scale(), local_scale_);
}

void GameObject::world_pose(Vec3& p, Quat& r, Vec3& s) const {
    if (!parent_) {
        p = local_position_;
        r = local_rotation_;
        s = local_scale_;
        return;
    }
    Vec3 pp, ps;
    Quat pr;
    parent_->world_pose(pp, pr, ps);
    // Scale, then rotate, then move: under a parent at x = 10 with scale 2 and no rotation, a
    // local x of 1 ends up at 10 + 2 * 1 = 12.
    p = pp + pr * lifesim::scale(ps, local_position_);
    r = pr * local_rotation_;
    s = lifesim::scale(ps, local_scale_);
}

Vec3 GameObject::transform_point(Vec3 local) const {
    Vec3 p, s;
    Quat r;
    world_pose(p, r, s);
    return p + r * lifesim::scale(s, local);
}

Vec3 GameObject::inverse_transform_point(Vec3 world) const {
    Vec3 p, s;
    Quat r;
    world_pose(p, r, s);
    Vec3 d = r.inverse() * (world - p);
    // Undoes transform_point(): with the object at x = 10 and scale 2, a world x of 12 gives (12 -
    // 10) / 2 = 1. An axis scaled to zero has no inverse and yields 0.
    return {s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : 0};
}

void GameObject::set_position(Vec3 world) {
    set_local_position(parent_ ? parent_->inverse_transform_point(world) : world);
}

void GameObject::set_rotation(Quat world) {
    set_local_rotation(parent_ ? (parent_->rotation().inverse() * world).normalized() : world);
}

void GameObject::watch_transform() {
    // Ancestors of a watched object are watched, so the walk stops at the first one that is.
    for (GameObject* o = this; o && !o->watched_; o = o->parent_) o->watched_ = true;
}

void GameObject::note_moved() {
    if (!world_) return;  // nothing outside the world keeps poses of it
    moved_ = true;
    world_->note_moved(*this);
}

void GameObject::look_at(Vec3 target, Vec3 up) {
    Vec3 d = target - position();
    if (d.length_squared() < 1e-12f) return;
    set_rotation(Quat::look_rotation(d, up));
}

// --- Hierarchy ---------------------------------------------------------------------------------

size_t GameObject::sibling_index() const {
    std::span<GameObject* const> list =
        parent_ ? std::span<GameObject* const>(parent_->children_)
                : (world_ ? world_->roots() : std::span<GameObject* const>{});
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == this) return i;
    // Also the answer for an object with neither parent nor world, so 0 does not prove that it is
    // listed.
    return 0;
}

void GameObject::set_parent(GameObject* new_parent, bool keep_world) {
    if (new_parent == parent_) return;
    // Meeting this object on the way up means the new link would close a cycle, and walks along
    // parent_ such as path() would not end.
    for (GameObject* p = new_parent; p; p = p->parent_)
        if (p == this) {
            log::error("set_parent: " + path() + " cannot become a child of its own descendant " + new_parent->path());
            return;
        }
    // Taken before parent_ changes, since both are computed through the old parent. Without
    // keep_world the local values stay, so the world pose follows the new parent.
    Vec3 wp = position();
    Quat wr = rotation();
    GameObject* old = parent_;
    if (old) std::erase(old->children_, this);
    parent_ = new_parent;
    if (new_parent) new_parent->children_.push_back(this);
    if (keep_world) {
        set_position(wp);
        set_rotation(wr);
    }
    if (watched_) {
        // The new ancestors must report their moves too, and the world pose has changed (or was
        // recomputed) under the new parent.
        if (new_parent) new_parent->watch_transform();
        moved();
    }
    if (world_) world_->on_reparent(*this, old);
}

// An empty path gives the object itself; "a/b" looks for a direct child a, then for b below it.
// Among siblings of the same name only the first is followed, even if the rest of the path then
// fails.
Ref<GameObject> GameObject::find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const GameObject* next = nullptr;
        for (GameObject* c : cur->children_)
            if (c->name_ == part) {
                next = c;
                break;
            }
        if (!next) return {};
        cur = next;
    }
    return Ref<GameObject>(const_cast<GameObject*>(cur));
}

GameObject* GameObject::root() {
    GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

// --- Behaviours --------------------------------------------------------------------------------

Behaviour& GameObject::add_component(const ClassInfo& cls) {
    std::unique_ptr<Behaviour> b = cls.create();
    // attach() reads the field list through class_, so this has to be set first.
    b->class_ = &cls;
    if (world_) return world_->attach_new(*this, std::move(b));
    return *attach(std::move(b));
}

Behaviour* GameObject::attach(std::unique_ptr<Behaviour> b) {
    b->owner_ = this;
    for (auto& f : b->class_->fields) f->name_refs(*b);
    behaviours_.push_back(b.release());
    return behaviours_.back();
}

}  // namespace lifesim
