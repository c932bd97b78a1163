// UI events (a button's click): the persistent calls written in the scene, then listeners that
// code adds at run time.
//
// Persistent calls name a target object, a behaviour class on it, a registered operation and an
// optional argument; they are checked when the scene loads. invoke() runs the persistent calls in
// order, then the listeners that existed when invoke() began (a listener added during a click runs
// from the next click on). Listeners whose owner behaviour was destroyed are skipped. Each call is
// guarded: a missing reference ends that call only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/registry.h"

namespace lifesim {

struct PersistentCall {
    Ref<GameObject> target;
    std::string behaviour;
    std::string operation;
    OpArg arg;
};

class Event {
public:
    std::vector<PersistentCall> calls;

    // `owner` may be null for listeners that belong to no behaviour.
    void add_listener(Behaviour* owner, std::function<void()> fn);
    void remove_all_listeners();
    // Removes the listeners that `owner` added. Safe from inside a click: a removed listener that has
    // not run yet in this click does not run.
    void remove_listeners(const Behaviour* owner);
    size_t listener_count() const;
    void invoke();

private:
    struct Listener {
        Handle owner;
        bool owned;
        std::function<void()> fn;
        bool removed = false;
    };
    void compact();
    std::vector<Listener> listeners_;
    int invoking_ = 0;  // depth of invoke() calls running now
};

template <>
struct Codec<Event> {
    static std::string type_name() { return "event"; }
    static void read(Event& v, const JsonView& j, ReadContext& c);
    static nlohmann::json write(const Event& v);
    static void visit(Event& v, const HandleVisitor& f);
    static void name(Event& v, const char* n);
};

}  // namespace lifesim
