// Scenarios: JSON files of steps that the headless runner plays between frames, the format level
// designers and testers use to drive and check the game (docs/scenarios.md describes it in full).
//
//     {"description": "Play opens the level select",
//      "steps": [{"click": "Canvas/PlayButton"}, {"frames": 2}, {"expect": {"scene": "Menu"}}]}
//
// Loading checks everything that can be checked before the first frame: JSON syntax, verbs and their
// keys, value types, key names, scene names, class, field and operation names against the Registry,
// and the type of `set` values and `field` expectations. Object paths are only resolved when a step
// runs. Every problem is reported as "file:line: message".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/input.h"
#include "engine/math.h"
#include "engine/registry.h"

namespace lifesim::app {

// What an `expect` step checks and what an `until` step waits for.
struct Condition {
    enum class Kind {
        active,
        exists,
        field,
        text,
        fill,
        pref,
        scene,
        time_scale,
        log,
        log_containing,
        near,            // world position within `within` of `point`
        tag,             // the object's tag equals `equals`
        enabled,         // the first `behaviour` component's own enabled flag is `is`
        sounds,          // each clip of `clips` started since the last sounds check (`only`: no others)
        vertex_colours,  // the widget's drawn vertex colours (after mesh effects) equal `clips` as #RRGGBBAA
        fader            // the screen fader's cover equals `equals`
    };
    enum class Count { seen, exactly, at_least };

    Kind kind = Kind::active;
    std::string subject;    // object path, preference key, scene name or log text
    std::string behaviour;  // field: class name
    std::string field;      // field: field name
    // field/text/fill/pref/time_scale: the expected value. For a field it is the value as the field
    // writes it back (so "#FF0000" and [1, 0, 0, 1] compare equal for a colour) unless the field holds
    // references, which are compared as the path strings they are written as.
    nlohmann::json equals;
    bool is = true;                  // active/exists: expected state; pref: expected to exist; log: seen
    bool pref_by_value = true;       // pref: compare "equals" (else check existence through `is`)
    Count count_mode = Count::seen;  // log, log_containing
    uint64_t count = 0;
    double tolerance = 1e-4;         // numbers in field/fill/time_scale/fader comparisons
    Vec3 point;                      // near: the point
    double within = 0;               // near: the greatest distance
    std::vector<std::string> clips;  // sounds: clip names; vertex_colours: "#RRGGBBAA" per vertex
    bool only = false;               // sounds: no other clip may have started

    // Short text for log lines, e.g. `text Canvas/Title`.
    std::string summary() const;
};

struct Step {
    enum class Verb {
        prefs,
        load,
        frames,
        seconds,
        until,
        click,
        call,
        press,
        release,
        tap,
        axis,
        place,
        set,
        expect,
        drag,
        seed
    };

    Verb verb = Verb::frames;
    size_t number = 0;   // 1-based position in "steps"
    int line = 0;        // line of the step's opening brace
    std::string target;  // object path (click/call/place/set), scene (load), key name, axis name

    std::vector<std::pair<std::string, int32_t>> prefs;  // prefs
    uint64_t frames = 0;                                 // frames; seed: the seed
    double seconds = 0;                                  // seconds; until: the timeout
    Condition condition;                                 // until, expect
    std::string behaviour;                               // call, set: class name
    std::string operation;                               // call
    OpArg::Kind arg_kind = OpArg::Kind::none;            // call: the operation's argument kind
    nlohmann::json arg;                                  // call: the argument as written (object: a path)
    std::string field;                                   // set
    nlohmann::json value;                                // set: the value, read through the field's codec
    Key key = Key::None;                                 // press, release, tap
    float axis_value = 0;                                // axis
    std::optional<Vec3> position, rotation;              // place: world position, Euler angles in degrees
    std::string drop_on;                                 // drag: the object path it is dropped on

    // The verb's name as written in files.
    static const char* verb_name(Verb v);
};

struct Scenario {
    // Deepest nesting of arrays and objects a scenario file may use (the document itself is level
    // 1; steps sit at level 3). Deeper files are refused before anything is copied or printed.
    static constexpr size_t kMaxDepth = 100;

    std::string file;  // label used in messages (the path given)
    std::string description;
    std::vector<Step> steps;

    // Reads a scenario from `text`. `shipped_scenes` (sorted) are the scene names `load` and `scene`
    // may name. False, with one "file:line: message" per problem appended to `errors`, when the
    // scenario is malformed.
    static bool parse(std::string label, std::string_view text,
                      const std::vector<std::string>& shipped_scenes, Scenario& out,
                      std::vector<std::string>& errors);
    // Reads the file at `path` (an unreadable file is one error) and parses it.
    static bool load(const std::string& path, const std::vector<std::string>& shipped_scenes, Scenario& out,
                     std::vector<std::string>& errors);
};

}  // namespace lifesim::app
