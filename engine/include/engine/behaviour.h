// Behaviours: game classes attached to scene objects.
//
// Life cycle (each step is called only as described; override the ones a class needs):
//   awake()         once, when its object is first active in the hierarchy (also when the behaviour
//                   itself is disabled), before any start() of that frame
//   on_enable()     each time it becomes enabled on an active object (after awake)
//   start()         once, before its first frame or physics step, only while enabled and active
//   fixed_update()  every physics step (0.02 s of scaled time)
//   update()        every frame (also at time scale 0, with delta 0)
//   late_update()   every frame after sequences
//   on_disable()    each time it stops being enabled-and-active
//   on_destroy()    once, when it is destroyed, if awake() ran
//   contact steps   delivered by physics after each step, to every enabled behaviour of both objects
// Steps run on the main thread. Only enabled behaviours on objects active in the hierarchy get steps.
// A behaviour enabled during a phase joins the update lists at the next phase.
#pragma once

#include <string>
#include <string_view>

#include "engine/handle.h"
#include "engine/sequence.h"

namespace lifesim {

class GameObject;
class Collider;
struct Collision;
struct ClassInfo;

class Behaviour : public Object {
public:
    Behaviour() = default;
    ~Behaviour() override;

    // --- Engine entry points -------------------------------------------------------------------
    virtual void awake() {}
    virtual void on_enable() {}
    virtual void start() {}
    virtual void fixed_update() {}
    virtual void update() {}
    virtual void late_update() {}
    virtual void on_disable() {}
    virtual void on_destroy() {}
    virtual void on_trigger_enter(Collider& /*other*/) {}
    virtual void on_trigger_stay(Collider& /*other*/) {}
    virtual void on_trigger_exit(Collider& /*other*/) {}
    virtual void on_collision_enter(Collision& /*collision*/) {}
    virtual void on_collision_stay(Collision& /*collision*/) {}
    virtual void on_collision_exit(Collision& /*collision*/) {}

    // --- State ---------------------------------------------------------------------------------
    bool enabled() const { return enabled_; }
    // Runs on_enable/on_disable at once when the object is active.
    void set_enabled(bool e);
    bool is_active_and_enabled() const;
    GameObject& game_object() const { return *owner_; }
    const ClassInfo& class_info() const { return *class_; }
    const std::string& class_name() const;
    std::string describe() const override;  // "LevelManager on Level 1/Manager"

    // --- Sequences -----------------------------------------------------------------------------
    // Starts `seq` (see sequence.h). On an object that is not active in the hierarchy it logs an
    // error, destroys the sequence unrun and returns a null handle.
    SequenceHandle start_sequence(Sequence seq);
    // Stops a running sequence of this behaviour; a null, ended or foreign handle is ignored.
    void stop_sequence(SequenceHandle h);
    void stop_all_sequences();
    bool is_running(SequenceHandle h) const;

    // --- Delayed and repeating calls by name ---------------------------------------------------
    // Calls this behaviour's registered operation `op` after `delay` seconds of scaled time, or
    // repeatedly (first after `first_delay`, then every `period`; period <= 0 means once). They keep
    // running while the object is inactive and end when the behaviour is destroyed. An unknown name
    // logs an error and schedules nothing.
    void invoke(std::string_view op, float delay);
    void invoke_repeating(std::string_view op, float first_delay, float period);
    void cancel_invoke();                    // all of this behaviour's calls
    void cancel_invoke(std::string_view op);  // those of one operation
    bool is_invoking() const;
    bool is_invoking(std::string_view op) const;

private:
    friend class World;
    friend class GameObject;
    friend class SequenceRunner;
    friend class SceneBuild;

    GameObject* owner_ = nullptr;
    const ClassInfo* class_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool in_lists_ = false;       // currently receiving steps
    bool start_pending_ = false;  // queued for start()
    int32_t list_slot_[3] = {-1, -1, -1};  // position in the fixed/update/late lists
    uint32_t first_sequence_ = 0;          // head of this behaviour's sequence list (0 = none)
};

// The class description of T (registering T without fields on first use if nobody did).
template <class T>
const ClassInfo& class_of();

}  // namespace lifesim

#include "engine/registry.h"
