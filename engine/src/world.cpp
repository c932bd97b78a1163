// The world: object registration, activation, update lists, tags, copies and destruction.
//
// Sections: [Entry points] [Objects] [Activation] [Update lists] [Tags] [Copies] [Destruction]
//
// Invariants:
// - A behaviour is "live" (in_lists_) exactly while it is awake, enabled and its object is active in
//   the hierarchy; on_enable ran when it became live and on_disable runs when it stops being live.
// - A live, started behaviour sits in the update list of every step its class overrides; while a
//   list is being iterated, additions wait in `pending` and removals leave null holes, both settled
//   after the iteration, so that nothing added during a phase runs in that phase.
#include "engine/world.h"

#include <algorithm>
#include <cassert>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/registry.h"

namespace lifesim {

// =============================================================================================
// [Entry points]
// =============================================================================================

void report_exception(const Behaviour* b, const char* what, std::exception_ptr e) {
    // With no behaviour, only the step name is logged. With one, its class, the step and the
    // object's path are joined, so the behaviour and its owner must still be alive here.
    std::string where = b ? (b->class_name() + "." + what + " on \"" + b->game_object().path() + "\"") : what;
    try {
        // Rethrowing lets the handlers below sort the stored exception by type. They are tried in
        // order, so the more general ones must stay last.
        std::rethrow_exception(e);
    } catch (const MissingReference& m) {
        log::error(std::string("MissingReferenceException: ") + m.what() + " (in " + where + ")");
    } catch (const std::exception& x) {
        log::error(std::string("Exception: ") + x.what() + " (in " + where + ")");
    } catch (...) {
        log::error("Exception of unknown type (in " + where + ")");
    }
}

// Runs any callable under the same reporting as the steps; the result is false when it threw, and
// the exception goes no further.
bool guarded_call(Behaviour* b, const char* what, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        report_exception(b, what, std::current_exception());
        return false;
    }
}

namespace {
template <void (Behaviour::*M)()>
void call_step(Behaviour& b, const char* what) {
    // An exception ends here, after being logged, so the caller's bookkeeping that follows a step
    // (list changes, unlinking, deletion) still runs.
    try {
        (b.*M)();
    } catch (...) {
        report_exception(&b, what, std::current_exception());
    }
}
}  // namespace

World::World() = default;

World::~World() { clear_all(); }

// =============================================================================================
// [Objects]
// =============================================================================================

GameObject& World::create(std::string name, GameObject* parent) {
    return adopt(std::make_unique<GameObject>(std::move(name)), parent);
}

// Gives the object, its behaviours and then its whole subtree their handles, and resets each
// child's parent link. It runs no behaviour code, so the whole tree can be looked up before the
// first awake().
void World::register_tree(GameObject& obj) {
    obj.world_ = this;
    obj.handle_ = object_table::add(&obj);
    ++object_count_;
    for (Behaviour* b : obj.behaviours_) b->handle_ = object_table::add(b);
    for (GameObject* c : obj.children_) {
        c->parent_ = &obj;
        register_tree(*c);
    }
}

// Takes ownership out of the unique_ptr; from here the tree hangs on raw pointers until
// destroy_now() deletes it. The order is link, register, activate, because activation reads the
// parent's state and awake() may need handles. With activate false, the tree is registered but
// stays asleep.
GameObject& World::adopt(std::unique_ptr<GameObject> root, GameObject* parent, bool activate) {
    GameObject* raw = root.release();
    raw->parent_ = parent;
    if (parent) parent->children_.push_back(raw);
    else roots_.push_back(raw);
    register_tree(*raw);
    if (activate) activate_tree(*raw);
    return *raw;
}

void World::activate_tree(GameObject& obj) {
    bool parent_active = obj.parent_ ? obj.parent_->active_in_hierarchy_ : true;
    if (parent_active && obj.active_self_) hierarchy_changed(obj, true);
}

// On an inactive object only the handle is set; awake() then waits until hierarchy_changed() finds
// awoken_ still false.
Behaviour& World::attach_new(GameObject& obj, std::unique_ptr<Behaviour> b) {
    Behaviour* raw = obj.attach(std::move(b));
    raw->handle_ = object_table::add(raw);
    if (obj.active_in_hierarchy_) {
        raw->awoken_ = true;
        call_step<&Behaviour::awake>(*raw, "awake");
        // awake() may have switched the behaviour or the object off, so both are tested again. It
        // may also have made the behaviour live already, since awoken_ was set first; the
        // in_lists_ test prevents a second on_enable().
        if (raw->enabled_ && obj.active_in_hierarchy_ && !raw->in_lists_) behaviour_became_live(*raw);
    }
    return *raw;
}

// Matches the first path segment against the roots and hands the rest to that root. For "A/B/C" it
// looks for a root "A" and asks it for "B/C". Roots may share a name: if the first "A" has no such
// descendant, the search goes on to the next.
Ref<GameObject> World::find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (GameObject* r : roots_) {
        if (r->name_ != first) continue;
        if (slash == std::string_view::npos) return Ref<GameObject>(r);
        if (auto found = r->find(path.substr(slash + 1))) return found;
    }
    return {};
}

// =============================================================================================
// [Activation]
// =============================================================================================

void World::on_set_active(GameObject& obj, bool active) {
    bool parent_active = obj.parent_ ? obj.parent_->active_in_hierarchy_ : true;
    hierarchy_changed(obj, active && parent_active);
}

// Expects obj.parent_ to hold the new parent already. A null old or new parent means a root, so
// only then does roots_ change; moving from root to root puts the object at the end.
void World::on_reparent(GameObject& obj, GameObject* old_parent) {
    if (!old_parent) std::erase(roots_, &obj);
    if (!obj.parent_) roots_.push_back(&obj);
    bool parent_active = obj.parent_ ? obj.parent_->active_in_hierarchy_ : true;
    hierarchy_changed(obj, obj.active_self_ && parent_active);
}

void World::on_set_enabled(Behaviour& b, bool enabled) {
    // Before awake() or under an inactive object, nothing happens now: hierarchy_changed() reads
    // enabled_ itself when the object becomes active.
    if (!b.awoken_ || !b.owner_->active_in_hierarchy_) return;
    if (enabled && !b.in_lists_) behaviour_became_live(b);
    else if (!enabled && b.in_lists_) behaviour_left(b);
}

// Carries a change of effective activity down the tree. The early return makes repeated calls
// harmless and ends the descent at subtrees already in the wanted state. The flag is set before
// any callback, so code that calls back in sees the new state.
void World::hierarchy_changed(GameObject& o, bool now_active) {
    if (o.active_in_hierarchy_ == now_active) return;
    o.active_in_hierarchy_ = now_active;
    if (now_active) {
        index_tag(o);
        // Index loops: awake() and on_enable() may add behaviours or children.
        for (size_t i = 0; i < o.behaviours_.size() && o.active_in_hierarchy_; ++i) {
            // If the second of three behaviours deactivates the object in awake(), the nested call
            // does the switching off and this loop stops. The third keeps awoken_ false and gets
            // its awake() at the next activation.
            Behaviour* b = o.behaviours_[i];
            if (!b->awoken_) {
                b->awoken_ = true;
                call_step<&Behaviour::awake>(*b, "awake");
            }
            if (b->enabled_ && o.active_in_hierarchy_ && !b->in_lists_) behaviour_became_live(*b);
        }
        for (size_t i = 0; i < o.children_.size() && o.active_in_hierarchy_; ++i)
            if (o.children_[i]->active_self_) hierarchy_changed(*o.children_[i], true);
    } else {
        unindex_tag(o);
        for (size_t i = 0; i < o.behaviours_.size(); ++i) {
            Behaviour* b = o.behaviours_[i];
            if (b->in_lists_) behaviour_left(*b);
            // Applies to disabled behaviours too, and comes after on_disable(), so sequences
            // started there are stopped as well. behaviour_left() does not stop sequences by
            // itself.
            sequences_.stop_all(*b);
        }
        for (size_t i = 0; i < o.children_.size(); ++i) hierarchy_changed(*o.children_[i], false);
    }
}

void World::behaviour_became_live(Behaviour& b) {
    // Set before the callback so that disabling itself inside on_enable() is seen as leaving, and
    // on_disable() runs to match.
    b.in_lists_ = true;
    call_step<&Behaviour::on_enable>(b, "on_enable");
    if (!b.in_lists_) return;  // disabled itself in on_enable
    if (!b.started_) {
        // One queue entry is enough: a behaviour that goes off and on again before its start keeps
        // its place instead of being queued twice.
        if (!b.start_pending_) {
            b.start_pending_ = true;
            pending_start_.push_back(b.handle());
        }
        return;
    }
    // Already started, so it returns to the update lists directly and start() does not run again.
    for (int p = 0; p < 3; ++p) list_add(lists_[p], p, b);
}

// The slots are given up before on_disable() runs, so the behaviour is out of the lists even if
// that callback throws.
void World::behaviour_left(Behaviour& b) {
    b.in_lists_ = false;
    for (int p = 0; p < 3; ++p) list_remove(lists_[p], p, b);
    call_step<&Behaviour::on_disable>(b, "on_disable");
}

// =============================================================================================
// [Update lists]
// =============================================================================================

namespace {
// Phases are 0 for fixed, 1 for normal and anything else for late update. A class that does not
// override a step gets no slot for it, which spares dispatch() the empty virtual calls.
bool class_has(const ClassInfo& c, int phase) {
    return phase == 0 ? c.has_fixed_update : phase == 1 ? c.has_update : c.has_late_update;
}
}  // namespace

void World::list_add(UpdateList& l, int phase, Behaviour& b) {
    // list_slot_ has three states: -1 is not listed, -2 is waiting in pending, and 0 or more is
    // the index in the class group's items. Anything but -1 means already added, so a repeated
    // call does nothing.
    if (!class_has(*b.class_, phase) || b.list_slot_[phase] != -1) return;
    if (l.iterating) {
        l.pending.push_back(&b);
        b.list_slot_[phase] = -2;
        return;
    }
    // Groups stay sorted by class order, which is also the order in which classes run within a
    // phase. The search relies on each class having an order of its own.
    auto it = std::lower_bound(l.groups.begin(), l.groups.end(), b.class_->order,
                               [](const Group& g, uint32_t order) { return g.cls->order < order; });
    if (it == l.groups.end() || it->cls != b.class_) it = l.groups.insert(it, Group{b.class_, {}});
    b.list_slot_[phase] = static_cast<int32_t>(it->items.size());
    it->items.push_back(&b);
}

void World::list_remove(UpdateList& l, int phase, Behaviour& b) {
    int32_t slot = b.list_slot_[phase];
    if (slot == -1) return;
    b.list_slot_[phase] = -1;
    if (slot == -2) {
        std::erase(l.pending, &b);
        return;
    }
    auto it = std::lower_bound(l.groups.begin(), l.groups.end(), b.class_->order,
                               [](const Group& g, uint32_t order) { return g.cls->order < order; });
    assert(it != l.groups.end() && it->cls == b.class_);
    // Leaves a hole even when no iteration is running. Erasing would shift the later items and
    // make their stored slots wrong; list_settle() closes the gaps and renumbers.
    it->items[size_t(slot)] = nullptr;
    ++l.holes;
}

// Must not run while the list is being iterated, since it moves items and may insert groups.
// Compaction keeps the relative order: items [a, null, c] become [a, c], and c's slot goes from 2
// to 1.
void World::list_settle(UpdateList& l, int phase) {
    if (l.holes) {
        for (Group& g : l.groups) {
            size_t w = 0;
            for (Behaviour* b : g.items)
                if (b) {
                    b->list_slot_[phase] = static_cast<int32_t>(w);
                    g.items[w++] = b;
                }
            g.items.resize(w);
        }
        l.holes = 0;
    }
    if (!l.pending.empty()) {
        // Move out first: list_add only appends to `pending` while iterating, which we are not.
        for (size_t i = 0; i < l.pending.size(); ++i) {
            Behaviour* b = l.pending[i];
            // list_add() ignores a behaviour whose slot is not -1, so the waiting mark has to be
            // cleared first.
            b->list_slot_[phase] = -1;
            list_add(l, phase, *b);
        }
        l.pending.clear();
    }
}

// Every live behaviour of a class sits in its group's raw pointer array, so a phase is one tight loop
// of virtual calls per class whose target the branch predictor learns. The behaviours themselves are
// spread over the heap (each was allocated with its object), so the loop prefetches the object
// kDispatchAhead places ahead: its first cache line holds the vtable pointer and the base fields.
template <auto Method>
void World::dispatch(UpdateList& l, int phase, const char* what) {
    constexpr size_t kDispatchAhead = 8;
    // While this is set, list_add() touches neither groups nor items, so the group reference, the
    // items pointer and n below stay valid whatever the callbacks do.
    l.iterating = true;
    for (Group& g : l.groups) {
        Behaviour* const* items = g.items.data();
        const size_t n = g.items.size();
        size_t i = 0;
        // The try block sits outside the loop: no cost per call unless something throws.
        while (i < n) {
            try {
                for (; i < n; ++i) {
                    // With n = 10, only i = 0 and i = 1 prefetch, for items 8 and 9. A hole may be
                    // passed too, as prefetching a null address does not fault.
                    if (i + kDispatchAhead < n) __builtin_prefetch(items[i + kDispatchAhead]);
                    if (Behaviour* b = items[i]) (b->*Method)();
                }
            } catch (...) {
                // i still points at the behaviour that threw, and stepping past it resumes the
                // loop: if item 2 of 5 throws, item 3 is next. The entry is null if the behaviour
                // left the list before throwing; the report then has only the step name.
                report_exception(items[i], what, std::current_exception());
                ++i;
            }
        }
    }
    l.iterating = false;
    list_settle(l, phase);
}

void World::run_starts() {
    // start() may enable more behaviours; they are started in this same pass.
    for (size_t i = 0; i < pending_start_.size(); ++i) {
        // The queue holds handles, not pointers, so a behaviour destroyed before its start is
        // simply skipped.
        auto* b = static_cast<Behaviour*>(object_table::lookup(pending_start_[i]));
        if (!b) continue;
        // Cleared before the test below, so that a behaviour skipped there can be queued again
        // when it next becomes live.
        b->start_pending_ = false;
        if (!b->in_lists_ || b->started_) continue;  // left before its start; re-queued when live again
        b->started_ = true;
        call_step<&Behaviour::start>(*b, "start");
        // start() may have disabled the behaviour. If it went off and on again inside start(), it
        // is already listed, and list_add() does nothing.
        if (b->in_lists_)
            for (int p = 0; p < 3; ++p) list_add(lists_[p], p, *b);
    }
    pending_start_.clear();
}

void World::run_fixed_update() { dispatch<&Behaviour::fixed_update>(lists_[kFixed], kFixed, "fixed_update"); }
void World::run_update() { dispatch<&Behaviour::update>(lists_[kUpdate], kUpdate, "update"); }
void World::run_late_update() { dispatch<&Behaviour::late_update>(lists_[kLate], kLate, "late_update"); }

// =============================================================================================
// [Tags]
// =============================================================================================

void World::index_tag(GameObject& obj) {
    // Untagged objects are never indexed. The index has one list per tag id and grows on demand:
    // tag 5 with a size of 2 resizes it to 6. tag_slot_ is the position in that list, or -1.
    if (obj.tag_ == kUntagged || obj.tag_slot_ >= 0) return;
    if (tag_index_.size() <= obj.tag_) tag_index_.resize(obj.tag_ + 1);
    auto& list = tag_index_[obj.tag_];
    obj.tag_slot_ = static_cast<int32_t>(list.size());
    list.emplace_back(&obj);
}

void World::unindex_tag(GameObject& obj) {
    if (obj.tag_slot_ < 0) return;
    auto& list = tag_index_[obj.tag_];
    size_t slot = size_t(obj.tag_slot_);
    // Removal in constant time: the last entry moves into the gap and learns its new slot.
    // Removing slot 1 of 4 moves entry 3 to slot 1. The order within a tag is therefore not
    // stable.
    if (slot + 1 != list.size()) {
        list[slot] = list.back();
        if (GameObject* moved = list[slot].try_get()) moved->tag_slot_ = static_cast<int32_t>(slot);
    }
    list.pop_back();
    obj.tag_slot_ = -1;
}

void World::on_tag_changed(GameObject& obj, TagId old_tag) {
    if (obj.tag_slot_ < 0) {
        if (obj.active_in_hierarchy_) index_tag(obj);
        return;
    }
    TagId now = obj.tag_;
    // obj.tag_ already holds the new tag, but tag_slot_ belongs to the old tag's list. The old
    // value is put back briefly so that unindex_tag() removes from the right list.
    obj.tag_ = old_tag;
    unindex_tag(obj);
    obj.tag_ = now;
    if (obj.active_in_hierarchy_) index_tag(obj);
}

Ref<GameObject> World::find_with_tag(std::string_view tag) const { return find_with_tag(find_tag(tag)); }

// =============================================================================================
// [Copies]
// =============================================================================================

namespace {
// Builds the copy outside the world. The map pairs each original's handle with a pointer to its
// copy, since the copies get their handles only later, in register_tree().
std::unique_ptr<GameObject> clone_tree(const GameObject& src, std::vector<std::pair<Handle, Object*>>& map) {
    auto c = std::make_unique<GameObject>(src.name());
    c->set_tag(src.tag_name());
    c->set_active(src.active_self());
    c->set_local_position(src.local_position());
    c->set_local_rotation(src.local_rotation());
    c->set_local_scale(src.local_scale());
    map.emplace_back(src.handle(), c.get());
    for (Behaviour* b : src.behaviours()) {
        const ClassInfo& cls = b->class_info();
        // A class that cannot be created is left out of the copy and the map, so references to
        // such a behaviour keep pointing at the original.
        if (!cls.create) continue;
        Behaviour& nb = c->add_component(cls);
        nb.set_enabled(b->enabled());
        for (auto& f : cls.fields) f->copy(*b, nb);
        map.emplace_back(b->handle(), &nb);
    }
    for (GameObject* ch : src.children()) {
        auto cc = clone_tree(*ch, map);
        cc.release()->set_parent(c.get(), false);
    }
    return c;
}
}  // namespace

// Links and registers as adopt() does, but needs a step between registering and activating:
// remapping requires the copies' handles, and awake() must see remapped references and the final
// position.
GameObject& World::instantiate(const GameObject& original, Vec3 position, Quat rotation, GameObject* parent) {
    std::vector<std::pair<Handle, Object*>> map;
    std::unique_ptr<GameObject> copy = clone_tree(original, map);
    GameObject* raw = copy.release();
    raw->parent_ = parent;
    if (parent) parent->children_.push_back(raw);
    else roots_.push_back(raw);
    register_tree(*raw);
    // References into the copied subtree now point to the copies.
    std::vector<GameObject*> stack{raw};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        for (Behaviour* b : o->behaviours_)
            for (auto& f : b->class_->fields)
                f->visit(*b, [&](Handle& h, void* ref, void (*set)(void*, Handle)) {
                    for (auto& [from, to] : map)
                        if (from == h) {
                            set(ref, to->handle());
                            break;
                        }
                });
        for (GameObject* c : o->children_) stack.push_back(c);
    }
    raw->set_position(position);
    raw->set_rotation(rotation);
    activate_tree(*raw);
    return *raw;
}

// =============================================================================================
// [Destruction]
// =============================================================================================

void World::destroy(GameObject* obj, float delay) {
    if (!obj || obj->destroy_pending_ || obj->world_ != this) return;
    if (delay > 0) {
        // At time 10.0 a delay of 2.5 is due at 12.5. destroy_pending_ stays false, so an earlier
        // destroy can still go ahead; the late entry then finds no object and does nothing.
        delayed_destroys_.push_back({engine().time().time + double(delay), destroy_order_++, obj->handle()});
        return;
    }
    // Keeps the object from being queued twice. It stays alive and active until sweep_destroyed().
    obj->destroy_pending_ = true;
    destroy_queue_.push_back(obj->handle());
}

void World::destroy(Behaviour* b) {
    // Duplicates are allowed here: the first entry removes the handle, and the sweep skips the
    // second.
    if (b) destroy_behaviours_.push_back(b->handle());
}

void World::run_due_destroys(double now) {
    for (size_t i = 0; i < delayed_destroys_.size();) {
        if (delayed_destroys_[i].due <= now) {
            destroy(static_cast<GameObject*>(object_table::lookup(delayed_destroys_[i].obj)));
            // The next entry slides into place i, so i does not advance. With due times 1, 5, 2
            // and now at 3, the first and last go and 5 remains.
            delayed_destroys_.erase(delayed_destroys_.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

void World::sweep_destroyed() {
    // on_destroy() may destroy more; those go in this same sweep.
    for (size_t i = 0; i < destroy_behaviours_.size(); ++i) {
        auto* b = static_cast<Behaviour*>(object_table::lookup(destroy_behaviours_[i]));
        if (!b) continue;
        // on_disable() comes before on_destroy(), and leaving the lists also clears the raw
        // pointers there before the delete. The handle still resolves during both callbacks.
        if (b->in_lists_) behaviour_left(*b);
        if (b->awoken_) call_step<&Behaviour::on_destroy>(*b, "on_destroy");
        sequences_.stop_all(*b);
        std::erase(b->owner_->behaviours_, b);
        object_table::remove(b->handle());
        delete b;
    }
    destroy_behaviours_.clear();
    for (size_t i = 0; i < destroy_queue_.size(); ++i) {
        // If a parent and its child are both queued and the parent goes first, free_tree() has
        // already removed the child's handle, so the child is skipped.
        auto* o = static_cast<GameObject*>(object_table::lookup(destroy_queue_[i]));
        if (o) destroy_now(o);
    }
    destroy_queue_.clear();
}

void World::destroy_now(GameObject* obj) {
    // Deactivating first means on_disable() has run throughout the tree before the first
    // on_destroy().
    if (obj->active_in_hierarchy_) hierarchy_changed(*obj, false);
    // Destroyed steps, parents before children.
    std::vector<GameObject*> order{obj};
    for (size_t i = 0; i < order.size(); ++i)
        for (GameObject* c : order[i]->children_) order.push_back(c);
    for (GameObject* o : order)
        for (size_t i = 0; i < o->behaviours_.size(); ++i) {
            Behaviour* b = o->behaviours_[i];
            // Stopped before the callback so none is left running, and again after it to catch
            // sequences that on_destroy() started.
            sequences_.stop_all(*b);
            if (b->awoken_) call_step<&Behaviour::on_destroy>(*b, "on_destroy");
            sequences_.stop_all(*b);
        }
    if (obj->parent_) std::erase(obj->parent_->children_, obj);
    else std::erase(roots_, obj);
    obj->parent_ = nullptr;
    // Handles and list slots go before the memory does, so no lookup or update list can reach a
    // deleted object.
    free_tree(obj);
    delete obj;
}

void World::free_tree(GameObject* obj) {
    unindex_tag(*obj);
    for (Behaviour* b : obj->behaviours_) {
        // Deactivation has normally emptied these slots. This drops any still held, without
        // calling on_disable().
        for (int p = 0; p < 3; ++p) list_remove(lists_[p], p, *b);
        b->in_lists_ = false;
        object_table::remove(b->handle());
    }
    object_table::remove(obj->handle());
    obj->world_ = nullptr;
    --object_count_;
    for (GameObject* c : obj->children_) free_tree(c);
}

void World::clear_scene() {
    // destroy_now() erases from roots_, so the roots to remove are collected first rather than
    // destroyed while iterating.
    std::vector<GameObject*> doomed;
    for (GameObject* r : roots_)
        if (!r->persistent_) doomed.push_back(r);
    for (GameObject* r : doomed) destroy_now(r);
    // The position in lists_ is the phase number: the second list gives 1, the normal update.
    for (auto& l : lists_) list_settle(l, int(&l - lists_));
}

// Unlike clear_scene(), this takes persistent roots too. The loop rereads roots_ each time, so
// roots created by an on_destroy() are destroyed as well.
void World::clear_all() {
    while (!roots_.empty()) destroy_now(roots_.back());
    for (auto& l : lists_) list_settle(l, int(&l - lists_));
    destroy_queue_.clear();
    destroy_behaviours_.clear();
    delayed_destroys_.clear();
    pending_start_.clear();
}

}  // namespace lifesim
