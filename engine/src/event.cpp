/*
 * Fires events and converts their persistent calls to and from scene JSON. An event holds two
 * kinds of receivers: calls, which name an object, a behaviour class and an operation and come
 * from the scene, and listeners, which are functions added by code. invoke runs the calls first
 * and the listeners after them, and a failure in one does not stop the rest. Reading checks class,
 * operation and argument at once but hands the target path to the read context to be bound.
 */
#include "engine/event.h"

#include "engine/log.h"
#include "engine/world.h"

namespace lifesim {

// A listener with an owner is kept by handle and is skipped once that owner is gone. One added
// with a null owner has no such tie and runs until it is removed.
void Event::add_listener(Behaviour* owner, std::function<void()> fn) {
    listeners_.push_back({owner ? owner->handle() : Handle{}, owner != nullptr, std::move(fn)});
}

void Event::invoke() {
    // Listeners added from here on, by the persistent calls too, wait for the next click; removals
    // only mark until the click is over, so the first n stay in place.
    const size_t n = listeners_.size();
    // A counter rather than a flag, because a listener may invoke the same event again. Only the
    // outermost call, which brings it back to 0, may compact the list; an inner one would shift
    // entries the outer loop is still indexing.
    ++invoking_;
    for (const PersistentCall& c : calls) {
        GameObject* target = c.target.try_get();
        if (!target) {
            log::error("MissingReferenceException: the target of a call to " + c.behaviour + "." +
                       c.operation + (c.target.is_assigned() ? " was destroyed" : " is not assigned"));
            continue;
        }
        Behaviour* b = nullptr;
        // The first behaviour whose class name matches exactly is used, so a second one of the
        // same class on the object is not called.
        for (Behaviour* x : target->behaviours())
            if (x->class_name() == c.behaviour) {
                b = x;
                break;
            }
        if (!b) {
            log::error("MissingReferenceException: \"" + target->path() + "\" has no " + c.behaviour +
                       " for " + c.behaviour + "." + c.operation);
            continue;
        }
        const OpInfo* op = b->class_info().find_op(c.operation);
        if (!op) continue;  // checked when the scene was read
        try {
            // Each call has its own try block, so an exception is reported and the next call still
            // runs.
            op->call(*b, c.arg);
        } catch (...) {
            report_exception(b, op->name.c_str(), std::current_exception());
        }
    }
    for (size_t i = 0; i < n && i < listeners_.size(); ++i) {
        const Listener& l = listeners_[i];
        if (l.removed) continue;
        Behaviour* owner = l.owned ? static_cast<Behaviour*>(object_table::lookup(l.owner)) : nullptr;
        // A listener whose owner is gone is passed over but not marked as removed, so it still
        // counts in listener_count.
        if (l.owned && !owner) continue;
        std::function<void()> fn = l.fn;  // the vector may grow while it runs
        try {
            fn();
        } catch (...) {
            report_exception(owner, "click listener", std::current_exception());
        }
    }
    if (--invoking_ == 0) compact();
}

// During a click this silences the listeners not yet reached, since the loop in invoke tests the
// mark just before each one.
void Event::remove_all_listeners() {
    for (Listener& l : listeners_) l.removed = true;
    if (invoking_ == 0) compact();
}

void Event::remove_listeners(const Behaviour* owner) {
    // A null owner matches nothing. Listeners added without an owner cannot be removed here, only
    // by remove_all_listeners.
    if (!owner) return;
    for (Listener& l : listeners_)
        if (l.owned && l.owner == owner->handle()) l.removed = true;
    if (invoking_ == 0) compact();
}

// Leaves out entries that are marked but not yet compacted, so the count is right even when asked
// from inside a listener.
size_t Event::listener_count() const {
    size_t n = 0;
    for (const Listener& l : listeners_) n += !l.removed;
    return n;
}

// Removed listeners stay in place while a click runs (it walks the list by index) and go here.
void Event::compact() {
    std::erase_if(listeners_, [](const Listener& l) { return l.removed; });
}

namespace {
std::string find_summary(const std::vector<std::pair<std::string_view, JsonView>>& ms, std::string_view key) {
    for (auto& [k, x] : ms)
        if (k == key) return x.summary();
    return "nothing";
}
}  // namespace

// Scene form: [{"target": "Path/To/Object", "behaviour": "menu", "operation": "Play", "arg": 3}, ...]
void Codec<Event>::read(Event& v, const JsonView& j, ReadContext& c) {
    if (!j.is_array())
        return c.fail("an array of calls {\"target\", \"behaviour\", \"operation\", \"arg\"}", j);
    std::vector<JsonView> items;
    j.elements(items);
    v.calls.clear();
    // Sized in one go because the address of each call's target is handed to c.bind below; growing
    // the vector item by item would move the elements and leave those addresses dangling. An item
    // that fails keeps its default-made slot, so indices match the JSON.
    v.calls.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        ReadContext::Scope s(c, i);
        PersistentCall& call = v.calls[i];
        const JsonView& it = items[i];
        if (!it.is_object()) {
            c.fail("a call object {\"target\", \"behaviour\", \"operation\", \"arg\"}", it);
            continue;
        }
        std::vector<std::pair<std::string_view, JsonView>> ms;
        c.members(it, ms);
        std::string_view target_path;
        std::optional<JsonView> arg;
        bool has_target = false, has_behaviour = false, has_operation = false, names_ok = true,
             target_bad = false;
        for (auto& [k, x] : ms) {
            ReadContext::Scope sk(c, k);
            // The string codec reports errors to the context rather than returning a result, so a
            // rise in the error count is how a bad name is noticed.
            size_t before = c.error_count();
            bool is_name = k == "behaviour" || k == "operation";
            if (k == "target") {
                bool ok = false;
                read_ref_path(x, c, target_path, ok);
                has_target = true;
                target_bad = !ok;
            } else if (k == "behaviour") {
                has_behaviour = true;
                Codec<std::string>::read(call.behaviour, x, c);
            } else if (k == "operation") {
                has_operation = true;
                Codec<std::string>::read(call.operation, x, c);
            } else if (k == "arg") {
                arg = x;
            } else if (k != "comment") {
                c.fail_message("unknown key \"" + std::string(k) +
                               "\" (expected one of: target, behaviour, operation, arg, comment)");
            }
            if (is_name && c.error_count() != before) names_ok = false;
        }
        if (!has_behaviour || !has_operation) {
            c.fail_message(std::string("a call needs ") +
                           (!has_behaviour && !has_operation ? "a \"behaviour\" and an \"operation\""
                            : !has_behaviour ? "a \"behaviour\" (the class whose operation is called)"
                                             : "an \"operation\""));
            continue;
        }
        // The bad name has already been reported; looking it up would add a misleading "unknown
        // class" message.
        if (!names_ok) continue;
        const ClassInfo* cls = Registry::get().find(call.behaviour);
        if (!cls) {
            ReadContext::Scope sk(c, "behaviour");
            c.fail_message("unknown class \"" + call.behaviour + "\"" +
                           did_you_mean(Registry::get().suggestions(call.behaviour)));
            continue;
        }
        const OpInfo* op = cls->find_op(call.operation);
        if (!op) {
            ReadContext::Scope sk(c, "operation");
            std::vector<std::string> names;
            // The operation names are gathered only on this error path, to offer the closest ones
            // as suggestions.
            for (auto& o : cls->ops) names.push_back(o.name);
            c.fail_message("class " + cls->name + " has no operation \"" + call.operation + "\"" +
                           did_you_mean(closest_names(call.operation, names)));
            continue;
        }
        // The kind comes from the operation's declaration, not from the JSON value. It decides
        // which field of arg is filled here and which one write puts out.
        call.arg.kind = op->arg;
        // Argument errors do not skip to the next item, so a wrong argument and a missing target
        // in the same call are both reported in one read.
        if (op->arg == OpArg::Kind::none) {
            if (arg) {
                ReadContext::Scope sk(c, "arg");
                c.fail_message(cls->name + "." + op->name + " takes no argument");
            }
        } else if (!arg) {
            c.fail_message(cls->name + "." + op->name + " takes an argument of type " +
                           op_arg_kind_name(op->arg) + " (\"arg\")");
        } else {
            ReadContext::Scope sk(c, "arg");
            switch (op->arg) {
                case OpArg::Kind::integer:
                    Codec<int32_t>::read(call.arg.i, *arg, c);
                    break;
                case OpArg::Kind::number:
                    Codec<float>::read(call.arg.f, *arg, c);
                    break;
                case OpArg::Kind::boolean:
                    Codec<bool>::read(call.arg.b, *arg, c);
                    break;
                case OpArg::Kind::text:
                    Codec<std::string>::read(call.arg.s, *arg, c);
                    break;
                case OpArg::Kind::object:
                    Codec<Ref<GameObject>>::read(call.arg.obj, *arg, c);
                    break;
                case OpArg::Kind::none:
                    break;
            }
        }
        // read_ref_path did not accept the value, so the empty path is not complained about a
        // second time.
        if (target_bad) continue;
        if (target_path.empty()) {
            // Tells a missing key apart from one whose value gave no path; the second message
            // quotes what was found.
            if (!has_target) {
                c.fail_message("a call needs a \"target\" object path");
            } else {
                ReadContext::Scope sk(c, "target");
                c.fail_message("a call needs a \"target\" object path, got " + find_summary(ms, "target"));
            }
            continue;
        }
        ReadContext::Scope sk(c, "target");
        // The setter writes the handle into call.target. The test accepts only a GameObject that
        // carries a behaviour of the named class, comparing ClassInfo by address, and the other
        // function words what was expected, such as "menu component". The lambdas capture nothing,
        // so cls reaches them through the want pointer.
        c.bind(
            &call.target, [](void* r, Handle h) { static_cast<Ref<GameObject>*>(r)->set_handle(h); },
            target_path,
            RefTarget{[](Object* o, const void* want) {
                          auto* g = dynamic_cast<GameObject*>(o);
                          if (!g) return false;
                          for (Behaviour* b : g->behaviours())
                              if (&b->class_info() == want) return true;
                          return false;
                      },
                      [](const void* want) { return static_cast<const ClassInfo*>(want)->name + " component"; },
                      cls});
    }
}

// Writes the same form that read accepts. Operations without an argument get no "arg" key, because
// read rejects one there. Listeners are code and are not written.
nlohmann::json Codec<Event>::write(const Event& v) {
    nlohmann::json a = nlohmann::json::array();
    for (auto& c : v.calls) {
        nlohmann::json o = {{"target", Codec<Ref<GameObject>>::write(c.target)},
                            {"behaviour", c.behaviour},
                            {"operation", c.operation}};
        switch (c.arg.kind) {
            case OpArg::Kind::integer:
                o["arg"] = c.arg.i;
                break;
            case OpArg::Kind::number:
                o["arg"] = Codec<float>::write(c.arg.f);
                break;
            case OpArg::Kind::boolean:
                o["arg"] = c.arg.b;
                break;
            case OpArg::Kind::text:
                o["arg"] = c.arg.s;
                break;
            case OpArg::Kind::object:
                o["arg"] = Codec<Ref<GameObject>>::write(c.arg.obj);
                break;
            case OpArg::Kind::none:
                break;
        }
        a.push_back(std::move(o));
    }
    return a;
}

// Shows the visitor the references held by the calls: each target, and the argument only when its
// kind is object, since the field has no meaning for other kinds.
void Codec<Event>::visit(Event& v, const HandleVisitor& f) {
    for (auto& c : v.calls) {
        Codec<Ref<GameObject>>::visit(c.target, f);
        if (c.arg.kind == OpArg::Kind::object) Codec<Ref<GameObject>>::visit(c.arg.obj, f);
    }
}

// Only the targets take the name; object arguments keep the one they have.
void Codec<Event>::name(Event& v, const char* n) {
    for (auto& c : v.calls) c.target.set_name(n);
}

}  // namespace lifesim
