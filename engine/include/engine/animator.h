// Animator: a state machine of named animation states, driven by parameters, that the front end
// reads to pose the object's model. The headless model keeps everything a test or the front end
// needs: the current state of each layer, the cross-fade in progress and the normalized time.
//
// A controller is plain scene data:
//   parameters   name, type (bool, int, float, trigger) and default value
//   layers       each with named states (length in seconds, loop) and transitions
//   transitions  from a state or "any", to a state, conditions (all must hold), an optional exit
//                time and a cross-fade duration in seconds
// Scene data uses the records AnimatorController, AnimatorLayer, AnimatorState, AnimatorTransition,
// AnimatorCondition and AnimatorParameter (see docs/components.md for an example).
//
// Frame step: update() advances every layer by the scaled delta, lands finished cross-fades, then
// lets each layer that is not cross-fading take at most one transition. A trigger stays set until a
// transition that tests it fires (that consumes it) or ResetTrigger clears it.
//
// The controller is compiled (names to indices) when the animator first wakes or is first used;
// changes to `controller` after that are not seen.
//
// Names that do not exist (parameters, states, layers) log one warning per name per animator and
// change nothing; reads of an unknown parameter return its type's zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/math.h"

namespace lifesim {

enum class AnimatorParameterType : int32_t { Bool = 0, Int = 1, Float = 2, Trigger = 3 };

// How a condition compares its parameter: `If` holds for a true bool or a set trigger, `IfNot` for
// a false bool; the others compare an int or float parameter with `threshold`.
enum class AnimatorConditionMode : int32_t {
    If = 0,
    IfNot = 1,
    Greater = 2,
    Less = 3,
    Equals = 4,
    NotEqual = 5
};

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    bool defaultBool = false;
    int32_t defaultInt = 0;
    float defaultFloat = 0;
};

struct AnimatorCondition {
    std::string parameter;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0;
};

// How a state shows on the model: while the state plays, the part (a descendant of the animator's
// object, by its path from there) is moved by `position` and turned by `rotation` (Euler degrees)
// from its rest pose, and swings back and forth `swing` degrees about its own x axis once per cycle
// of the state. A cross-fade blends the poses of both states; parts that no playing state poses are
// at rest. Layers add their poses up, each scaled by its weight.
struct AnimatorPose {
    std::string part;
    Vec3 position;
    Vec3 rotation;
    float swing = 0;
};

struct AnimatorState {
    std::string name;
    float length = 1;  // seconds of one cycle; <= 0 counts as a state that is over at once
    bool loop = true;
    float speed = 1;  // multiplies the delta while this state plays
    std::vector<AnimatorPose> poses;
};

struct AnimatorTransition {
    std::string from = "any";  // a state name, or "any" for every state of the layer
    std::string to;
    std::vector<AnimatorCondition> conditions;
    // With exit time, the transition may fire only once the source state's normalized time reached
    // `exitTime` (for a looping state with exitTime < 1: at that point of every cycle).
    bool hasExitTime = false;
    float exitTime = 1;
    float duration = 0;                // cross-fade seconds; 0 switches at once
    bool canTransitionToSelf = false;  // an "any" transition may restart the state it is in
};

struct AnimatorLayer {
    std::string name;
    std::string defaultState;  // empty: the first state
    float weight = 1;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorController {
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;
};

class Animator : public Behaviour {
public:
    // Fade length used by the scene-callable CrossFade(state).
    static constexpr float kDefaultFade = 0.25f;

    // --- Scene fields ----------------------------------------------------------------------------
    AnimatorController controller;
    float speed = 1;                  // multiplies the scaled delta for every layer
    bool keepStateOnDisable = false;  // false: becoming live again restarts from the defaults

    // --- Parameters ------------------------------------------------------------------------------
    // Each setter needs a parameter of that name and type; otherwise one warning, nothing changes.
    void set_bool(std::string_view name, bool value);
    void set_integer(std::string_view name, int32_t value);
    void set_float(std::string_view name, float value);
    void set_trigger(std::string_view name);
    void reset_trigger(std::string_view name);
    bool get_bool(std::string_view name);
    int32_t get_integer(std::string_view name);
    float get_float(std::string_view name);
    bool get_trigger(std::string_view name);  // true while set and not yet consumed
    bool has_parameter(std::string_view name) const;

    // --- States ----------------------------------------------------------------------------------
    // Switches `layer` to `state` at once (any cross-fade is dropped). layer -1: the first layer that
    // has the state; "Layer.State" names the layer too. normalized_time < 0 keeps the state's time when
    // it is already the current state (no restart), else starts there (0 = the beginning).
    void play(std::string_view state, int layer = -1, float normalized_time = -1);
    // Cross-fades `layer` to `state` over `duration` seconds of (animator-scaled) time. A fade that is
    // running is cut: its target becomes the source. A fade to the state the layer is already in or
    // heading to is ignored. duration <= 0 is play().
    void cross_fade(std::string_view state, float duration, int layer = -1);

    // --- Readouts (layer out of range: empty / 0 / false) ------------------------------------------
    size_t layer_count();
    int layer_index(std::string_view name);  // -1 when unknown (warned)
    const std::string& current_state(int layer = 0);
    // Seconds into the current state and the cumulative normalized time (1.5 = one and a half cycles).
    float state_time(int layer = 0);
    float normalized_time(int layer = 0);
    bool is_in_transition(int layer = 0);
    const std::string& next_state(int layer = 0);  // the cross-fade target, empty when not fading
    float transition_progress(int layer = 0);      // 0..1 during a cross-fade, 0 otherwise
    bool is_state(std::string_view state, int layer = 0) { return current_state(layer) == state; }

    void awake() override;
    void on_enable() override;
    void on_disable() override;
    void update() override;

    // Advances by `dt` seconds as update() does (tests and the front end's preview).
    void step(float dt);

    static void describe(ClassBuilder<Animator>& c);

private:
    struct Param {
        std::string name;
        AnimatorParameterType type;
        bool b = false;
        int32_t i = 0;
        float f = 0;
    };
    struct Cond {
        int param;  // -1: unknown, never holds
        AnimatorConditionMode mode;
        float threshold;
    };
    struct Trans {
        int from;  // -1: any state
        int to;
        uint32_t first_cond, cond_count;
        bool has_exit_time;
        float exit_time;
        float duration;
        bool to_self;
    };
    struct LayerRt {
        int current = -1;
        float time = 0;  // seconds into `current`
        int next = -1;   // cross-fade target, -1 when not fading
        float next_time = 0;
        float fade_elapsed = 0, fade_duration = 0;
        uint32_t first_trans = 0, trans_count = 0;
    };

    void build();
    void ensure_built() {
        if (!built_) build();
    }
    void reset_runtime();
    Param* param(std::string_view name, AnimatorParameterType type, const char* what);
    int state_index(int layer, std::string_view name) const;
    bool resolve_state(std::string_view state, int layer, int& out_layer, int& out_state, const char* what);
    LayerRt* layer_rt(int layer);
    float length_of(int layer, int state) const;
    bool state_loops(int layer, int state) const;
    bool conditions_hold(const Trans& t) const;
    bool exit_time_reached(const Trans& t, const LayerRt& l, float prev_time) const;
    void fire(int layer, const Trans& t);
    void start_fade(int layer, int state, float duration, float start_time);
    void warn_once(const std::string& text);
    // One-argument forms for scene wiring and scenarios.
    void op_set_trigger(const std::string& name) { set_trigger(name); }
    void op_reset_trigger(const std::string& name) { reset_trigger(name); }
    void op_play(const std::string& state) { play(state); }
    void op_cross_fade(const std::string& state) { cross_fade(state, kDefaultFade); }

    // A posed part: its rest pose (taken when the controller is compiled) and this frame's offset.
    struct PartRt {
        Ref<GameObject> object;
        Vec3 rest_position;
        Quat rest_rotation;
        Vec3 offset_position;
        Vec3 offset_rotation;
    };
    struct PoseRt {
        int layer, state;  // the state that gives the pose
        int part;          // index into parts_, -1 when the path names nothing
    };
    void apply_poses();
    void add_pose(int layer, int state, float weight, float time);

    std::vector<PartRt> parts_;
    std::vector<PoseRt> poses_;
    std::vector<Param> params_;
    std::vector<Cond> conds_;
    std::vector<Trans> trans_;
    std::vector<LayerRt> layers_;
    std::vector<std::string> warned_;
    bool built_ = false;
    bool reset_on_enable_ = false;
};

// Registers Animator and its records and enumerations with the class registry.
void register_animator_classes();

}  // namespace lifesim
