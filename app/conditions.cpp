// Checking scenario conditions against the running game (expect and until steps).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/screen_fader.h"
#include "engine/text_form.h"
#include "engine/ui.h"

#include "app/scenario_runner.h"
#include "app/text_util.h"

namespace lifesim::app {

using nlohmann::json;

// Writing tool lines matters to the log conditions in evaluate: a message that quotes the text
// being looked for would otherwise count as a match for it.
void OwnLog::info(const std::string& text) { log::write_tool_line(log::Level::info, text); }

void OwnLog::error(const std::string& text) { log::write_tool_line(log::Level::error, text); }

namespace {

std::string times(uint64_t n) { return std::to_string(n) + (n == 1 ? " time" : " times"); }

// Structural equality where numbers only need to be within `tol` of each other.
bool json_close(const json& a, const json& b, double tol) {
    // Numbers are compared before the types are, because JSON keeps integers and fractions as
    // different types and 1 should equal 1.0. The bound is inclusive, so a tolerance of 0 asks for
    // equal values.
    if (a.is_number() && b.is_number()) return std::fabs(a.get<double>() - b.get<double>()) <= tol;
    if (a.type() != b.type()) return false;
    // The tolerance applies to each element on its own and does not add up over the array. Order
    // and length must match.
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!json_close(a[i], b[i], tol)) return false;
        return true;
    }
    if (a.is_object()) {
        // With equal sizes, finding every key of a in b proves that the key sets are the same, so
        // b needs no loop of its own.
        if (a.size() != b.size()) return false;
        for (auto& [k, v] : a.items()) {
            auto it = b.find(k);
            if (it == b.end() || !json_close(v, *it, tol)) return false;
        }
        return true;
    }
    // Strings, booleans and null end up here and must match exactly; the tolerance has no bearing
    // on them.
    return a == b;
}

// The object at `path` for a condition, or why there is none in `found`.
GameObject* object_at(Engine& e, const std::string& path, ConditionResult& r) {
    GameObject* o = e.world().find(path).try_get();
    if (!o) r.found = "no object at that path";
    return o;
}

// The first behaviour of class `cls` (or of a class extending it) on the object at `path`, or why
// there is none in `found`.
Behaviour* behaviour_at(Engine& e, const std::string& path, const std::string& cls, ConditionResult& r) {
    const ClassInfo* info = Registry::get().find(cls);
    GameObject* o = object_at(e, path, r);
    if (!o || !info) return nullptr;
    // The search ends at the first match. A second behaviour of the same class is not looked at,
    // even if it alone would meet the condition.
    for (Behaviour* x : o->behaviours())
        if (x->class_info().is_a(*info)) return x;
    r.found = in_quotes(path) + " has no " + cls;
    return nullptr;
}

// The counterpart of behaviour_at for a type known at compile time. T selects the component, while
// cls is only wording for the message, such as "Text or Image" for Graphic.
template <class T>
T* component_on(Engine& e, const std::string& path, const char* cls, ConditionResult& r) {
    GameObject* o = object_at(e, path, r);
    if (!o) return nullptr;
    T* c = o->get_component<T>().try_get();
    if (!c) r.found = in_quotes(path) + " has no " + cls;
    return c;
}

}  // namespace

// Judges the game as it stands at the moment of the call; no frame is run here. Each case writes
// what was expected before it looks anything up, so the text is there even when the lookup fails.
// The lookup helpers give the reason in `found` when they return null, so a case then only has to
// leave, with `holds` as it was initialised.
ConditionResult evaluate(const Condition& c, Engine& e, const OwnLog&, uint64_t sounds_mark) {
    using K = Condition::Kind;
    ConditionResult r;
    switch (c.kind) {
        case K::active: {
            r.expected = in_quotes(c.subject) + (c.is ? " to be" : " not to be") + " active in the hierarchy";
            GameObject* o = e.world().find(c.subject).try_get();
            // A missing object counts as not active. With `is` false the condition therefore holds
            // for a path that leads nowhere, though `found` still says that there is no object.
            bool active = o && o->active_in_hierarchy();
            r.found = !o ? "no object at that path" : active ? "it is active" : "it is inactive";
            r.holds = active == c.is;
            break;
        }
        case K::exists: {
            r.expected = (c.is ? "an object at " : "no object at ") + in_quotes(c.subject);
            bool exists = bool(e.world().find(c.subject));
            r.found = exists ? "one" : "none";
            // Comparing with `is` serves both directions: when no object is wanted and none is
            // there, false == false holds.
            r.holds = exists == c.is;
            break;
        }
        case K::field: {
            r.expected =
                c.behaviour + "." + c.field + " of " + in_quotes(c.subject) + " to equal " + c.equals.dump();
            Behaviour* b = behaviour_at(e, c.subject, c.behaviour, r);
            if (!b) break;
            // The behaviour may belong to a class that extends the named one, so its actual class
            // is asked first and the named class second. The registry lookup below cannot give
            // null, because behaviour_at returns a behaviour only when the named class is
            // registered. The field itself must exist in one of the two.
            const FieldInfo* f = b->class_info().find_field(c.field);
            if (!f) f = Registry::get().find(c.behaviour)->find_field(c.field);
            // The field is compared in its JSON form, so one tolerance covers a plain number as
            // well as the numbers inside an array or object.
            json actual = f->write(*b);
            r.found = actual.dump();
            r.holds = json_close(actual, c.equals, c.tolerance);
            break;
        }
        case K::text: {
            r.expected = "the text of " + in_quotes(c.subject) + " to equal " + c.equals.dump();
            if (Text* t = component_on<Text>(e, c.subject, "Text", r)) {
                // Shown as JSON, like the expected text, so that quotes and line breaks are
                // visible in the message.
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
                // The comparison is made in double precision. An amount stored as the float 0.1
                // differs from the double 0.1 by about 0.0000000015, so with a tolerance of 0 the
                // two would not match. The time scale and fader conditions compare in the same
                // way.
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
                // An unset preference matches no value, whatever get_int gives for it: expecting 0
                // fails until the key has been stored.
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
        case K::near: {
            r.expected = "the world position of " + in_quotes(c.subject) + " to be within " +
                         float_text(float(c.within)) + " of " + vec3_text(c.point);
            if (GameObject* o = object_at(e, c.subject, r)) {
                Vec3 p = o->position();
                Vec3 d{p.x - c.point.x, p.y - c.point.y, p.z - c.point.z};
                // This is the straight-line distance, and the bound is inclusive: an offset of (3,
                // 4, 0) gives 5, which holds for within 5 but not for within 4.9.
                double dist = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
                r.found = vec3_text(p) + ", " + float_text(float(dist)) + " away";
                r.holds = dist <= c.within;
            }
            break;
        }
        case K::tag: {
            r.expected = "the tag of " + in_quotes(c.subject) + " to be " + c.equals.dump();
            if (GameObject* o = object_at(e, c.subject, r)) {
                r.found = json(o->tag_name()).dump();
                r.holds = o->tag_name() == c.equals.get<std::string>();
            }
            break;
        }
        case K::enabled: {
            r.expected = "the " + c.behaviour + " on " + in_quotes(c.subject) +
                         (c.is ? " to be" : " not to be") + " enabled";
            Behaviour* b = behaviour_at(e, c.subject, c.behaviour, r);
            // A missing object or behaviour leaves before `is` is consulted, so absence is not
            // treated as disabled in the way the active condition treats it as inactive.
            if (!b) break;
            r.found = b->enabled() ? "it is enabled" : "it is disabled";
            r.holds = b->enabled() == c.is;
            break;
        }
        case K::sounds: {
            std::vector<std::string> heard = started_clips_since(sounds_mark);
            r.expected = (c.only ? "exactly the clips " : "the clips ") + json(c.clips).dump() +
                         " to have started since the last sounds check";
            r.found = heard.empty() ? "none" : json(heard).dump();
            // Each wanted clip must occur somewhere among those heard; order and repeats do not
            // matter. If a, b, a were heard, the list [b, a] holds.
            r.holds = std::all_of(c.clips.begin(), c.clips.end(), [&](const std::string& n) {
                return std::find(heard.begin(), heard.end(), n) != heard.end();
            });
            // The reverse test, that nothing outside the list was heard. An empty list passes the
            // first test by itself, so together with `only` it means that no clip has started.
            if (c.only)
                r.holds = r.holds && std::all_of(heard.begin(), heard.end(), [&](const std::string& n) {
                              return std::find(c.clips.begin(), c.clips.end(), n) != c.clips.end();
                          });
            break;
        }
        case K::vertex_colours: {
            r.expected = "the vertex colours of " + in_quotes(c.subject) + " to be " + json(c.clips).dump();
            if (Graphic* g = component_on<Graphic>(e, c.subject, "Text or Image", r)) {
                std::vector<std::string> found;
                for (const UiVertex& v : g->mesh().vertices()) {
                    // Room for "#", eight hex digits and the terminating zero, which makes ten.
                    char buf[10];
                    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", v.color.r, v.color.g, v.color.b,
                                  v.color.a);
                    found.emplace_back(buf);
                }
                r.found = json(found).dump();
                // The colours are compared as text, one entry per vertex and in mesh order, so
                // four vertices need four entries even when they share a colour. Hex letters are
                // upper case, as in #FF00AAFF. The wanted list is kept in `clips`, the same field
                // that the sounds condition uses.
                r.holds = found == c.clips;
            }
            break;
        }
        case K::fader: {
            r.expected = "the screen fader's cover to be " + float_text(c.equals.get<float>());
            ScreenFader* f = e.world().find_object_of_type<ScreenFader>().try_get();
            if (!f) {
                // Unlike a missing object elsewhere, this has no path to report, since the fader
                // is looked up by type.
                r.found = "no screen fader on an active object";
                break;
            }
            r.found = float_text(f->alpha());
            r.holds = std::fabs(double(f->alpha()) - c.equals.get<double>()) <= c.tolerance;
            break;
        }
        case K::log:
        case K::log_containing: {
            bool exact = c.kind == K::log;
            // The scenario's own lines are tool lines, which the counts leave out.
            uint64_t n = exact ? log::count(c.subject, log::Lines::game)
                               : log::count_containing(c.subject, log::Lines::game);
            std::string what = (exact ? "the line " : "a line containing ") + in_quotes(c.subject);
            // The modes differ only in how they judge n. With n = 2, "exactly 2" and "at least 1"
            // hold, "exactly 1" does not, and "seen" holds only when `is` is true.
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
