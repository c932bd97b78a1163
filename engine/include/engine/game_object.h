// Scene objects: name, tag, active flags, transform, ordered children and behaviours.
//
// Objects are owned by the World; game code never deletes them, it asks for destroy() which takes
// effect at the end of the frame. Until then a destroyed object stays in its parent's children at its
// place, keeps running, and its children go with it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/tags.h"

namespace lifesim {

class Behaviour;
class World;
struct ClassInfo;

class GameObject final : public Object {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void set_name(std::string n) { name_ = std::move(n); }
    // "Root/Child/Grandchild" from the scene root.
    std::string path() const;
    std::string describe() const override;

    // --- Tags -----------------------------------------------------------------------------------
    TagId tag() const { return tag_; }
    const std::string& tag_name() const { return tag_text(tag_); }
    void set_tag(std::string_view tag);
    bool compare_tag(std::string_view tag) const { return tag_text(tag_) == tag; }
    bool compare_tag(TagId tag) const { return tag_ == tag; }

    // --- Activation -----------------------------------------------------------------------------
    bool active_self() const { return active_self_; }
    // Own flag and every ancestor's, for objects in the world; false while not yet in the world.
    bool active_in_hierarchy() const { return active_in_hierarchy_; }
    // Changes the own flag; the subtree's behaviours get their enabled/disabled steps at once.
    void set_active(bool active);

    // Marked to survive scene loads (with its children). Only roots can be persistent.
    bool persistent() const { return persistent_; }
    void set_persistent(bool p) { persistent_ = p; }
    bool destroy_pending() const { return destroy_pending_; }
    bool in_world() const { return world_ != nullptr; }

    // --- Transform (local values relative to the parent) ----------------------------------------
    Vec3 local_position() const { return local_position_; }
    Quat local_rotation() const { return local_rotation_; }
    Vec3 local_scale() const { return local_scale_; }
    void set_local_position(Vec3 p) {
        local_position_ = p;
        moved();
    }
    void set_local_rotation(Quat q) {
        local_rotation_ = q;
        moved();
    }
    void set_local_scale(Vec3 s) {
        local_scale_ = s;
        moved();
    }
    Vec3 local_euler_angles() const { return local_rotation_.euler_angles(); }
    void set_local_euler_angles(Vec3 deg) { set_local_rotation(Quat::euler(deg)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossy_scale() const;
    void set_position(Vec3 world);
    void set_rotation(Quat world);
    Vec3 euler_angles() const { return rotation().euler_angles(); }
    void set_euler_angles(Vec3 deg) { set_rotation(Quat::euler(deg)); }
    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }
    void translate(Vec3 world_delta) { set_position(position() + world_delta); }
    void rotate(Vec3 euler_deg) { set_local_rotation(local_rotation_ * Quat::euler(euler_deg)); }
    void look_at(Vec3 world_target, Vec3 up = Vec3::up());
    // World position, rotation and scale in one walk up the parents, with the same arithmetic as
    // position(), rotation() and lossy_scale() each doing their own walk.
    void world_pose(Vec3& position, Quat& rotation, Vec3& scale) const;
    Vec3 transform_point(Vec3 local) const;
    Vec3 inverse_transform_point(Vec3 world) const;

    // --- Transform change tracking --------------------------------------------------------------
    // A system that keeps a world pose derived from this object (the physics, for a static
    // collider) watches it: from then on every change of its transform, of an ancestor's or of its
    // parent is reported once to the world's moved list (World::drain_moved) until the next drain.
    // Watching marks the ancestors too, so moving any of them is reported on the way down. Moves of
    // objects nobody watches cost one flag test.
    void watch_transform();
    bool transform_watched() const { return watched_; }
    // For the watcher: nothing at or below this object needs reporting any more. Only call it when
    // no child is still watched, so that every watched object keeps watched ancestors.
    void unwatch_transform() { watched_ = false; }

    // --- Hierarchy ------------------------------------------------------------------------------
    GameObject* parent() const { return parent_; }
    size_t child_count() const { return children_.size(); }
    // The i-th child in order; nullptr past the end.
    GameObject* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    std::span<GameObject* const> children() const { return children_; }
    size_t sibling_index() const;
    // Moves under `new_parent` (nullptr = scene root) as its last child. keep_world keeps the world
    // pose. Activation follows the new parent's state.
    void set_parent(GameObject* new_parent, bool keep_world = true);
    // Descendant by relative path "Child/Grandchild" (inactive ones included); empty Ref if none.
    Ref<GameObject> find(std::string_view path) const;
    GameObject* root();

    // --- Behaviours -----------------------------------------------------------------------------
    std::span<Behaviour* const> behaviours() const { return behaviours_; }
    // Adds a behaviour of class T; its created/enabled steps run at once if the object is active.
    template <class T>
    T& add_component();
    Behaviour& add_component(const ClassInfo& cls);
    // First behaviour of class T (or derived) on this object; empty Ref if none.
    template <class T>
    Ref<T> get_component() const;
    template <class T>
    void get_components(std::vector<T*>& out) const;
    // This object first, then each ancestor.
    template <class T>
    Ref<T> get_component_in_parent() const;
    // This object first, then descendants depth-first; inactive descendants only if asked.
    template <class T>
    Ref<T> get_component_in_children(bool include_inactive = false) const;
    template <class T>
    void get_components_in_children(std::vector<T*>& out, bool include_inactive = false) const;

    World* world() const { return world_; }

private:
    friend class World;
    friend class SceneBuild;
    Behaviour* attach(std::unique_ptr<Behaviour> b);
    void moved() {
        if (watched_ && !moved_) note_moved();
    }
    void note_moved();

    std::string name_;
    TagId tag_ = kUntagged;
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;
    bool persistent_ = false;
    bool destroy_pending_ = false;
    int32_t tag_slot_ = -1;  // position in the world's tag index, -1 when not indexed
    bool watched_ = false;   // see watch_transform()
    bool moved_ = false;     // in the world's moved list

    Vec3 local_position_{};
    Quat local_rotation_{};
    Vec3 local_scale_ = Vec3::one();

    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;  // owned through the world
    std::vector<Behaviour*> behaviours_;  // owned by this object
    World* world_ = nullptr;
};

}  // namespace lifesim

#include "engine/behaviour.h"

namespace lifesim {

template <class T>
T& GameObject::add_component() {
    return static_cast<T&>(add_component(class_of<T>()));
}

template <class T>
Ref<T> GameObject::get_component() const {
    for (Behaviour* b : behaviours_)
        if (auto* t = dynamic_cast<T*>(b)) return Ref<T>(t);
    return {};
}

template <class T>
void GameObject::get_components(std::vector<T*>& out) const {
    for (Behaviour* b : behaviours_)
        if (auto* t = dynamic_cast<T*>(b)) out.push_back(t);
}

template <class T>
Ref<T> GameObject::get_component_in_parent() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (auto r = o->get_component<T>()) return r;
    return {};
}

template <class T>
Ref<T> GameObject::get_component_in_children(bool include_inactive) const {
    if (auto r = get_component<T>()) return r;
    for (GameObject* c : children_) {
        if (!include_inactive && !c->active_self_) continue;
        if (auto r = c->get_component_in_children<T>(include_inactive)) return r;
    }
    return {};
}

template <class T>
void GameObject::get_components_in_children(std::vector<T*>& out, bool include_inactive) const {
    get_components(out);
    for (GameObject* c : children_)
        if (include_inactive || c->active_self_) c->get_components_in_children(out, include_inactive);
}

}  // namespace lifesim
