// The world: every live scene object, the tag index, the update lists, sequences, delayed calls
// and the end-of-frame destruction sweep.
//
// Sections: [Objects] [Lookups] [Update dispatch] [Sequences] [Delayed calls] [Destruction]
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game_object.h"
#include "engine/sequence.h"

namespace lifesim {

class Engine;

// Runs one engine entry point: catches MissingReference and other exceptions thrown by game code,
// logs one error line naming the behaviour (class and object path), the field and the entry point,
// and returns false. `what` is the entry point's name, e.g. "update" or "delayed call TaskOK".
bool guarded_call(Behaviour* b, const char* what, const std::function<void()>& fn);
void report_exception(const Behaviour* b, const char* what, std::exception_ptr e);

// Sequence scheduling. Timed waits sit in a queue in due order (a binary heap takes the few that
// would break that order), so waiting sequences cost nothing per frame until they are due; one-frame
// waits sit in a list.
class SequenceRunner {
public:
    SequenceRunner();
    ~SequenceRunner();
    SequenceRunner(const SequenceRunner&) = delete;
    SequenceRunner& operator=(const SequenceRunner&) = delete;
    SequenceHandle start(Behaviour& owner, Sequence seq);
    void stop(SequenceHandle h);
    void stop_all(Behaviour& owner);
    bool running(SequenceHandle h) const { return owner_of(h) != nullptr; }
    // The behaviour that runs `h`, or nullptr when `h` is null or has ended.
    Behaviour* owner_of(SequenceHandle h) const;
    // Scaled time against which new timed waits are measured; the engine sets it every frame.
    void set_now(double now) { now_ = now; }
    // Resumes every sequence whose wait is over at scaled time `now` (one-frame waits first, in the
    // order they suspended, then timed waits by due time). Waits begun during this call resume later.
    void resume_due(double now);
    size_t live_count() const { return live_; }

private:
    using TimedWait = sequence_detail::TimedWait;
    using FrameWait = sequence_detail::FrameWait;
    struct Slot {
        Sequence::Handle coro;
        Behaviour* owner = nullptr;
        uint32_t generation = 1;
        uint32_t next = 0, prev = 0;  // owner's list
        bool stop_requested = false;
    };
    // A wait filed by a sequence started from inside another resume, until the outer resume files it.
    struct NestedWait {
        double due;
        uint32_t slot;
        uint32_t generation;
        bool frame;
    };
    struct Filer;
    struct NestedFiler;
    template <bool frame_likely, class Sink>
    void resume(const uint32_t* slot, Sink& sink);
    bool is_running(uint32_t slot) const;
    void take_nested();
    void ended(uint32_t slot);
    void finish(uint32_t slot);
    void unlink(uint32_t slot);
    void queue_incoming();

    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    // Waits begun since the last sequence phase ended: timed ones in `incoming_` (with their orders),
    // one-frame ones in `frames_next_`. The incoming timed waits are in due order unless
    // `incoming_unsorted_`.
    // Eligible timed waits are in `queue_`, sorted by (due, order), from `head_` on (the entries
    // before it are already taken), and the few that would break that order are in the binary heap
    // `heap_`. One-frame waits of this frame are in `frame_waits_`.
    sequence_detail::WaitBuffer<TimedWait> incoming_;
    sequence_detail::WaitBuffer<FrameWait> frames_next_;
    sequence_detail::WaitBuffer<TimedWait> queue_;
    sequence_detail::WaitBuffer<FrameWait> frame_waits_;
    std::vector<TimedWait> heap_;
    std::vector<NestedWait> nested_;
    double now_ = 0;
    bool incoming_unsorted_ = false;  // some incoming timed wait is due before the one filed before it
    bool filing_ = false;  // a Filer holds the ends of incoming_ and frames_next_
    size_t head_ = 0;
    uint64_t order_ = 0;
    size_t live_ = 0;
};

// Delayed and repeating calls of registered operations, on scaled time.
class DelayedCalls {
public:
    void schedule(Behaviour& b, int op_index, double due, float period);
    void cancel(const Behaviour& b, int op_index /* -1 = all */);
    bool pending(const Behaviour& b, int op_index /* -1 = any */) const;
    // Runs every call due at `now` in due order; calls scheduled by these run in a later frame.
    void run_due(double now);

private:
    struct Call {
        double due;
        uint64_t order;
        Handle behaviour;
        int op;
        float period;
    };
    std::vector<Call> heap_;
    std::vector<Call> incoming_;
    uint64_t order_ = 0;
    bool running_ = false;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ========================================================================================
    // [Objects]
    // ========================================================================================

    // Creates an object under `parent` (nullptr = scene root), active and empty.
    GameObject& create(std::string name, GameObject* parent = nullptr);
    // Takes a tree built outside the world (the scene loader's), registers every object and
    // behaviour, then (when `activate`) runs created/enabled steps for what is active, in hierarchy
    // order. With activate false, call activate() once the tree's references are bound.
    GameObject& adopt(std::unique_ptr<GameObject> root, GameObject* parent = nullptr, bool activate = true);
    void activate(GameObject& root) { activate_tree(root); }
    // A copy of `original` and its subtree (behaviours with their field values; references into the
    // copied subtree point to the copies) at a world pose, under `parent`.
    GameObject& instantiate(const GameObject& original, Vec3 position, Quat rotation, GameObject* parent = nullptr);

    std::span<GameObject* const> roots() const { return roots_; }
    size_t object_count() const { return object_count_; }

    // ========================================================================================
    // [Lookups]
    // ========================================================================================

    // First active object with this tag; empty Ref if none. O(1).
    Ref<GameObject> find_with_tag(TagId tag) const;
    Ref<GameObject> find_with_tag(std::string_view tag) const;
    // Every active object with this tag (a view into the index: valid until the next activation
    // change, tag change or destruction).
    std::span<const Ref<GameObject>> find_all_with_tag(TagId tag) const;
    // Object by path from the scene root, "Parent/Child/Grandchild"; inactive objects included.
    Ref<GameObject> find(std::string_view path) const;
    // First behaviour of class T on any active object (scans; not for hot paths).
    template <class T>
    Ref<T> find_object_of_type() const;

    // ========================================================================================
    // [Transform changes]
    // ========================================================================================

    // Watched objects (GameObject::watch_transform) whose transform changed since the last drain.
    // Calls f(GameObject&) once for each that still exists, then empties the list; objects moved
    // from inside f are kept for the next drain.
    template <class F>
    void drain_moved(F&& f);
    void note_moved(GameObject& obj) { moved_.push_back(obj.handle()); }

    // ========================================================================================
    // [Update dispatch]
    // ========================================================================================
    void run_starts();
    void run_fixed_update();
    void run_update();
    void run_late_update();

    SequenceRunner& sequences() { return sequences_; }
    DelayedCalls& delayed_calls() { return delayed_; }

    // ========================================================================================
    // [Destruction]
    // ========================================================================================

    // Marks `obj` (and its subtree) for destruction at the end of the frame, or after `delay` seconds
    // of scaled time. Of several calls the earliest due one wins (a shorter delay brings it forward);
    // once the end-of-frame destruction is due, further calls are ignored. Null is ignored.
    void destroy(GameObject* obj, float delay = 0);
    // Destroys a single behaviour at the end of the frame.
    void destroy(Behaviour* b);
    // The end-of-frame sweep: destroyed steps, then the objects are freed.
    void sweep_destroyed();
    // Due delayed destructions move to the end-of-frame list (called with the delayed calls).
    void run_due_destroys(double now);
    // Destroys every root that is not persistent, at once (scene change).
    void clear_scene();
    // Everything, persistent ones too (shutdown).
    void clear_all();

    // Internal (GameObject/Behaviour).
    void on_set_active(GameObject& obj, bool active);
    void on_set_enabled(Behaviour& b, bool enabled);
    void on_tag_changed(GameObject& obj, TagId old_tag);
    void on_reparent(GameObject& obj, GameObject* old_parent);
    Behaviour& attach_new(GameObject& obj, std::unique_ptr<Behaviour> b);

private:
    struct Group {
        const ClassInfo* cls;
        std::vector<Behaviour*> items;
    };
    struct UpdateList {
        std::vector<Group> groups;  // sorted by class registration order
        std::vector<Behaviour*> pending;
        size_t holes = 0;
        bool iterating = false;
    };
    enum Phase { kFixed = 0, kUpdate = 1, kLate = 2 };

    void register_tree(GameObject& obj);
    void activate_tree(GameObject& obj);
    void hierarchy_changed(GameObject& obj, bool now_active);
    void behaviour_became_live(Behaviour& b);
    void behaviour_left(Behaviour& b);
    void list_add(UpdateList& l, int phase, Behaviour& b);
    void list_remove(UpdateList& l, int phase, Behaviour& b);
    void list_settle(UpdateList& l, int phase);
    template <auto Method>
    void dispatch(UpdateList& l, int phase, const char* what);
    void index_tag(GameObject& obj);
    void unindex_tag(GameObject& obj);
    void free_tree(GameObject* obj);
    void destroy_now(GameObject* obj);

    std::vector<GameObject*> roots_;
    size_t object_count_ = 0;
    std::vector<std::vector<Ref<GameObject>>> tag_index_;
    UpdateList lists_[3];
    std::vector<Handle> pending_start_;
    std::vector<Handle> destroy_queue_;
    std::vector<Handle> destroy_behaviours_;
    struct DelayedDestroy {
        double due;
        uint64_t order;
        Handle obj;
    };
    std::vector<DelayedDestroy> delayed_destroys_;
    uint64_t destroy_order_ = 0;
    SequenceRunner sequences_;
    DelayedCalls delayed_;
    bool sweeping_ = false;
    std::vector<Handle> moved_, moved_work_;
};

// Inline: some behaviours look a tag up twice per frame.
inline Ref<GameObject> World::find_with_tag(TagId tag) const {
    if (tag >= tag_index_.size() || tag_index_[tag].empty()) return {};
    return tag_index_[tag].front();
}

inline std::span<const Ref<GameObject>> World::find_all_with_tag(TagId tag) const {
    if (tag >= tag_index_.size()) return {};
    return tag_index_[tag];
}

template <class T>
Ref<T> World::find_object_of_type() const {
    std::vector<GameObject*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->active_in_hierarchy()) continue;
        if (auto r = o->get_component<T>()) return r;
        for (size_t i = o->child_count(); i-- > 0;) stack.push_back(o->child(i));
    }
    return {};
}

template <class F>
void World::drain_moved(F&& f) {
    moved_work_.clear();
    moved_work_.swap(moved_);
    for (Handle h : moved_work_)
        if (auto* o = static_cast<GameObject*>(object_table::lookup(h))) {
            o->moved_ = false;
            f(*o);
        }
    moved_work_.clear();
}

}  // namespace lifesim
