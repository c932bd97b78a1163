// Reading scenario files: JSON text -> checked steps, or "file:line: message" errors.
//
// Sections: [Helpers] [Key tables] [Parser: document] [Parser: steps] [Parser: conditions] [Scenario]
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/json_parse.h"
#include "engine/audio.h"
#include "engine/json_view.h"
#include "engine/text_form.h"

#include "app/json_layout.h"
#include "app/scenario.h"
#include "app/text_util.h"

namespace lifesim::app {

using nlohmann::json;

// =============================================================================================
// [Helpers]
// =============================================================================================

namespace {

// Upper bound for both the `seconds` verb and a `timeout`, inclusive. The error text in seconds()
// spells the same number out as 1000000000, so a change here needs that message changed too.
constexpr double kMaxSeconds = 1e9;

// The result starts with "; " so that callers can append it straight to a finished message. With
// no close candidate it is empty and the message simply ends there.
std::string suggest(std::string_view name, const std::vector<std::string>& candidates) {
    auto near = closest_names(name, candidates);
    return near.empty() ? std::string() : "; did you mean " + join(near, true) + "?";
}

// How a JSON value reads in an error message: `number 3`, `string "x"`, `an array`, ...
std::string summary(const json& j) {
    // The type is named along with the value so that a message can tell `3` from `"3"`. Arrays are
    // shown by length and objects without contents, which keeps a large value from flooding one
    // error line.
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return j.get<bool>() ? "true" : "false";
        case json::value_t::string: {
            std::string s = j.get<std::string>();
            // The cut text is 37 bytes plus three dots, so a shortened string comes out at 40
            // bytes, the longest length that is shown whole.
            if (s.size() > 40) s = s.substr(0, 37) + "...";
            return "string " + in_quotes(s);
        }
        case json::value_t::array:
            return "an array of " + std::to_string(j.size());
        case json::value_t::object:
            return "an object";
        default:
            return "number " + j.dump();
    }
}

// An integral number (3, 3.0) within int64; nothing otherwise.
std::optional<int64_t> whole_number(const json& j) {
    // The unsigned test has to come first, because is_number_integer() is also true for unsigned
    // values. A literal such as 9223372036854775808 fits uint64 but not int64, and is turned down
    // here instead of wrapping to a negative number.
    if (j.is_number_unsigned()) {
        uint64_t u = j.get<uint64_t>();
        if (u > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return int64_t(u);
    }
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number_float()) {
        double d = j.get<double>();
        // The limit 9.2e18 lies a little below 2^63 (about 9.223e18), so the cast cannot overflow.
        // 3.0 and 1e3 pass as 3 and 1000, while 3.5 fails the floor test and 1e19 fails the limit.
        if (std::floor(d) == d && std::fabs(d) < 9.2e18) return int64_t(d);
    }
    // Strings, booleans, null, arrays and objects end up here along with fractional and oversized
    // numbers, so callers need no separate type test before calling.
    return std::nullopt;
}

// Reads values through a field's codec without a world: references are noted, not resolved.
class CheckContext final : public ReadContext {
public:
    // Codec errors go to the list given here. check_value passes a local list, not the parser's
    // own, so that it can add the step and line before reporting.
    explicit CheckContext(std::vector<LoadError>& errors) : ReadContext(errors) {}
    // The setter is dropped without being called, so a reference field in the sample keeps its
    // initial value. The flag records that, and check_value then knows that writing the field back
    // would lose what the file said.
    void bind(void*, void (*)(void*, Handle), std::string_view, RefTarget) override { saw_reference = true; }
    // Without a world there is nothing to look a template up in, so the answer is yes and a
    // template name is not rejected at this stage.
    bool template_exists(std::string_view) override { return true; }
    // Set for the rest of the context's life once a reference is met. A context therefore serves
    // one value; reusing it would carry the flag over to the next.
    bool saw_reference = false;
};

// A LoadError as a scenario message: `Text.fontSize: expected an integer, got string "x"`.
std::string load_error_text(const LoadError& e) {
    // Both parts are optional. Context `Text.fontSize` with pointer `/0` gives "Text.fontSize at
    // /0: message", an empty context gives "at /0: message", and with neither the bare message is
    // returned without a leading colon.
    std::string s = e.context;
    if (!e.pointer.empty()) s += (s.empty() ? "" : " ") + std::string("at ") + e.pointer;
    return s.empty() ? e.message : s + ": " + e.message;
}

}  // namespace

// =============================================================================================
// [Key tables]
// =============================================================================================

namespace {

// One row of the verb table. `keys` lists what is permitted, not what is required: a missing key
// is reported by the verb's own case in parse_step or by the helper it calls.
struct VerbSpec {
    const char* name;
    Step::Verb verb;
    std::vector<const char*> keys;  // keys the verb takes besides its own (and "comment")
};

// The table drives verb lookup, the unknown-key check, the suggestions and verb_name. A new verb
// needs a row here and a case in parse_step. An extra key must not be spelled like a verb, because
// parse_step would count it as a second verb in the same step.
const std::vector<VerbSpec>& verb_specs() {
    using V = Step::Verb;
    // Built once on first use and kept until the program ends, so the pointers to rows that
    // parse_step holds stay valid.
    static const std::vector<VerbSpec> specs = {
        {"prefs", V::prefs, {}},
        {"load", V::load, {}},
        {"frames", V::frames, {}},
        {"seconds", V::seconds, {}},
        {"until", V::until, {"timeout"}},
        {"click", V::click, {}},
        {"call", V::call, {"behaviour", "operation", "arg"}},
        {"press", V::press, {}},
        {"release", V::release, {}},
        {"tap", V::tap, {}},
        {"axis", V::axis, {"value"}},
        {"place", V::place, {"position", "rotation"}},
        {"set", V::set, {"behaviour", "field", "value"}},
        {"expect", V::expect, {}},
        {"drag", V::drag, {"to"}},
        {"seed", V::seed, {}},
    };
    return specs;
}

// The counterpart of VerbSpec for conditions: `keys` again lists the permitted companions of the
// kind's own key, and parse_condition decides which of them are needed.
struct KindSpec {
    const char* name;
    Condition::Kind kind;
    std::vector<const char*> keys;
};

// A new kind needs a row here, a case in parse_condition and one in Condition::summary. `exists`
// is both a kind and a key of `pref`, a clash that parse_condition resolves by hand; another
// overlap of that sort would need similar treatment.
const std::vector<KindSpec>& kind_specs() {
    using K = Condition::Kind;
    static const std::vector<KindSpec> specs = {
        {"active", K::active, {"is"}},
        {"exists", K::exists, {"is"}},
        {"field", K::field, {"behaviour", "name", "equals", "tolerance"}},
        {"text", K::text, {"equals"}},
        {"fill", K::fill, {"equals", "tolerance"}},
        {"pref", K::pref, {"equals", "exists"}},
        {"scene", K::scene, {}},
        {"time_scale", K::time_scale, {"tolerance"}},
        {"log", K::log, {"count", "at_least", "seen"}},
        {"log_containing", K::log_containing, {"count", "at_least", "seen"}},
        {"near", K::near, {"point", "within"}},
        {"tag", K::tag, {"equals"}},
        {"enabled", K::enabled, {"behaviour", "is"}},
        {"sounds", K::sounds, {"only"}},
        {"vertex_colours", K::vertex_colours, {"equals"}},
        {"fader", K::fader, {"tolerance"}},
    };
    return specs;
}

std::string key_list(const std::vector<const char*>& keys) {
    std::string s;
    for (const char* k : keys) s += (s.empty() ? "" : ", ") + std::string(k);
    return s;
}

// `k` is a string_view, so the comparison is by characters and not by pointer, although the table
// holds plain C strings.
bool contains(const std::vector<const char*>& keys, std::string_view k) {
    return std::any_of(keys.begin(), keys.end(), [&](const char* x) { return k == x; });
}

}  // namespace

// Searches the same table that the parser reads, so the printed name is the spelling used in
// scenario files. A value without a row gives "?".
const char* Step::verb_name(Verb v) {
    for (auto& s : verb_specs())
        if (s.verb == v) return s.name;
    return "?";
}

// The kind's name from the table comes first, then the members that parse_condition fills for that
// kind. For example {"text": "Canvas/Title", "equals": "Hi"} reads back as `text Canvas/Title =
// "Hi"`, the quotes coming from dump(). Tolerances are left out.
std::string Condition::summary() const {
    std::string out = "?";
    for (auto& s : kind_specs())
        if (s.kind == kind) out = s.name;
    switch (kind) {
        case Kind::active:
        case Kind::exists:
            // The positive form is the unmarked one, so a suffix appears just for a negated
            // condition.
            return out + " " + subject + (is ? "" : " is false");
        case Kind::field:
            // `equals` may have been rewritten by check_value, in which case this shows the value
            // as the field writes it and not as the file spelled it.
            return out + " " + subject + " " + behaviour + "." + field + " = " + equals.dump();
        case Kind::text:
        case Kind::fill:
            return out + " " + subject + " = " + equals.dump();
        case Kind::pref:
            return out + " " + in_quotes(subject) +
                   (pref_by_value ? " = " + equals.dump()
                    : is          ? " exists"
                                  : " exists false");
        case Kind::scene:
            return out + " " + in_quotes(subject);
        case Kind::time_scale:
            return out + " " + equals.dump();
        case Kind::near:
            return out + " " + subject + " " + vec3_text(point) + " within " + float_text(float(within));
        case Kind::tag:
            return out + " " + subject + " = " + equals.dump();
        case Kind::enabled:
            return out + " " + subject + " " + behaviour + (is ? "" : " is false");
        case Kind::sounds:
            return out + " " + json(clips).dump() + (only ? " only" : "");
        case Kind::vertex_colours:
            // The colours share the `clips` member with the sounds condition. They were brought to
            // upper-case #RRGGBBAA during parsing, so `#ff8000` is printed as `#FF8000FF`.
            return out + " " + subject + " = " + json(clips).dump();
        case Kind::fader:
            return out + " " + equals.dump();
        case Kind::log:
        case Kind::log_containing:
            out += " " + in_quotes(subject);
            // One of the three ways of counting applies, and `count` has a meaning in the first
            // two. Examples are `log "saved" count 2`, `log "saved" at_least 2` and, for the
            // third, `log "saved" seen false`.
            switch (count_mode) {
                case Count::exactly:
                    return out + " count " + std::to_string(count);
                case Count::at_least:
                    return out + " at_least " + std::to_string(count);
                case Count::seen:
                    return out + (is ? "" : " seen false");
            }
    }
    return out;
}

// =============================================================================================
// [Parser: document]
// =============================================================================================

namespace {

// Reads one document in one call of run(). The text, the scene list and the error list belong to
// the caller and must outlive the parser. parse_step sets `step_` and `context_`, and the helpers
// below it rely on both when they call fail(), so they must not be used outside a step.
class Parser {
public:
    Parser(std::string label, std::string_view text, const std::vector<std::string>& shipped,
           std::vector<std::string>& errors)
        : label_(std::move(label)), text_(text), lines_(text), shipped_(shipped), errors_(errors) {}

    // Succeeds when this run added no error. It goes on after most errors so that a single run
    // reports as much as it can; it stops early when there is no document or its root is not an
    // object.
    bool run(Scenario& out) {
        // The caller's list may already hold errors from other files, so success is judged by
        // growth and not by the list being empty.
        size_t before = errors_.size();
        json doc;
        // The depth limit is enforced during parsing, before anything here walks the document. A
        // failure carries a byte offset into the text, which the line index turns into a line
        // number.
        JsonParseResult parsed = parse_json_limited(text_, Scenario::kMaxDepth, doc);
        if (parsed.failure) {
            report(lines_.line_of(parsed.failure->offset), "not valid JSON: " + parsed.failure->message);
            return false;
        }
        // The parsed document keeps no positions, so the text is scanned a second time for the
        // offsets of top-level keys and steps. The same scan finds repeated keys, which can no
        // longer be seen in `doc`, where an object holds one value per key.
        JsonLayout layout = scan_json_layout(text_);
        // A repeated key makes the run fail in the end, but checking continues with the value that
        // the parsed document kept.
        for (auto& [key, offset] : layout.repeated_keys)
            report(lines_.line_of(offset),
                   "the key " + in_quotes(key) + " is given twice in the same object");

        if (!doc.is_object()) {
            report(1, "a scenario is a JSON object {\"description\": ..., \"steps\": [...]}, got " +
                          summary(doc));
            return false;
        }
        auto key_line = [&](std::string_view k) {
            for (auto it = layout.top_keys.rbegin(); it != layout.top_keys.rend(); ++it)
                if (it->first == k) return lines_.line_of(it->second);
            return 1;
        };
        // `steps` is passed over here because its checks follow the loop, where its absence can be
        // noticed as well. `comment` may have a value of any type.
        for (auto& [k, v] : doc.items()) {
            if (k == "description") {
                if (!v.is_string())
                    report(key_line(k), "\"description\" must be a string, got " + summary(v));
                else
                    out.description = v.get<std::string>();
            } else if (k != "steps" && k != "comment") {
                report(key_line(k), "unknown key " + in_quotes(k) +
                                        " at the top level (expected description, steps, comment)" +
                                        suggest(k, {"description", "steps", "comment"}));
            }
        }
        auto steps = doc.find("steps");
        // Absent, of the wrong type and empty are told apart, since an empty array would otherwise
        // count as a scenario that succeeds without doing anything.
        if (steps == doc.end()) {
            report(1, "a scenario needs a \"steps\" array");
        } else if (!steps->is_array()) {
            report(key_line("steps"), "\"steps\" must be an array of steps, got " + summary(*steps));
        } else if (steps->empty()) {
            report(key_line("steps"), "\"steps\" is empty: a scenario needs at least one step");
        } else {
            for (size_t i = 0; i < steps->size(); ++i) {
                Step s;
                // Numbers start at 1 and count positions in the file, so a rejected step does not
                // shift the numbers of those after it.
                s.number = i + 1;
                // The offset comes from the separate layout scan. If that scan has fewer entries
                // than the parsed array, the line of the "steps" key is used instead of reading
                // past the end.
                s.line = i < layout.steps.size() ? lines_.line_of(layout.steps[i]) : key_line("steps");
                // A rejected step is left out and the loop moves on, so errors in several steps
                // come out together, normally the first one of each step.
                if (parse_step((*steps)[i], s)) out.steps.push_back(std::move(s));
            }
        }
        return errors_.size() == before;
    }

private:
    // Used directly when the error does not belong to a step with a known verb. It returns
    // nothing, so the caller has to end its own work.
    void report(int line, std::string message) {
        errors_.push_back(label_ + ":" + std::to_string(line) + ": " + std::move(message));
    }
    // An error in the step being read: "file:line: step 3 (click): message".
    bool fail(std::string message) {
        // Returns false so that bool methods can write `return fail(...)`. It dereferences `step_`
        // without a test, so parse_step must have set it first.
        report(step_->line,
               "step " + std::to_string(step_->number) + " (" + context_ + "): " + std::move(message));
        return false;
    }

    // =========================================================================================
    // [Parser: steps]
    // =========================================================================================

    bool parse_step(const json& j, Step& s) {
        // Must come before any call of fail(). The pointer refers to the caller's step and is good
        // for the duration of this call; the next step replaces it.
        step_ = &s;
        context_ = "?";
        if (!j.is_object()) {
            report(s.line, "step " + std::to_string(s.number) +
                               " must be an object with one verb, e.g. {\"frames\": 1}, got " + summary(j));
            return false;
        }
        // Two lists with different uses: `verb_names` feeds the suggestions, while `all_keys` also
        // holds the companion keys, so that these are not mistaken for misspelled verbs.
        std::vector<std::string> verb_names, all_keys;
        for (auto& v : verb_specs()) {
            verb_names.emplace_back(v.name);
            all_keys.emplace_back(v.name);
            for (const char* k : v.keys) all_keys.emplace_back(k);
        }
        const VerbSpec* verb_def = nullptr;
        std::vector<std::string> verbs_found, unknown;
        for (auto& item : j.items()) {
            // A named reference, not a structured binding: clang 14 cannot capture those in lambdas.
            const std::string& k = item.key();
            auto it =
                std::find_if(verb_specs().begin(), verb_specs().end(), [&](auto& x) { return k == x.name; });
            if (it != verb_specs().end()) {
                verbs_found.push_back(k);
                // With several verbs this ends up as the last one met, which does no harm because
                // that case is rejected before `verb_def` is used.
                verb_def = &*it;
            } else if (k != "comment" && std::find(all_keys.begin(), all_keys.end(), k) == all_keys.end()) {
                unknown.push_back(k);
            }
        }
        std::string step_name = "step " + std::to_string(s.number);
        if (verbs_found.size() > 1) {
            report(s.line, step_name + " has more than one verb (" + join(verbs_found, true) +
                               "): write one step for each");
            return false;
        }
        // {"clik": "A"} is reported as an unknown verb with a suggestion. {"timeout": 5} is a
        // known key without its verb, so it gets the list of verbs instead.
        if (!verb_def) {
            if (!unknown.empty())
                report(s.line, step_name + ": unknown verb " + in_quotes(unknown.front()) +
                                   suggest(unknown.front(), verb_names));
            else
                report(s.line, step_name + " has no verb (one of: " + join(verb_names) + ")");
            return false;
        }
        // From here on fail() can name the verb, which is why the earlier errors in this method go
        // through report() with the step number written out.
        s.verb = verb_def->verb;
        context_ = verb_def->name;
        // This is where a key of some other verb is caught: {"click": "A", "timeout": 5} passed
        // the scan above because `timeout` exists in the table, but `click` does not take it.
        for (auto& [k, v] : j.items()) {
            if (k == verb_def->name || k == "comment" || contains(verb_def->keys, k)) continue;
            std::vector<std::string> allowed;
            for (const char* a : verb_def->keys) allowed.emplace_back(a);
            fail("unknown key " + in_quotes(k) + " (" + verb_def->name +
                 (verb_def->keys.empty() ? std::string(" takes no other keys")
                                     : " also takes: " + key_list(verb_def->keys)) +
                 ")" + suggest(k, allowed));
            return false;
        }
        // at() cannot throw here, since `verb_def` was found by matching a key of this very
        // object.
        const json& v = j.at(verb_def->name);
        switch (s.verb) {
            case Step::Verb::prefs:
                return parse_prefs(v, s);
            case Step::Verb::load:
                return scene_name(v, s.target);
            case Step::Verb::seed: {
                auto n = whole_number(v);
                if (!n || *n < 0) return fail("expected a whole number seed >= 0, got " + summary(v));
                // The seed travels in `frames`, the member that the `frames` verb fills as well,
                // so `verb` must be looked at before that number is interpreted. The sign was
                // checked above, so the conversion keeps the value.
                s.frames = uint64_t(*n);
                return true;
            }
            case Step::Verb::frames: {
                auto n = whole_number(v);
                // Zero is accepted, and so is 2.0, which whole_number turns into 2. A value such
                // as 1.5 is refused and not rounded.
                if (!n || *n < 0) return fail("expected a whole number of frames >= 0, got " + summary(v));
                s.frames = uint64_t(*n);
                return true;
            }
            case Step::Verb::seconds:
                return seconds(v, s.seconds, false);
            // The timeout is mandatory. It is read before the condition, so a step that has both
            // wrong reports the timeout.
            case Step::Verb::until: {
                auto t = j.find("timeout");
                if (t == j.end())
                    return fail("needs a \"timeout\" in seconds, e.g. {\"until\": ..., \"timeout\": 5}");
                if (!seconds(*t, s.seconds, true)) return false;
                return parse_condition(v, s.condition);
            }
            case Step::Verb::click:
                return path(v, s.target);
            case Step::Verb::call:
                return parse_call(j, v, s);
            case Step::Verb::press:
            case Step::Verb::release:
            case Step::Verb::tap: {
                if (!v.is_string())
                    return fail("expected a key name such as \"1\", \"A\" or \"Escape\", got " + summary(v));
                auto k = key_from_name(v.get<std::string>());
                if (!k)
                    return fail("unknown key name " + in_quotes(v.get<std::string>()) +
                                " (keys: 0-9, A-Z, Escape or Back, Space, Return, Tab, Backspace, LeftShift, "
                                "RightShift, LeftControl, RightControl, Up, Down, Left, Right, F1-F12)");
                s.key = *k;
                // Stores the name that key_name gives for the parsed key, not the text of the
                // file, so the step carries one spelling for a key however it was written.
                s.target = key_name(*k);
                return true;
            }
            case Step::Verb::axis: {
                if (!v.is_string() || v.get<std::string>().empty())
                    return fail("expected an axis name such as \"Horizontall\", got " + summary(v));
                s.target = v.get<std::string>();
                auto val = j.find("value");
                if (val == j.end()) return fail("needs a \"value\" from -1 to 1");
                // The range includes both ends and is tested on the double, before the value is
                // narrowed to float, so 1.00000001 is refused although it would round to 1 as a
                // float.
                if (!val->is_number() || val->get<double>() < -1 || val->get<double>() > 1)
                    return fail("\"value\" must be a number from -1 to 1, got " + summary(*val));
                s.axis_value = val->get<float>();
                return true;
            }
            case Step::Verb::place: {
                if (!path(v, s.target)) return false;
                auto p = j.find("position"), r = j.find("rotation");
                // Either part alone is enough. With just a position, `s.rotation` stays an empty
                // optional, which keeps "not given" distinct from a rotation of [0, 0, 0].
                if (p == j.end() && r == j.end())
                    return fail("needs a \"position\" [x, y, z], a \"rotation\" [x, y, z] or both");
                if (p != j.end() && !vec3(*p, "position", s.position)) return false;
                if (r != j.end() && !vec3(*r, "rotation", s.rotation)) return false;
                return true;
            }
            case Step::Verb::set:
                return parse_set(j, v, s);
            case Step::Verb::expect:
                return parse_condition(v, s.condition);
            // Both ends are merely checked to be non-empty strings. Whether the objects exist, and
            // whether the item can be dragged, depends on the world, which is not available here.
            case Step::Verb::drag: {
                if (!path(v, s.target)) return false;
                auto t = j.find("to");
                if (t == j.end()) return fail("needs a \"to\": the object path it is dropped on");
                return path(*t, s.drop_on);
            }
        }
        // Reached when a verb has a row in the table but no case above, so such a step is reported
        // instead of being accepted half read.
        return fail("unhandled verb");
    }

    // Checks the form alone, a non-empty string, since there is no world here to search. `out` is
    // left alone on failure.
    bool path(const json& v, std::string& out) {
        if (!v.is_string() || v.get<std::string>().empty())
            return fail("expected an object path such as \"Canvas/PlayButton\", got " + summary(v));
        out = v.get<std::string>();
        return true;
    }

    bool scene_name(const json& v, std::string& out) {
        if (!v.is_string()) return fail("expected a scene name, got " + summary(v));
        out = v.get<std::string>();
        // binary_search needs `shipped_` in ascending order, so the caller has to pass a sorted
        // list; in an unsorted one an existing scene could be reported as unknown. The comparison
        // is exact, including upper and lower case.
        if (std::binary_search(shipped_.begin(), shipped_.end(), out)) return true;
        return fail("unknown scene " + in_quotes(out) + " (shipped scenes: " +
                    (shipped_.empty() ? std::string("none") : join(shipped_)) + ")" + suggest(out, shipped_));
    }

    // The two uses differ at zero: {"seconds": 0} is allowed, while a timeout of 0 is refused.
    // Fractions such as 0.5 are fine in both.
    bool seconds(const json& v, double& out, bool is_timeout) {
        const char* what =
            is_timeout ? "\"timeout\" must be a number of seconds > 0" : "expected a number of seconds >= 0";
        if (!v.is_number()) return fail(std::string(what) + ", got " + summary(v));
        double d = v.get<double>();
        if (d < 0 || (is_timeout && d <= 0) || d > kMaxSeconds)
            return fail(std::string(what) + " and at most 1000000000, got " + summary(v));
        out = d;
        return true;
    }

    bool vec3(const json& v, const char* name, std::optional<Vec3>& out) {
        // The size is tested before the elements are read by index below. Whole numbers and
        // fractions may be mixed, as in [0, 1, 2.5].
        if (!v.is_array() || v.size() != 3 ||
            !std::all_of(v.begin(), v.end(), [](auto& x) { return x.is_number(); }))
            return fail(std::string("\"") + name + "\" must be an array of three numbers [x, y, z], got " +
                        summary(v));
        out = Vec3{v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
        return true;
    }

    bool parse_prefs(const json& v, Step& s) {
        if (!v.is_object())
            return fail("expected an object of preference keys and whole numbers, e.g. {\"key\": 1}, got " +
                        summary(v));
        // An empty object passes and yields no preferences. On a bad entry the ones before it are
        // already in `s.prefs`, but run() drops the whole step.
        for (auto& [k, x] : v.items()) {
            if (k.empty()) return fail("a preference key cannot be empty");
            auto n = whole_number(x);
            // The comparison is done in 64 bits before narrowing, so 2147483648 is refused instead
            // of turning into -2147483648.
            if (!n || *n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max())
                return fail("preference " + in_quotes(k) + " must be a whole number within 32 bits, got " +
                            summary(x));
            s.prefs.emplace_back(k, int32_t(*n));
        }
        return true;
    }

    // On null the error has already been reported, so callers just return false and must not
    // report again. `out` receives the name even when no such class is registered.
    const ClassInfo* class_named(const json& j, std::string& out) {
        auto b = j.find("behaviour");
        if (b == j.end()) {
            fail("needs a \"behaviour\": the class name, e.g. \"Button\"");
            return nullptr;
        }
        if (!b->is_string()) {
            fail("\"behaviour\" must be a class name, got " + summary(*b));
            return nullptr;
        }
        out = b->get<std::string>();
        const ClassInfo* cls = Registry::get().find(out);
        if (!cls) {
            auto near = Registry::get().suggestions(out);
            fail("unknown class " + in_quotes(out) +
                 (near.empty() ? std::string() : "; did you mean " + join(near, true) + "?"));
        }
        return cls;
    }

    // The key is a parameter because the two callers differ: `set` names the field under "field",
    // while the field condition already uses "field" for the object path and puts the field's name
    // under "name". As in class_named, null means that the error is already reported.
    const FieldInfo* field_named(const ClassInfo& cls, const json& j, const char* key, std::string& out) {
        auto f = j.find(key);
        if (f == j.end()) {
            fail(std::string("needs a \"") + key + "\": the field name");
            return nullptr;
        }
        if (!f->is_string()) {
            fail(std::string("\"") + key + "\" must be a field name, got " + summary(*f));
            return nullptr;
        }
        out = f->get<std::string>();
        const FieldInfo* fi = cls.find_field(out);
        if (!fi) {
            std::vector<std::string> names;
            for (auto& x : cls.fields) names.push_back(x->name);
            fail("class " + cls.name + " has no field " + in_quotes(out) + suggest(out, names));
        }
        return fi;
    }

    // Reads `value` through the field's codec into a fresh instance. On success `normalized` (when
    // given) receives the value as the field writes it back, unless the value holds references.
    bool check_value(const ClassInfo& cls, const FieldInfo& f, const json& value, json* normalized) {
        if (!cls.create) return true;  // abstract classes: checked when the step runs
        // A throwaway instance gives the codec something to write into, so a wrong type or a
        // malformed value is found while the file is read. It is destroyed on return.
        std::unique_ptr<Behaviour> sample = cls.create();
        JsonDocument doc;
        std::string parse_error;
        // Field codecs read the engine's own JsonDocument and not nlohmann's type, so the value is
        // turned back into text and parsed again.
        if (!doc.parse(value.dump(), parse_error)) return fail("the value cannot be read: " + parse_error);
        std::vector<LoadError> errors;
        CheckContext c(errors);
        // Gives codec errors the qualified field name as their prefix, which load_error_text puts
        // in front of the message.
        c.context = f.qualified;
        f.read(*sample, doc.root(), c);
        // The codec may collect several errors for one value. Reporting the first keeps to the
        // pattern of one error for a step.
        if (!errors.empty()) return fail(load_error_text(errors.front()));
        // Writing back puts the value into the field's own form, so that an expected value can be
        // compared like for like. With a reference the sample never received the target, so the
        // caller's copy is left as the file has it.
        if (normalized && !c.saw_reference) *normalized = f.write(*sample);
        return true;
    }

    // Each check depends on the one before: the operation is looked up in the class, and the
    // operation's declared kind decides whether "arg" is required, forbidden and of what type.
    bool parse_call(const json& j, const json& v, Step& s) {
        if (!path(v, s.target)) return false;
        const ClassInfo* cls = class_named(j, s.behaviour);
        if (!cls) return false;
        auto o = j.find("operation");
        if (o == j.end())
            return fail("needs an \"operation\": the name of one of " + cls->name + "'s operations");
        if (!o->is_string()) return fail("\"operation\" must be an operation name, got " + summary(*o));
        s.operation = o->get<std::string>();
        const OpInfo* op = cls->find_op(s.operation);
        if (!op) {
            std::vector<std::string> names;
            for (auto& x : cls->ops) names.push_back(x.name);
            return fail("class " + cls->name + " has no operation " + in_quotes(s.operation) +
                        (names.empty() ? std::string(" (it has none)") : suggest(s.operation, names)));
        }
        // Set before the argument is looked at, so that a step for an operation without an
        // argument also carries its kind.
        s.arg_kind = op->arg;
        auto a = j.find("arg");
        std::string qualified = cls->name + "." + op->name;
        if (op->arg == OpArg::Kind::none) {
            // A superfluous argument is an error and is not ignored, even if it is null, because
            // the test is whether the key is present.
            if (a != j.end()) return fail(qualified + " takes no argument, got \"arg\": " + summary(*a));
            return true;
        }
        if (a == j.end())
            return fail(qualified + " takes an argument of type " + op_arg_kind_name(op->arg) + " (\"arg\")");
        bool ok = false;
        switch (op->arg) {
            case OpArg::Kind::integer: {
                auto n = whole_number(*a);
                // Same rule as for preferences: 3.0 is accepted as 3, and 2147483648 is outside 32
                // bits and refused.
                ok = n && *n >= std::numeric_limits<int32_t>::min() &&
                     *n <= std::numeric_limits<int32_t>::max();
                break;
            }
            case OpArg::Kind::number:
                ok = a->is_number();
                break;
            case OpArg::Kind::boolean:
                ok = a->is_boolean();
                break;
            case OpArg::Kind::text:
                ok = a->is_string();
                break;
            case OpArg::Kind::object:
                // An object argument is a path and must not be empty, whereas a text argument may
                // be "".
                ok = a->is_string() && !a->get<std::string>().empty();
                break;
            // Operations without an argument returned earlier. The case is here so that the switch
            // covers the kind.
            case OpArg::Kind::none:
                ok = true;
                break;
        }
        if (!ok)
            return fail(qualified + " takes an argument of type " + op_arg_kind_name(op->arg) +
                        (op->arg == OpArg::Kind::object ? " (an object path)" : "") + ", got " + summary(*a));
        // The JSON value is kept as written, so an integer argument given as 3.0 is still the
        // number 3.0 here. Whoever uses `arg` has to convert it according to `arg_kind`.
        s.arg = *a;
        return true;
    }

    bool parse_set(const json& j, const json& v, Step& s) {
        if (!path(v, s.target)) return false;
        const ClassInfo* cls = class_named(j, s.behaviour);
        if (!cls) return false;
        const FieldInfo* f = field_named(*cls, j, "field", s.field);
        if (!f) return false;
        auto val = j.find("value");
        if (val == j.end()) return fail("needs a \"value\" for " + f->qualified);
        // The value is stored as written and then checked against the field. No normalized copy is
        // asked for, because a value to be assigned is not compared with anything. An explicit
        // null counts as given, and the codec decides whether it is acceptable.
        s.value = *val;
        return check_value(*cls, *f, *val, nullptr);
    }

    // =========================================================================================
    // [Parser: conditions]
    // =========================================================================================

    bool parse_condition(const json& j, Condition& c) {
        // Serves both `until` and `expect`. `c` is filled as checks pass and may be half filled on
        // failure, which does not matter because the step is then dropped. The errors carry the
        // step's verb, since `context_` is not changed here.
        std::vector<std::string> kind_names;
        for (auto& k : kind_specs()) kind_names.emplace_back(k.name);
        const std::string all_kinds = join(kind_names);
        if (!j.is_object())
            return fail("expected a condition object such as {\"active\": \"Canvas\"}, got " + summary(j));
        const KindSpec* verb_def = nullptr;
        std::vector<std::string> found;
        for (auto& item : j.items()) {
            const std::string& k = item.key();  // see parse_step
            auto it =
                std::find_if(kind_specs().begin(), kind_specs().end(), [&](auto& x) { return k == x.name; });
            if (it != kind_specs().end()) {
                found.push_back(k);
                verb_def = &*it;
            }
        }
        // "exists" is also the pref condition's own key: {"pref": "key", "exists": false}.
        if (j.contains("pref") && j.contains("exists")) {
            // For {"pref": "key", "exists": false} the scan found two kinds. Removing `exists`
            // leaves `pref` alone, and `verb_def` is set outright so that the result does not
            // depend on which key was visited last. A third kind in the object still leaves two
            // entries and fails below.
            std::erase(found, "exists");
            verb_def = &*std::find_if(kind_specs().begin(), kind_specs().end(),
                                  [](auto& x) { return x.kind == Condition::Kind::pref; });
        }
        if (found.size() > 1) return fail("a condition checks one thing, got " + join(found, true));
        if (!verb_def) {
            // The loop returns in its first pass; it is a way to get at one key for the message.
            // An empty object skips it and reaches the error below.
            for (auto& [k, v] : j.items())
                return fail("unknown condition " + in_quotes(k) + " (one of: " + all_kinds + ")" +
                            suggest(k, kind_names));
            return fail("empty condition (one of: " + all_kinds + ")");
        }
        c.kind = verb_def->kind;
        for (auto& [k, v] : j.items()) {
            // Unlike a step, a condition has no exemption for "comment"; a comment belongs beside
            // the verb.
            if (k == verb_def->name || contains(verb_def->keys, k)) continue;
            std::vector<std::string> allowed;
            for (const char* a : verb_def->keys) allowed.emplace_back(a);
            return fail("unknown key " + in_quotes(k) + " in a " + verb_def->name + " condition (" +
                        (verb_def->keys.empty() ? std::string("it takes no other keys")
                                            : "it also takes: " + key_list(verb_def->keys)) +
                        ")" + suggest(k, allowed));
        }
        const json& v = j.at(verb_def->name);
        // Returns a pointer into `j`, or null when the key is absent. A key whose value is JSON
        // null is present, so it goes on to the type checks and fails them.
        auto opt = [&](const char* key) -> const json* {
            auto it = j.find(key);
            return it == j.end() ? nullptr : &*it;
        };
        // An absent key is fine and leaves `out` at the value it already had, so the condition's
        // own initial values act as the defaults.
        auto boolean = [&](const char* key, bool& out) {
            if (const json* x = opt(key)) {
                if (!x->is_boolean())
                    return fail(std::string("\"") + key + "\" must be true or false, got " + summary(*x));
                out = x->get<bool>();
            }
            return true;
        };
        // Optional in the same way as the booleans. Zero is allowed, a negative number is not.
        auto tolerance = [&]() {
            if (const json* x = opt("tolerance")) {
                if (!x->is_number() || x->get<double>() < 0)
                    return fail("\"tolerance\" must be a number >= 0, got " + summary(*x));
                c.tolerance = x->get<double>();
            }
            return true;
        };
        using K = Condition::Kind;
        switch (c.kind) {
            case K::active:
            case K::exists:
                return path(v, c.subject) && boolean("is", c.is);
            case K::text: {
                if (!path(v, c.subject)) return false;
                // `equals` must be a string but may be empty, so a text can be expected to be
                // blank. A number is refused and not converted, so 5 has to be written "5".
                const json* e = opt("equals");
                if (!e || !e->is_string())
                    return fail("a text condition needs \"equals\" with a string" +
                                (e ? ", got " + summary(*e) : std::string()));
                c.equals = *e;
                return true;
            }
            case K::fill: {
                if (!path(v, c.subject) || !tolerance()) return false;
                const json* e = opt("equals");
                if (!e || !e->is_number())
                    return fail("a fill condition needs \"equals\" with a number" +
                                (e ? ", got " + summary(*e) : std::string()));
                c.equals = *e;
                return true;
            }
            // The object path sits under "field" and the field's name under "name": {"field":
            // "Canvas/Title", "behaviour": "Text", "name": "fontSize", "equals": 14}.
            case K::field: {
                if (!path(v, c.subject) || !tolerance()) return false;
                const ClassInfo* cls = class_named(j, c.behaviour);
                if (!cls) return false;
                const FieldInfo* f = field_named(*cls, j, "name", c.field);
                if (!f) return false;
                const json* e = opt("equals");
                if (!e) return fail("a field condition needs \"equals\" with the expected value");
                // This copy remains in place for abstract classes and for references, where
                // check_value writes nothing back. The value is then passed on from `e`, not from
                // `c.equals`, so the input is not overwritten while it is in use.
                c.equals = *e;
                return check_value(*cls, *f, *e, &c.equals);
            }
            case K::pref: {
                if (!v.is_string() || v.get<std::string>().empty())
                    return fail("expected a preference key, got " + summary(v));
                c.subject = v.get<std::string>();
                const json* e = opt("equals");
                const json* x = opt("exists");
                // True when both are absent or both are present, so exactly one of the two forms
                // gets through.
                if ((e != nullptr) == (x != nullptr))
                    return fail(
                        "a pref condition needs either \"equals\" (a whole number) or \"exists\" (true or "
                        "false)");
                if (e) {
                    auto n = whole_number(*e);
                    if (!n || *n < std::numeric_limits<int32_t>::min() ||
                        *n > std::numeric_limits<int32_t>::max())
                        return fail("\"equals\" must be a whole number within 32 bits, got " + summary(*e));
                    // Stores the converted integer and not the JSON of the file, so 3.0 is kept as
                    // 3.
                    c.equals = *n;
                    return true;
                }
                // Marks the `exists` form. In this form `is` holds the expected answer and
                // `equals` is not filled.
                c.pref_by_value = false;
                return boolean("exists", c.is);
            }
            case K::scene:
                return scene_name(v, c.subject);
            case K::time_scale: {
                if (!v.is_number() || v.get<double>() < 0)
                    return fail("expected a time scale >= 0, got " + summary(v));
                // The expected number stands under the condition's own key, with no separate
                // "equals", but is stored in the same member as for the other kinds.
                c.equals = v;
                return tolerance();
            }
            case K::near: {
                if (!path(v, c.subject)) return false;
                const json* p = opt("point");
                const json* w = opt("within");
                // The tests run from left to right: presence, then type and size, then the
                // elements. The message below mentions the value just when there is one to show.
                if (!p || !p->is_array() || p->size() != 3 ||
                    !std::all_of(p->begin(), p->end(), [](const json& x) { return x.is_number(); }))
                    return fail("a near condition needs \"point\": [x, y, z]" +
                                (p ? ", got " + summary(*p) : std::string()));
                if (!w || !w->is_number() || w->get<double>() < 0)
                    return fail("a near condition needs \"within\": a distance >= 0" +
                                (w ? ", got " + summary(*w) : std::string()));
                c.point = Vec3{(*p)[0].get<float>(), (*p)[1].get<float>(), (*p)[2].get<float>()};
                c.within = w->get<double>();
                return true;
            }
            case K::tag: {
                if (!path(v, c.subject)) return false;
                const json* e = opt("equals");
                // The string is not looked up among known tags, so a misspelled tag gets through
                // parsing.
                if (!e || !e->is_string())
                    return fail("a tag condition needs \"equals\" with the tag (\"\" for untagged)" +
                                (e ? ", got " + summary(*e) : std::string()));
                c.equals = *e;
                return true;
            }
            case K::enabled: {
                if (!path(v, c.subject)) return false;
                // The class is checked to be registered and its name is stored. Whether the object
                // has that behaviour cannot be told at this stage.
                if (!class_named(j, c.behaviour)) return false;
                return boolean("is", c.is);
            }
            case K::sounds: {
                if (!v.is_array() ||
                    !std::all_of(v.begin(), v.end(), [](const json& x) { return x.is_string(); }))
                    return fail("expected a list of clip names such as [\"click\"], got " + summary(v));
                if (!boolean("only", c.only)) return false;
                // An empty list names no clip to look for, so it has a meaning only together with
                // `only`.
                if (v.empty() && !c.only)
                    return fail("an empty sounds list needs \"only\": true (nothing was played)");
                // Fetched once for the whole list. As with the scenes, the binary search depends
                // on clip_names() returning its names in ascending order.
                std::vector<std::string> known = clip_names();
                for (const json& x : v) {
                    std::string n = x.get<std::string>();
                    if (!std::binary_search(known.begin(), known.end(), n))
                        return fail("unknown clip " + in_quotes(n) + suggest(n, known));
                    // Order and duplicates are kept as written, so ["click", "click"] stays two
                    // entries.
                    c.clips.push_back(std::move(n));
                }
                return true;
            }
            case K::vertex_colours: {
                if (!path(v, c.subject)) return false;
                const json* e = opt("equals");
                auto hex = [](const json& x) {
                    if (!x.is_string()) return false;
                    const std::string& t = x.get_ref<const std::string&>();
                    // The lengths are '#' plus 6 or 8 digits. The size test comes first, which
                    // makes t[0] and begin() + 1 valid. The cast to uint8_t matters because
                    // isxdigit is undefined for negative char values, which non-ASCII bytes can
                    // be.
                    return (t.size() == 7 || t.size() == 9) && t[0] == '#' &&
                           std::all_of(t.begin() + 1, t.end(),
                                       [](char ch) { return std::isxdigit(uint8_t(ch)); });
                };
                if (!e || !e->is_array() || !std::all_of(e->begin(), e->end(), hex))
                    return fail(
                        "a vertex_colours condition needs \"equals\": a list of \"#RRGGBB\" or "
                        "\"#RRGGBBAA\" colours, one per vertex" +
                        (e ? ", got " + summary(*e) : std::string()));
                for (const json& x : *e) {
                    std::string t = x.get<std::string>();
                    // Brings colours to one form, so that equal colours are equal strings:
                    // "#ff8000" becomes "#ff8000FF" and then "#FF8000FF". A given alpha is kept.
                    if (t.size() == 7) t += "FF";
                    for (char& ch : t) ch = char(std::toupper(uint8_t(ch)));
                    c.clips.push_back(std::move(t));
                }
                return true;
            }
            case K::fader: {
                if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 1)
                    return fail("expected the fader's cover, a number from 0 (clear) to 1 (covered), got " +
                                summary(v));
                c.equals = v;
                return tolerance();
            }
            case K::log:
            case K::log_containing: {
                if (!v.is_string()) return fail("expected the text of a log line, got " + summary(v));
                c.subject = v.get<std::string>();
                // An empty text is contained in any line, so the condition would say nothing about
                // the log. Plain `log` allows it.
                if (c.kind == K::log_containing && c.subject.empty())
                    return fail("log_containing needs a non-empty text");
                const json* n = opt("count");
                const json* a = opt("at_least");
                const json* s = opt("seen");
                // At most one may be given; none at all is valid and falls through to the `seen`
                // form below.
                if (int(n != nullptr) + int(a != nullptr) + int(s != nullptr) > 1)
                    return fail("give only one of \"count\", \"at_least\" and \"seen\"");
                if (n || a) {
                    const json& x = n ? *n : *a;
                    auto w = whole_number(x);
                    if (!w || *w < 0)
                        return fail(std::string("\"") + (n ? "count" : "at_least") +
                                    "\" must be a whole number >= 0, got " + summary(x));
                    // `n` decides both the mode and which value was read above. {"log": "saved",
                    // "count": 0} is valid and asks for exactly zero.
                    c.count_mode = n ? Condition::Count::exactly : Condition::Count::at_least;
                    c.count = uint64_t(*w);
                    return true;
                }
                // Also the form for a condition with no counting key. `is` then keeps its initial
                // value, and "seen": false turns the expectation round.
                c.count_mode = Condition::Count::seen;
                return boolean("seen", c.is);
            }
        }
        // Like the end of parse_step, this catches a kind that has a row in the table but no case
        // in the switch.
        return fail("unhandled condition");
    }

    std::string label_;
    // A view of the caller's text, not a copy. The offsets from the parser and the layout scan are
    // positions in this same text, which is what lets `lines_` translate them.
    std::string_view text_;
    LineIndex lines_;
    // Must be sorted in ascending order for scene_name.
    const std::vector<std::string>& shipped_;
    std::vector<std::string>& errors_;
    // Points at the step that run() is building and is null until the first parse_step.
    Step* step_ = nullptr;
    // The verb's name for error messages, or "?" until the verb of the current step is known.
    std::string context_;
};

}  // namespace

// =============================================================================================
// [Scenario]
// =============================================================================================

bool Scenario::parse(std::string label, std::string_view text, const std::vector<std::string>& shipped_scenes,
                     Scenario& out, std::vector<std::string>& errors) {
    // Clears whatever an earlier parse left in `out`. `file` is set from `label` before the next
    // line moves the label away, so the order of these two lines matters.
    out = Scenario{};
    out.file = label;
    Parser p(std::move(label), text, shipped_scenes, errors);
    if (p.run(out)) return true;
    // The steps that did pass are removed, so a failed scenario cannot be run in part. `file`
    // stays set, and so does a description that was read.
    out.steps.clear();
    return false;
}

// The path doubles as the label in front of each error. When the file cannot be opened, `out` is
// left as it was, because parse is what resets it.
bool Scenario::load(const std::string& path, const std::vector<std::string>& shipped_scenes, Scenario& out,
                    std::vector<std::string>& errors) {
    std::error_code ec;
    // Tested first because on some platforms opening a folder as a stream succeeds and only
    // reading fails. The error_code overload does not throw; a path that cannot be examined gives
    // false and is left to the open below.
    if (std::filesystem::is_directory(path, ec)) {
        errors.push_back(path + ": is a folder, not a scenario file");
        return false;
    }
    // Binary mode prevents line-ending translation, so the text that is parsed has the same bytes
    // as the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errors.push_back(path + ": cannot read the scenario file (" + std::strerror(errno) + ")");
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return parse(path, ss.str(), shipped_scenes, out, errors);
}

}  // namespace lifesim::app
