/*
 * Turns each step of a scenario into calls on the engine and reports how it went. run() logs a
 * step with describe(), hands it to run_step() and stops at the first non-empty string that comes
 * back: throughout the class an empty string means success and other text is the failure message.
 * Frames pass only through clock_, either in advance() or in the loop of an until step. The until
 * and expect steps share sounds_mark_, so a sounds check depends on the sounds checks that ran
 * before it.
 */
#include "app/scenario_runner.h"

#include <ostream>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/json_parse.h"
#include "engine/json_view.h"
#include "engine/log.h"
#include "engine/scene_loader.h"
#include "engine/text_form.h"
#include "engine/ui.h"
#include "engine/world.h"

#include "app/scenario_drag.h"
#include "app/recorder.h"
#include "app/text_util.h"

namespace lifesim::app {

namespace {

std::string seconds_text(double s) { return float_text(float(s)) + " s"; }

// The first behaviour on `o` of class `cls` or one derived from it.
Behaviour* behaviour_of(GameObject& o, const ClassInfo& cls) {
    // The order of behaviours() decides: if two behaviours match, the second cannot be reached by
    // a step. A step may name a base class to reach a derived behaviour.
    for (Behaviour* b : o.behaviours())
        if (b->class_info().is_a(cls)) return b;
    return nullptr;
}

}  // namespace

// The sounds mark starts at the current clip count, so clips started before the runner was built
// do not satisfy the first sounds check.
ScenarioRunner::ScenarioRunner(const Scenario& scenario, Engine& engine, FrameClock& clock, double fps,
                               SessionRecorder* recorder)
    : scenario_(scenario),
      engine_(engine),
      clock_(clock),
      fps_(fps),
      recorder_(recorder),
      sounds_mark_(started_clip_count()) {}

ScenarioResult ScenarioRunner::run(std::ostream& out) {
    // Only until and expect steps raise the passed count: a scenario of three clicks and one
    // expect that holds ends with "1 passed, 0 failed".
    ScenarioResult result;
    log::set_frame(engine_.time().frame);
    own_.info("scenario: " + scenario_.file + " (" + std::to_string(scenario_.steps.size()) + " steps)" +
              (scenario_.description.empty() ? std::string() : ": " + scenario_.description));
    bool ok = true;
    for (const Step& step : scenario_.steps) {
        // Lines written between frames carry the number of the frame that comes next.
        log::set_frame(engine_.time().frame);
        // Paths and values come from the file: a huge one is cut, not copied into the log whole.
        own_.info("scenario: step " + std::to_string(step.number) + " " +
                  cut_for_message(describe(step), 400));
        std::string problem = run_step(step, result);
        if (!problem.empty()) {
            // The step may have advanced frames since its own log line, so the frame number is
            // refreshed before the error is logged.
            log::set_frame(engine_.time().frame);
            ++result.failed;
            std::string line = scenario_.file + ":" + std::to_string(step.line) + ": step " +
                               std::to_string(step.number) + " " + Step::verb_name(step.verb) +
                               " failed: " + problem;
            own_.error("scenario: " + line);
            out << line << "\n";
            ok = false;
            break;
        }
    }
    // With no steps at all the loop leaves ok true, so an empty scenario counts as finished with 0
    // passed and 0 failed.
    result.finished = ok;
    log::set_frame(engine_.time().frame);
    std::string summary =
        std::to_string(result.passed) + " passed, " + std::to_string(result.failed) + " failed";
    own_.info("scenario: " + summary);
    out << summary << "\n";
    out.flush();
    return result;
}

std::string ScenarioRunner::describe(const Step& s) const {
    using V = Step::Verb;
    std::string d = Step::verb_name(s.verb);
    switch (s.verb) {
        case V::prefs:
            for (auto& [k, v] : s.prefs) d += " " + k + "=" + std::to_string(v);
            break;
        // A seed step carries its seed in the same member as a frames step carries its count.
        case V::frames:
        case V::seed:
            d += " " + std::to_string(s.frames);
            break;
        case V::seconds:
            // Uses the same conversion and rate as run_step(), so the logged frame count is the
            // one that the step asks for.
            d += " " + float_text(float(s.seconds)) + " (" +
                 std::to_string(frames_for_seconds(s.seconds, fps_)) + " frames)";
            break;
        case V::until:
        case V::expect:
            d += " " + s.condition.summary();
            if (s.verb == V::until) d += " (timeout " + seconds_text(s.seconds) + ")";
            break;
        case V::call:
            d += " " + s.target + " " + s.behaviour + "." + s.operation;
            if (s.arg_kind != OpArg::Kind::none) d += " " + s.arg.dump();
            break;
        case V::axis:
            d += " " + s.target + " " + float_text(s.axis_value);
            break;
        case V::set:
            d += " " + s.target + " " + s.behaviour + "." + s.field + " " + s.value.dump();
            break;
        case V::drag:
            d += " " + s.target + " to " + s.drop_on;
            break;
        // Verbs without a case of their own show just their target; a place step, for example,
        // does not log its position or rotation.
        default:
            d += " " + s.target;
            break;
    }
    return d;
}

std::string ScenarioRunner::advance(uint64_t n) {
    // i counts the frames that did run: with n = 5 and a refusal on the third call, the text says
    // "stopped after 2 of 5 frames". With n = 0 the clock is not touched and the step succeeds.
    for (uint64_t i = 0; i < n; ++i)
        if (!clock_.advance())
            return "stopped after " + std::to_string(i) + " of " + std::to_string(n) +
                   " frames: " + clock_.stop_reason();
    return {};
}

std::string ScenarioRunner::run_step(const Step& s, ScenarioResult& result) {
    using V = Step::Verb;
    World& world = engine_.world();
    // Looks the target up when the step runs, so objects created by earlier steps can be found. On
    // null the message is already in problem, and the caller just returns it.
    auto object = [&](std::string& problem) -> GameObject* {
        GameObject* o = world.find(s.target).try_get();
        if (!o) problem = "no object at " + in_quotes(s.target);
        return o;
    };
    // An unknown class name and a missing behaviour give the same message.
    auto behaviour = [&](GameObject& o, std::string& problem) -> Behaviour* {
        const ClassInfo* cls = Registry::get().find(s.behaviour);
        Behaviour* b = cls ? behaviour_of(o, *cls) : nullptr;
        if (!b) problem = in_quotes(s.target) + " has no " + s.behaviour;
        return b;
    };
    std::string problem;
    switch (s.verb) {
        case V::prefs:
            for (auto& [k, v] : s.prefs) engine_.prefs().set_int(k, v);
            if (recorder_) recorder_->note_prefs(s.prefs);
            return {};

        case V::load:
            // Noted before the load is tried, so the recorder also hears of a load that then
            // fails.
            if (recorder_) recorder_->note_load(s.target);
            if (!engine_.scenes().load_now(s.target))
                return "scene " + in_quotes(s.target) + " could not be loaded (its errors are in the log)";
            return {};

        case V::frames:
            return advance(s.frames);
        case V::seed:
            engine_.random().seed(s.frames);
            return {};
        case V::seconds:
            return advance(frames_for_seconds(s.seconds, fps_));

        case V::until: {
            // Checked before each frame; the last check comes after the timeout's last frame.
            const uint64_t limit = frames_for_seconds(s.seconds, fps_);
            // k is the number of frames played so far. With a limit of 3 the condition is checked
            // at k = 0, 1, 2 and 3, four checks around three frames; with a limit of 0 it is
            // checked once and no frame runs.
            for (uint64_t k = 0;; ++k) {
                ConditionResult r = evaluate(s.condition, engine_, own_, sounds_mark_);
                if (r.holds) {
                    ++result.passed;
                    // The mark moves only when the condition holds. Until then it stays put, so
                    // clips started over several frames of waiting are all seen by the same check.
                    if (s.condition.kind == Condition::Kind::sounds) sounds_mark_ = started_clip_count();
                    own_.info("scenario: step " + std::to_string(s.number) + " held after " +
                              std::to_string(k) + (k == 1 ? " frame" : " frames"));
                    return {};
                }
                // Must come after the check above and before the clock moves, or the result of the
                // last allowed frame would be lost or an extra frame would run.
                if (k == limit)
                    return "expected " + r.expected + " within " + seconds_text(s.seconds) + " (" +
                           std::to_string(limit) + " frames), found " + r.found;
                if (!clock_.advance())
                    return "expected " + r.expected + ", found " + r.found + " when it stopped after " +
                           std::to_string(k) + " frames: " + clock_.stop_reason();
            }
        }

        case V::click: {
            GameObject* o = object(problem);
            if (!o) return problem;
            Button* b = o->get_component<Button>().try_get();
            if (!b) return in_quotes(s.target) + " has no Button";
            // These tests come before the click so that each cause gets its own message;
            // player_click() can still refuse, and that fails the step too.
            if (!o->active_in_hierarchy()) return in_quotes(s.target) + " is not active in the hierarchy";
            if (!b->enabled()) return "the Button on " + in_quotes(s.target) + " is disabled";
            if (!b->interactable) return "the Button on " + in_quotes(s.target) + " is not interactable";
            if (!b->player_click()) return "the Button on " + in_quotes(s.target) + " did not take the click";
            return {};
        }

        case V::call: {
            GameObject* o = object(problem);
            if (!o) return problem;
            Behaviour* b = behaviour(*o, problem);
            if (!b) return problem;
            const OpInfo* op = b->class_info().find_op(s.operation);
            if (!op)
                return s.behaviour + " on " + in_quotes(s.target) + " has no operation " +
                       in_quotes(s.operation);
            OpArg arg;
            // The kind declared by the operation, not the one in the step, picks how the argument
            // is read below, so s.arg must hold a value readable as that kind.
            arg.kind = op->arg;
            switch (op->arg) {
                case OpArg::Kind::integer:
                    arg.i = s.arg.get<int32_t>();
                    break;
                case OpArg::Kind::number:
                    arg.f = s.arg.get<float>();
                    break;
                case OpArg::Kind::boolean:
                    arg.b = s.arg.get<bool>();
                    break;
                case OpArg::Kind::text:
                    arg.s = s.arg.get<std::string>();
                    break;
                // An object argument is written as text and looked up now; if nothing is found,
                // the step fails before the operation is called.
                case OpArg::Kind::object: {
                    GameObject* a = world.find(s.arg.get<std::string>()).try_get();
                    if (!a)
                        return "no object at " + in_quotes(s.arg.get<std::string>()) + " for the argument";
                    arg.obj = a;
                    break;
                }
                case OpArg::Kind::none:
                    break;
            }
            // Kept in a local so that the pointer from c_str() stays valid during the guarded
            // call.
            std::string what = "scenario call " + s.behaviour + "." + s.operation;
            if (!guarded_call(b, what.c_str(), [&] { op->call(*b, arg); }))
                return s.behaviour + "." + s.operation + " on " + in_quotes(s.target) +
                       " threw (see the log)";
            return {};
        }

        case V::press:
            engine_.input().press(s.key);
            return {};
        case V::release:
            engine_.input().release(s.key);
            return {};
        // The key is held for exactly one requested frame. The release comes before the return, so
        // the key does not stay down when the clock refuses that frame.
        case V::tap: {
            engine_.input().press(s.key);
            problem = advance(1);
            engine_.input().release(s.key);
            return problem;
        }

        // Here the target is the name of an input axis, not an object to look up.
        case V::axis:
            engine_.input().set_axis(s.target, s.axis_value);
            return {};

        // Position and rotation are each optional, and one left out keeps the object's present
        // value.
        case V::place: {
            GameObject* o = object(problem);
            if (!o) return problem;
            if (s.position) o->set_position(*s.position);
            if (s.rotation) o->set_euler_angles(*s.rotation);
            return {};
        }

        case V::set: {
            GameObject* o = object(problem);
            if (!o) return problem;
            Behaviour* b = behaviour(*o, problem);
            if (!b) return problem;
            const FieldInfo* f = b->class_info().find_field(s.field);
            if (!f) return s.behaviour + " on " + in_quotes(s.target) + " has no field " + in_quotes(s.field);
            // The value is written out as text and parsed again because the scene loader binds
            // from the root of a JsonDocument. doc has to live until bind_now() returns.
            JsonDocument doc;
            std::string parse_error;
            if (!doc.parse(s.value.dump(), parse_error)) return "the value cannot be read: " + parse_error;
            std::vector<LoadError> errors;
            SceneLoader::bind_now(world, *b, *f, doc.root(), errors, scenario_.file);
            // Only the first binding error is reported; its "at" part is left out when the error
            // has no pointer.
            if (!errors.empty()) {
                const LoadError& e = errors.front();
                return f->qualified + (e.pointer.empty() ? std::string() : " at " + e.pointer) + ": " +
                       e.message;
            }
            return {};
        }

        case V::drag:
            return drag_to(world, s.target, s.drop_on);

        case V::expect: {
            ConditionResult r = evaluate(s.condition, engine_, own_, sounds_mark_);
            // Moved after evaluate(), which needs the old mark: with a mark of 4 and a count of 6
            // this check covers two clips, and the next one starts from 6. Moving it first would
            // hide both.
            if (s.condition.kind == Condition::Kind::sounds) sounds_mark_ = started_clip_count();
            if (!r.holds) return "expected " + r.expected + ", found " + r.found;
            ++result.passed;
            return {};
        }
    }
    // Each case above returns, so this is reached only by a verb that has no case here.
    return "unhandled verb";
}

}  // namespace lifesim::app
