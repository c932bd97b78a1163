// Animator: the controller from scene data is compiled once (names to indices) so that the frame
// step only touches flat arrays; names are resolved only by the setters and play calls, by a short
// linear scan (controllers hold a handful of parameters and states).
#include "engine/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/registry.h"

namespace lifesim {

namespace {
// Returned by reference from current_state() and next_state() when there is no state to name, so
// it has to outlive those calls.
const std::string kEmpty;

const char* type_name(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Bool:
            return "bool";
        case AnimatorParameterType::Int:
            return "int";
        case AnimatorParameterType::Float:
            return "float";
        case AnimatorParameterType::Trigger:
            return "trigger";
    }
    return "?";
}

// Tells which comparisons make sense for a parameter type: bools can be tested both ways, triggers
// only for being set, and numbers only by the four threshold comparisons. build() uses it to turn
// a mismatch into a condition that does not hold.
bool mode_fits(AnimatorParameterType t, AnimatorConditionMode m) {
    switch (t) {
        case AnimatorParameterType::Bool:
            return m == AnimatorConditionMode::If || m == AnimatorConditionMode::IfNot;
        case AnimatorParameterType::Trigger:
            return m == AnimatorConditionMode::If;
        case AnimatorParameterType::Int:
        case AnimatorParameterType::Float:
            return m != AnimatorConditionMode::If && m != AnimatorConditionMode::IfNot;
    }
    return false;
}

// The default branch covers If and IfNot, which have no threshold. build() already filters them
// out for number parameters.
template <class T>
bool compare(AnimatorConditionMode m, T v, T threshold) {
    switch (m) {
        case AnimatorConditionMode::Greater:
            return v > threshold;
        case AnimatorConditionMode::Less:
            return v < threshold;
        case AnimatorConditionMode::Equals:
            return v == threshold;
        case AnimatorConditionMode::NotEqual:
            return v != threshold;
        default:
            return false;
    }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------------------------

void Animator::describe(ClassBuilder<Animator>& c) {
    // These strings are the names under which fields and operations are registered, so renaming
    // one also affects the data that refers to it.
    c.field("controller", &Animator::controller)
        .field("speed", &Animator::speed)
        .field("keepStateOnDisable", &Animator::keepStateOnDisable)
        .op("SetTrigger", &Animator::op_set_trigger)
        .op("ResetTrigger", &Animator::op_reset_trigger)
        .op("Play", &Animator::op_play)
        .op("CrossFade", &Animator::op_cross_fade);
}

void register_animator_classes() {
    auto& r = Registry::get();
    // Each number must agree with the value of its enumerator, so reordering an enum means
    // changing its table here as well.
    r.enumeration<AnimatorParameterType>("AnimatorParameterType",
                                         {{"bool", 0}, {"int", 1}, {"float", 2}, {"trigger", 3}});
    r.enumeration<AnimatorConditionMode>(
        "AnimatorConditionMode",
        {{"if", 0}, {"ifNot", 1}, {"greater", 2}, {"less", 3}, {"equals", 4}, {"notEqual", 5}});
    r.record<AnimatorParameter>("AnimatorParameter", [](RecordBuilder<AnimatorParameter>& b) {
        b.field("name", &AnimatorParameter::name)
            .field("type", &AnimatorParameter::type)
            .field("defaultBool", &AnimatorParameter::defaultBool)
            .field("defaultInt", &AnimatorParameter::defaultInt)
            .field("defaultFloat", &AnimatorParameter::defaultFloat);
    });
    r.record<AnimatorCondition>("AnimatorCondition", [](RecordBuilder<AnimatorCondition>& b) {
        b.field("parameter", &AnimatorCondition::parameter)
            .field("mode", &AnimatorCondition::mode)
            .field("threshold", &AnimatorCondition::threshold);
    });
    r.record<AnimatorPose>("AnimatorPose", [](RecordBuilder<AnimatorPose>& b) {
        b.field("part", &AnimatorPose::part)
            .field("position", &AnimatorPose::position)
            .field("rotation", &AnimatorPose::rotation)
            .field("swing", &AnimatorPose::swing);
    });
    r.record<AnimatorState>("AnimatorState", [](RecordBuilder<AnimatorState>& b) {
        b.field("name", &AnimatorState::name)
            .field("length", &AnimatorState::length)
            .field("loop", &AnimatorState::loop)
            .field("speed", &AnimatorState::speed)
            .field("poses", &AnimatorState::poses);
    });
    r.record<AnimatorTransition>("AnimatorTransition", [](RecordBuilder<AnimatorTransition>& b) {
        b.field("from", &AnimatorTransition::from)
            .field("to", &AnimatorTransition::to)
            .field("conditions", &AnimatorTransition::conditions)
            .field("hasExitTime", &AnimatorTransition::hasExitTime)
            .field("exitTime", &AnimatorTransition::exitTime)
            .field("duration", &AnimatorTransition::duration)
            .field("canTransitionToSelf", &AnimatorTransition::canTransitionToSelf);
    });
    r.record<AnimatorLayer>("AnimatorLayer", [](RecordBuilder<AnimatorLayer>& b) {
        b.field("name", &AnimatorLayer::name)
            .field("defaultState", &AnimatorLayer::defaultState)
            .field("weight", &AnimatorLayer::weight)
            .field("states", &AnimatorLayer::states)
            .field("transitions", &AnimatorLayer::transitions);
    });
    r.record<AnimatorController>("AnimatorController", [](RecordBuilder<AnimatorController>& b) {
        b.field("parameters", &AnimatorController::parameters).field("layers", &AnimatorController::layers);
    });
    r.add<Animator>("Animator", &Animator::describe);
}

// ---------------------------------------------------------------------------------------------
// Compiling the controller
// ---------------------------------------------------------------------------------------------

void Animator::warn_once(const std::string& text) {
    // Compares the whole text, so each distinct message is logged once per Animator. A misspelled
    // parameter set every frame gives one line in the log, while a second wrong name still gets
    // its own.
    if (std::find(warned_.begin(), warned_.end(), text) != warned_.end()) return;
    warned_.push_back(text);
    log::warning("Animator on \"" + game_object().path() + "\": " + text);
}

// Returns the first state with that name, or -1. The layer index is not checked and must be valid.
int Animator::state_index(int layer, std::string_view name) const {
    const auto& states = controller.layers[size_t(layer)].states;
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return int(i);
    return -1;
}

// Flattens the controller into tables linked by index. layers_ gets one entry for each controller
// layer, in the same order, and the rest of the class relies on that to use one index for both.
void Animator::build() {
    built_ = true;
    params_.clear();
    conds_.clear();
    trans_.clear();
    layers_.clear();
    for (const AnimatorParameter& p : controller.parameters) {
        // Looks only at the parameters accepted so far, so the first declaration wins and the
        // names in params_ stay unique.
        if (has_parameter(p.name)) {
            warn_once("parameter \"" + p.name + "\" is declared twice (the first one is used)");
            continue;
        }
        params_.push_back({p.name, p.type});
    }
    for (size_t li = 0; li < controller.layers.size(); ++li) {
        const AnimatorLayer& layer = controller.layers[li];
        const std::string where = " in layer \"" + layer.name + "\"";
        LayerRt rt;
        // A layer's transitions are a contiguous slice of trans_. If layer 0 keeps three, layer 1
        // starts at index 3. Ignored transitions are not counted, since the count is taken from
        // what was really added.
        rt.first_trans = uint32_t(trans_.size());
        for (const AnimatorTransition& t : layer.transitions) {
            const std::string label = "transition " + t.from + " -> " + t.to + where;
            // -1 stands for "any" here but is also what a failed lookup returns, hence the second
            // look at the name in the check below.
            int from = t.from == "any" ? -1 : state_index(int(li), t.from);
            int to = state_index(int(li), t.to);
            if ((from < 0 && t.from != "any") || to < 0) {
                warn_once(label + " names a state that does not exist (ignored)");
                continue;
            }
            // Such a transition would pass both tests in step() and fire whenever it was
            // considered.
            if (t.conditions.empty() && !t.hasExitTime) {
                warn_once(label + " has neither conditions nor an exit time (ignored)");
                continue;
            }
            // The start of the condition slice is the size of conds_ before its conditions are
            // added, so this must come before the loop. The checks that skip a transition come
            // earlier and leave no stray conditions behind.
            Trans tr{
                from,       to,         uint32_t(conds_.size()), uint32_t(t.conditions.size()), t.hasExitTime,
                t.exitTime, t.duration, t.canTransitionToSelf};
            for (const AnimatorCondition& c : t.conditions) {
                int pi = -1;
                for (size_t k = 0; k < params_.size(); ++k)
                    if (params_[k].name == c.parameter) pi = int(k);
                if (pi < 0) {
                    warn_once(label + ": parameter \"" + c.parameter + "\" does not exist (never holds)");
                } else if (!mode_fits(params_[size_t(pi)].type, c.mode)) {
                    warn_once(label + ": this condition does not apply to " +
                              type_name(params_[size_t(pi)].type) + " parameter \"" + c.parameter +
                              "\" (never holds)");
                    pi = -1;
                }
                // A condition that cannot be resolved is kept with index -1 instead of being
                // dropped. Dropping it would loosen the transition and let it fire on the
                // remaining conditions alone.
                conds_.push_back({pi, c.mode, c.threshold});
            }
            trans_.push_back(tr);
        }
        rt.trans_count = uint32_t(trans_.size()) - rt.first_trans;
        layers_.push_back(rt);
    }
    // Poses: each part once, with the rest pose it has now.
    parts_.clear();
    poses_.clear();
    for (size_t li = 0; li < controller.layers.size(); ++li) {
        const auto& states = controller.layers[li].states;
        for (size_t si = 0; si < states.size(); ++si)
            for (const AnimatorPose& pose : states[si].poses) {
                int part = -1;
                if (GameObject* o = game_object().find(pose.part).try_get()) {
                    // Parts are matched by object, not by path text, so states that pose the same
                    // part share one rest pose and one pair of offset sums.
                    for (size_t k = 0; k < parts_.size() && part < 0; ++k)
                        if (parts_[k].object.try_get() == o) part = int(k);
                    if (part < 0) {
                        part = int(parts_.size());
                        parts_.push_back({Ref<GameObject>(o), o->local_position(), o->local_rotation(), {}, {}});
                    }
                } else {
                    warn_once("state \"" + states[si].name + "\" poses \"" + pose.part +
                              "\", which is not a part of this object (ignored)");
                }
                // An entry is added even when the part was not found. add_pose() counts entries to
                // find the matching pose in the state, so a gap would shift all the later ones.
                poses_.push_back({int(li), int(si), part});
            }
    }
    reset_runtime();
}

// Adds one state's pose, scaled by weight, to the offset sums of its parts. Nothing is moved here;
// apply_poses() clears the sums beforehand and writes the result afterwards.
void Animator::add_pose(int layer, int state, float weight, float time) {
    const AnimatorState& st = controller.layers[size_t(layer)].states[size_t(state)];
    // The fraction of the state that has passed, counting on beyond 1 in later cycles. A state
    // without length stays at 0, which leaves its swing at zero.
    const float cycle = st.length > 0 ? time / st.length : 0;
    size_t k = 0;  // the pose's index within its state
    for (const PoseRt& p : poses_) {
        if (p.layer != layer || p.state != state) continue;
        // The counter has to advance before the missing-part check, or the next pose would be read
        // from the wrong entry.
        const AnimatorPose& pose = st.poses[k++];
        if (p.part < 0) continue;
        PartRt& part = parts_[size_t(p.part)];
        part.offset_position = part.offset_position + pose.position * weight;
        Vec3 turn = pose.rotation;
        // One full sine wave per state length, added to the x angle. With length 2 and time 0.5
        // the cycle is 0.25, the sine is 1 and the whole swing is added; at time 1.0 it is back to
        // about zero.
        turn.x += pose.swing * std::sin(cycle * 6.2831853f);
        part.offset_rotation = part.offset_rotation + turn * weight;
    }
}

void Animator::apply_poses() {
    if (parts_.empty()) return;
    // Sums start from zero each time, so a part that no current state poses goes back to its rest
    // pose.
    for (PartRt& part : parts_) part.offset_position = part.offset_rotation = Vec3{};
    for (size_t li = 0; li < layers_.size(); ++li) {
        const LayerRt& l = layers_[li];
        if (l.current < 0) continue;
        const float w = controller.layers[li].weight;
        if (l.next >= 0) {
            // Linear blend between source and target. With 0.1 of a 0.4 second fade gone, t is
            // 0.25, so the source counts for 75 percent and the target for 25 percent of the
            // layer's weight. Layers add up and are not normalised.
            const float t = l.fade_duration > 0 ? std::clamp(l.fade_elapsed / l.fade_duration, 0.0f, 1.0f) : 1.0f;
            add_pose(int(li), l.current, w * (1 - t), l.time);
            add_pose(int(li), l.next, w * t, l.next_time);
        } else {
            add_pose(int(li), l.current, w, l.time);
        }
    }
    for (PartRt& part : parts_) {
        GameObject* o = part.object.try_get();
        if (!o) continue;
        // Written from the stored rest pose, not from the current transform, so offsets do not
        // pile up from frame to frame. It also means that other code moving a posed part is
        // overwritten at the next step.
        o->set_local_position(part.rest_position + part.offset_position);
        o->set_local_rotation(part.rest_rotation * Quat::euler(part.offset_rotation));
    }
}

// Puts parameters and layers back to their declared start without recompiling. The index tables
// and the rest poses of the parts are kept.
void Animator::reset_runtime() {
    for (size_t i = 0; i < params_.size(); ++i) {
        Param& p = params_[i];
        // params_ skips duplicate declarations, so find the declaration by name.
        for (const AnimatorParameter& d : controller.parameters)
            if (d.name == p.name) {
                p.b = d.defaultBool;
                p.i = d.defaultInt;
                p.f = d.defaultFloat;
                break;
            }
        // A trigger starts unset, even if its declaration carries a true defaultBool.
        if (p.type == AnimatorParameterType::Trigger) p.b = false;
    }
    for (size_t li = 0; li < layers_.size(); ++li) {
        LayerRt& l = layers_[li];
        const AnimatorLayer& layer = controller.layers[li];
        // The first state is the fallback, used when no default is named and also when the named
        // one does not exist. A layer without states gets -1, and step() skips it.
        l.current = layer.states.empty() ? -1 : 0;
        if (!layer.defaultState.empty()) {
            int d = state_index(int(li), layer.defaultState);
            if (d < 0)
                warn_once("default state \"" + layer.defaultState + "\" does not exist in layer \"" +
                          layer.name + "\"");
            else
                l.current = d;
        }
        l.time = 0;
        l.next = -1;
        l.next_time = l.fade_elapsed = l.fade_duration = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Life cycle and the frame step
// ---------------------------------------------------------------------------------------------

void Animator::awake() { ensure_built(); }

void Animator::on_enable() {
    ensure_built();
    // The reset happens on enabling, not on disabling, so the old state can still be read in
    // between. Parameters set while disabled are overwritten by it unless keepStateOnDisable was
    // on.
    if (reset_on_enable_) reset_runtime();
    reset_on_enable_ = false;
}

// keepStateOnDisable is read at this moment; changing it while the object is disabled has no
// effect on the next enable.
void Animator::on_disable() { reset_on_enable_ = !keepStateOnDisable; }

void Animator::update() { step(game_time().delta); }

// Both indices must be valid; callers check for -1 first.
float Animator::length_of(int layer, int state) const {
    return controller.layers[size_t(layer)].states[size_t(state)].length;
}
bool Animator::state_loops(int layer, int state) const {
    return controller.layers[size_t(layer)].states[size_t(state)].loop;
}

// Advances each layer's clocks, then either continues its fade or looks for one transition to
// fire, and writes the poses once all layers are done.
void Animator::step(float dt) {
    ensure_built();
    // The Animator's speed scales state time and fades alike, while a state's own speed scales
    // only that state's clock.
    dt *= speed;
    for (size_t li = 0; li < layers_.size(); ++li) {
        LayerRt& l = layers_[li];
        if (l.current < 0) continue;
        const auto& states = controller.layers[li].states;
        // Kept so that exit_time_reached() can tell whether this step crossed the exit point.
        float prev = l.time;
        // Time is not wrapped for looping states. It keeps growing, which is what lets an exit
        // time of 2 mean two full cycles.
        l.time += dt * states[size_t(l.current)].speed;
        if (l.next >= 0) {
            l.next_time += dt * states[size_t(l.next)].speed;
            l.fade_elapsed += dt;
            // A small tolerance so that a fade of n frames ends on frame n despite float sums.
            if (l.fade_elapsed + 1e-5f >= l.fade_duration) {
                // The target takes over with the time it gathered during the fade, so its motion
                // goes on without a jump. New transitions are looked at from the next step on; a
                // trigger set during the fade stays set until then.
                l.current = l.next;
                l.time = l.next_time;
                l.next = -1;
                l.next_time = l.fade_elapsed = l.fade_duration = 0;
            }
            continue;  // no transitions are taken while a layer cross-fades
        }
        // "any" transitions first, then the current state's, each in declared order; at most one fires.
        const Trans* chosen = nullptr;
        for (int pass = 0; pass < 2 && !chosen; ++pass)
            for (uint32_t k = 0; k < l.trans_count; ++k) {
                const Trans& t = trans_[l.first_trans + k];
                // Pass 0 takes only the "any" transitions, pass 1 only those leaving the current
                // state.
                if (pass == 0 ? t.from != -1 : t.from != l.current) continue;
                // Without this, an "any" transition on a bool that stays true would restart its
                // own target again and again.
                if (t.from == -1 && t.to == l.current && !t.to_self) continue;
                if (!exit_time_reached(t, l, prev) || !conditions_hold(t)) continue;
                chosen = &t;
                break;
            }
        // Layers are handled in order and firing clears the tested triggers at once, so a trigger
        // used by layer 0 is already unset when layer 1 is checked in the same step.
        if (chosen) fire(int(li), *chosen);
    }
    apply_poses();
}

// All conditions must hold. An empty list counts as true, which is how a transition with just an
// exit time passes.
bool Animator::conditions_hold(const Trans& t) const {
    for (uint32_t k = 0; k < t.cond_count; ++k) {
        const Cond& c = conds_[t.first_cond + k];
        // Marked by build() as unresolvable, so the whole transition is blocked.
        if (c.param < 0) return false;
        const Param& p = params_[size_t(c.param)];
        bool ok = false;
        switch (p.type) {
            case AnimatorParameterType::Bool:
            case AnimatorParameterType::Trigger:
                ok = c.mode == AnimatorConditionMode::If ? p.b : !p.b;
                break;
            case AnimatorParameterType::Int:
                // Integers are compared as floats because the threshold is one; whole numbers are
                // exact up to 16777216.
                ok = compare<float>(c.mode, float(p.i), c.threshold);
                break;
            case AnimatorParameterType::Float:
                ok = compare<float>(c.mode, p.f, c.threshold);
                break;
        }
        if (!ok) return false;
    }
    return true;
}

bool Animator::exit_time_reached(const Trans& t, const LayerRt& l, float prev_time) const {
    if (!t.has_exit_time) return true;
    // The index comes from the address, so l must be an element of layers_ and not a copy.
    int layer = int(&l - layers_.data());
    float len = length_of(layer, l.current);
    // A state without length has no fraction to measure, so its exit time counts as reached.
    if (len <= 0) return true;
    float now = l.time / len, before = prev_time / len;
    if (state_loops(layer, l.current) && t.exit_time < 1) {
        // Once per cycle, in the step that crosses cycle + exitTime.
        float k_now = std::floor(now - t.exit_time), k_before = std::floor(before - t.exit_time);
        return k_now >= 0 && k_now != k_before;
    }
    // For states that do not loop, or exit times of 1 and more, the test stays true once reached,
    // so conditions met later still let the transition fire.
    return now >= t.exit_time;
}

void Animator::fire(int layer, const Trans& t) {
    // The transition consumes every trigger it tested.
    for (uint32_t k = 0; k < t.cond_count; ++k) {
        const Cond& c = conds_[t.first_cond + k];
        if (c.param >= 0 && params_[size_t(c.param)].type == AnimatorParameterType::Trigger)
            params_[size_t(c.param)].b = false;
    }
    start_fade(layer, t.to, t.duration, 0);
}

// Shared entry for transitions, play() and cross_fade(). The state index must be valid. It changes
// only the layer's bookkeeping; the parts move at the next step().
void Animator::start_fade(int layer, int state, float duration, float start_time) {
    LayerRt& l = layers_[size_t(layer)];
    // No duration means a hard cut, which also drops a fade in progress.
    if (duration <= 0) {
        l.current = state;
        l.time = start_time;
        l.next = -1;
        l.next_time = l.fade_elapsed = l.fade_duration = 0;
        return;
    }
    if (l.next >= 0) {  // cut the running fade: its target becomes the source
        // Example: a fade from A to B is cut by one to C. B becomes the source at its own current
        // time, and A's share of the pose is gone at once.
        l.current = l.next;
        l.time = l.next_time;
    }
    l.next = state;
    l.next_time = start_time;
    l.fade_elapsed = 0;
    l.fade_duration = duration;
}

// ---------------------------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------------------------

bool Animator::has_parameter(std::string_view name) const {
    for (const Param& p : params_)
        if (p.name == name) return true;
    return false;
}

// Common lookup for the setters and getters. An unknown name or a wrong type gives a warning and
// null, on which setters do nothing and getters return false or 0. The pointer leads into params_,
// so it must not be kept across a rebuild.
Animator::Param* Animator::param(std::string_view name, AnimatorParameterType type, const char* what) {
    ensure_built();
    for (Param& p : params_) {
        if (p.name != name) continue;
        if (p.type == type) return &p;
        warn_once(std::string(what) + ": parameter \"" + p.name + "\" is a " + type_name(p.type) +
                  ", not a " + type_name(type));
        return nullptr;
    }
    warn_once(std::string(what) + ": parameter \"" + std::string(name) + "\" does not exist");
    return nullptr;
}

void Animator::set_bool(std::string_view name, bool value) {
    if (Param* p = param(name, AnimatorParameterType::Bool, "SetBool")) p->b = value;
}
void Animator::set_integer(std::string_view name, int32_t value) {
    if (Param* p = param(name, AnimatorParameterType::Int, "SetInteger")) p->i = value;
}
void Animator::set_float(std::string_view name, float value) {
    if (Param* p = param(name, AnimatorParameterType::Float, "SetFloat")) p->f = value;
}
void Animator::set_trigger(std::string_view name) {
    // Stays set until a transition that tests it fires, reset_trigger() clears it or the Animator
    // is reset; it does not expire at the end of the frame.
    if (Param* p = param(name, AnimatorParameterType::Trigger, "SetTrigger")) p->b = true;
}
void Animator::reset_trigger(std::string_view name) {
    if (Param* p = param(name, AnimatorParameterType::Trigger, "ResetTrigger")) p->b = false;
}
bool Animator::get_bool(std::string_view name) {
    Param* p = param(name, AnimatorParameterType::Bool, "GetBool");
    return p && p->b;
}
int32_t Animator::get_integer(std::string_view name) {
    Param* p = param(name, AnimatorParameterType::Int, "GetInteger");
    return p ? p->i : 0;
}
float Animator::get_float(std::string_view name) {
    Param* p = param(name, AnimatorParameterType::Float, "GetFloat");
    return p ? p->f : 0.0f;
}
bool Animator::get_trigger(std::string_view name) {
    Param* p = param(name, AnimatorParameterType::Trigger, "GetTrigger");
    return p && p->b;
}

// ---------------------------------------------------------------------------------------------
// States
// ---------------------------------------------------------------------------------------------

bool Animator::resolve_state(std::string_view state, int layer, int& out_layer, int& out_state,
                             const char* what) {
    ensure_built();
    // Only the upper bound is an error: a negative layer asks for a search through all layers.
    if (layer >= int(layers_.size())) {
        warn_once(std::string(what) + ": layer " + std::to_string(layer) + " does not exist");
        return false;
    }
    if (layer >= 0) {
        out_layer = layer;
        out_state = state_index(layer, state);
        if (out_state >= 0) return true;
        warn_once(std::string(what) + ": state \"" + std::string(state) + "\" does not exist in layer \"" +
                  controller.layers[size_t(layer)].name + "\"");
        return false;
    }
    // "Layer.State" picks the layer by name.
    if (size_t dot = state.find('.'); dot != std::string_view::npos)
        for (size_t li = 0; li < layers_.size(); ++li)
            if (controller.layers[li].name == state.substr(0, dot)) {
                out_layer = int(li);
                out_state = state_index(int(li), state.substr(dot + 1));
                // If the layer exists but the state does not, the search goes on below with the
                // full text, so a state whose own name contains a dot can still be found.
                if (out_state >= 0) return true;
            }
    // The first layer that has the state wins, so a name used in several layers needs a layer
    // index or the dotted form to reach the later ones.
    for (size_t li = 0; li < layers_.size(); ++li)
        if ((out_state = state_index(int(li), state)) >= 0) {
            out_layer = int(li);
            return true;
        }
    warn_once(std::string(what) + ": state \"" + std::string(state) + "\" does not exist");
    return false;
}

void Animator::play(std::string_view state, int layer, float normalized_time) {
    int li = 0, si = 0;
    if (!resolve_state(state, layer, li, si, "Play")) return;
    LayerRt& l = layers_[size_t(li)];
    // A negative time means "do not restart": if the state is already playing with no fade under
    // way, its clock runs on. An explicit 0 does restart it.
    if (normalized_time < 0 && l.current == si && l.next < 0) return;
    float len = length_of(li, si);
    // Turns the fraction into seconds: 0.5 of a state of length 2 starts at 1.0. A state without
    // length starts at 0.
    float start = normalized_time < 0 ? 0 : normalized_time * (len > 0 ? len : 0);
    start_fade(li, si, 0, start);
}

void Animator::cross_fade(std::string_view state, float duration, int layer) {
    int li = 0, si = 0;
    if (!resolve_state(state, layer, li, si, "CrossFade")) return;
    LayerRt& l = layers_[size_t(li)];
    // Compares with where the layer is heading: the target during a fade, otherwise the current
    // state. Repeated calls therefore do not restart the fade, while fading back to the source of
    // a running fade is accepted.
    if (l.next >= 0 ? l.next == si : l.current == si) return;
    start_fade(li, si, duration, 0);
}

// ---------------------------------------------------------------------------------------------
// Readouts
// ---------------------------------------------------------------------------------------------

Animator::LayerRt* Animator::layer_rt(int layer) {
    ensure_built();
    // Bounds check shared by the readouts below; on null they answer with an empty name, 0 or
    // false.
    if (layer < 0 || layer >= int(layers_.size())) {
        warn_once("layer " + std::to_string(layer) + " does not exist");
        return nullptr;
    }
    return &layers_[size_t(layer)];
}

size_t Animator::layer_count() {
    ensure_built();
    return layers_.size();
}

int Animator::layer_index(std::string_view name) {
    ensure_built();
    for (size_t i = 0; i < controller.layers.size(); ++i)
        if (controller.layers[i].name == name) return int(i);
    warn_once("layer \"" + std::string(name) + "\" does not exist");
    return -1;
}

const std::string& Animator::current_state(int layer) {
    LayerRt* l = layer_rt(layer);
    // During a fade the source is still reported as current; the target appears here once the fade
    // has ended.
    if (!l || l->current < 0) return kEmpty;
    return controller.layers[size_t(layer)].states[size_t(l->current)].name;
}

float Animator::state_time(int layer) {
    LayerRt* l = layer_rt(layer);
    return l ? l->time : 0.0f;
}

float Animator::normalized_time(int layer) {
    LayerRt* l = layer_rt(layer);
    if (!l || l->current < 0) return 0;
    float len = length_of(layer, l->current);
    // Not wrapped, so a looping state halfway through its third cycle gives 2.5. A state without
    // length reads as 1, that is, finished.
    return len > 0 ? l->time / len : 1.0f;
}

bool Animator::is_in_transition(int layer) {
    LayerRt* l = layer_rt(layer);
    return l && l->next >= 0;
}

const std::string& Animator::next_state(int layer) {
    LayerRt* l = layer_rt(layer);
    if (!l || l->next < 0) return kEmpty;
    return controller.layers[size_t(layer)].states[size_t(l->next)].name;
}

float Animator::transition_progress(int layer) {
    LayerRt* l = layer_rt(layer);
    // 0 means either no fade or one that has just started; is_in_transition() tells the two apart.
    if (!l || l->next < 0 || l->fade_duration <= 0) return 0;
    return clamp01(l->fade_elapsed / l->fade_duration);
}

}  // namespace lifesim
