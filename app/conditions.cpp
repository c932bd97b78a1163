// Checking scenario conditions against the running game (expect and until steps).
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/text_form.h"
#include "engine/ui.h"

#include "app/scenario_runner.h"
#include "app/text_util.h"

namespace lifesim::app {

using nlohmann::json;

void OwnLog::info(const std::string& text) { log::write_tool_line(log::Level::info, text); }

void OwnLog::error(const std::string& text) { log::write_tool_line(log::Level::error, text); }

namespace {

std::string times(uint64_t n) { return std::to_string(n) + (n == 1 ? " time" : " times"); }

// Structural equality where numbers only need to be within `tol` of each other.
bool json_close(const json& a, const json& b, double tol) {
    if (a.is_number() && b.is_number()) return std::fabs(a.get<double>() - b.get<double>()) <= tol;
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!json_close(a[i], b[i], tol)) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto& [k, v] : a.items()) {
            auto it = b.find(k);
            if (it == b.end() || !json_close(v, *it, tol)) return false;
        }
        return true;
    }
    return a == b;
}

// The object at `path` for a condition, or why there is none in `found`.
GameObject* object_at(Engine& e, const std::string& path, ConditionResult& r) {
    GameObject* o = e.world().find(path).try_get();
    if (!o) r.found = "no object at that path";
    return o;
}

template <class T>
T* component_on(Engine& e, const std::string& path, const char* cls, ConditionResult& r) {
    GameObject* o = object_at(e, path, r);
    if (!o) return nullptr;
    T* c = o->get_component<T>().try_get();
    if (!c) r.found = in_quotes(path) + " has no " + cls;
    return c;
}

}  // namespace

ConditionResult evaluate(const Condition& c, Engine& e, const OwnLog&) {
    using K = Condition::Kind;
    ConditionResult r;
    switch (c.kind) {
        case K::active: {
            r.expected = in_quotes(c.subject) + (c.is ? " to be" : " not to be") + " active in the hierarchy";
            GameObject* o = e.world().find(c.subject).try_get();
            bool active = o && o->active_in_hierarchy();
            r.found = !o ? "no object at that path" : active ? "it is active" : "it is inactive";
            r.holds = active == c.is;
            break;
        }
        case K::exists: {
            r.expected = (c.is ? "an object at " : "no object at ") + in_quotes(c.subject);
            bool exists = bool(e.world().find(c.subject));
            r.found = exists ? "one" : "none";
            r.holds = exists == c.is;
            break;
        }
        case K::field: {
            r.expected =
                c.behaviour + "." + c.field + " of " + in_quotes(c.subject) + " to equal " + c.equals.dump();
            const ClassInfo* cls = Registry::get().find(c.behaviour);
            GameObject* o = object_at(e, c.subject, r);
            if (!o || !cls) break;
            Behaviour* b = nullptr;
            for (Behaviour* x : o->behaviours())
                if (x->class_info().is_a(*cls)) {
                    b = x;
                    break;
                }
            if (!b) {
                r.found = in_quotes(c.subject) + " has no " + c.behaviour;
                break;
            }
            const FieldInfo* f = b->class_info().find_field(c.field);
            if (!f) f = cls->find_field(c.field);
            json actual = f->write(*b);
            r.found = actual.dump();
            r.holds = json_close(actual, c.equals, c.tolerance);
            break;
        }
        case K::text: {
            r.expected = "the text of " + in_quotes(c.subject) + " to equal " + c.equals.dump();
            if (Text* t = component_on<Text>(e, c.subject, "Text", r)) {
                r.found = json(t->text).dump();
                r.holds = t->text == c.equals.get<std::string>();
            }
            break;
        }
        case K::fill: {
            r.expected = "the fill amount of " + in_quotes(c.subject) + " to equal " +
                         float_text(c.equals.get<float>());
            if (Image* i = component_on<Image>(e, c.subject, "Image", r)) {
                r.found = float_text(i->fill_amount());
                r.holds = std::fabs(double(i->fill_amount()) - c.equals.get<double>()) <= c.tolerance;
            }
            break;
        }
        case K::pref: {
            Prefs& p = e.prefs();
            bool has = p.has_key(c.subject);
            r.found = has ? "it is " + std::to_string(p.get_int(c.subject)) : "it is not set";
            if (c.pref_by_value) {
                r.expected = "preference " + in_quotes(c.subject) + " to be " + c.equals.dump();
                r.holds = has && p.get_int(c.subject) == c.equals.get<int32_t>();
            } else {
                r.expected = "preference " + in_quotes(c.subject) + (c.is ? " to be set" : " not to be set");
                r.holds = has == c.is;
            }
            break;
        }
        case K::scene: {
            r.expected = "the active scene to be " + in_quotes(c.subject);
            const std::string& active = e.scenes().active_scene();
            r.found = active.empty() ? "no scene" : in_quotes(active);
            r.holds = active == c.subject;
            break;
        }
        case K::time_scale: {
            r.expected = "the time scale to be " + float_text(c.equals.get<float>());
            r.found = float_text(e.time().time_scale);
            r.holds = std::fabs(double(e.time().time_scale) - c.equals.get<double>()) <= c.tolerance;
            break;
        }
        case K::log:
        case K::log_containing: {
            bool exact = c.kind == K::log;
            // The scenario's own lines are tool lines, which the counts leave out.
            uint64_t n = exact ? log::count(c.subject, log::Lines::game)
                               : log::count_containing(c.subject, log::Lines::game);
            std::string what = (exact ? "the line " : "a line containing ") + in_quotes(c.subject);
            switch (c.count_mode) {
                case Condition::Count::exactly:
                    r.expected = what + " to be logged exactly " + times(c.count);
                    r.holds = n == c.count;
                    break;
                case Condition::Count::at_least:
                    r.expected = what + " to be logged at least " + times(c.count);
                    r.holds = n >= c.count;
                    break;
                case Condition::Count::seen:
                    r.expected = what + (c.is ? " to be logged" : " not to be logged");
                    r.holds = (n > 0) == c.is;
                    break;
            }
            r.found = n == 0 ? "not logged" : "logged " + times(n);
            break;
        }
    }
    return r;
}

}  // namespace lifesim::app
