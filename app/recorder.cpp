/*
 * Turns what the player does into events stamped with the engine's frame number, and those events
 * into scenario JSON. The constructor hooks the engine's phase observer and the button click
 * observer; observe(), the click hook and the note functions append through add(), and text()
 * sorts a copy, puts the frame gaps back and folds short key presses into taps. The hooks capture
 * this and the destructor writes to the engine, so the recorder must be destroyed before the
 * engine it refers to.
 */
#include "app/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/text_form.h"
#include "engine/ui.h"

namespace lifesim::app {

using nlohmann::json;

SessionRecorder::SessionRecorder(Engine& engine, std::string replay_args)
    : engine_(engine),
      replay_args_(std::move(replay_args)),
      start_frame_(engine.time().frame),
      start_scene_(engine.scenes().active_scene()),
      scene_(start_scene_),
      start_prefs_(engine.prefs().entries()) {
    // Values the axes already hold are the baseline, so the first frame records only what the
    // player changes.
    const Input& in = engine_.input();
    for (Input::AxisId id = 0; id < in.axis_count(); ++id) axes_.push_back(in.axis(id));
    // An observer set earlier is kept and called first, so it still sees each phase while
    // recording; the destructor puts it back.
    previous_observer_ = std::move(engine_.phase_observer);
    engine_.phase_observer = [this](const char* phase) {
        if (previous_observer_) previous_observer_(phase);
        observe(phase);
    };
    Button::player_click_observer = [this](Button& b) {
        add(Kind::click, json{{"click", b.game_object().path()}});
    };
}

SessionRecorder::~SessionRecorder() {
    engine_.phase_observer = std::move(previous_observer_);
    Button::player_click_observer = nullptr;
}

void SessionRecorder::add(Kind kind, json step, int key) {
    events_.push_back({engine_.time().frame, kind, std::move(step), key});
}

void SessionRecorder::note_prefs(const std::vector<std::pair<std::string, int32_t>>& values) {
    json p = json::object();
    for (auto& [k, v] : values) p[k] = v;
    add(Kind::prefs, json{{"prefs", p}});
}

// Taking the new name as already seen, together with the flag, keeps observe() from adding an
// expect for this change at its next look: the replayed load step causes it.
void SessionRecorder::note_load(const std::string& scene) {
    add(Kind::load, json{{"load", scene}});
    scene_ = scene;
    load_noted_ = true;
}

// Once a frame, at the first phase after input (the first physics step, else the frame calls): what
// the game is about to see of keys, axes and the scene. An axis counts as the player's when it differs
// from its value at the end of the previous frame's game steps, so that the game's own writes (a
// trigger that stops the walk) are not replayed ahead of time.
void SessionRecorder::observe(const char* phase) {
    const Input& in = engine_.input();
    if (std::strcmp(phase, "scene") == 0) {
        axes_.resize(in.axis_count(), 0.0f);
        for (Input::AxisId id = 0; id < in.axis_count(); ++id) axes_[id] = in.axis(id);
        observed_ = false;
        return;
    }
    if (observed_ || (std::strcmp(phase, "fixed") != 0 && std::strcmp(phase, "update") != 0)) return;
    observed_ = true;
    const std::string& active = engine_.scenes().active_scene();
    if (active != scene_) {
        // Updated even for a noted load, so that the same change is not reported a frame later.
        scene_ = active;
        if (!load_noted_) add(Kind::scene, json{{"expect", {{"scene", active}}}});
    }
    load_noted_ = false;
    if (axes_.size() < in.axis_count()) axes_.resize(in.axis_count(), 0.0f);
    for (Input::AxisId id = 0; id < in.axis_count(); ++id) {
        float v = in.axis(id);
        // Only changes become steps: an axis going 0, 1, 1, 0 over four frames, with no writes by
        // the game, gives one step for 1 and one for 0.
        if (v == axes_[id]) continue;
        add(Kind::axis, json{{"axis", std::string(Input::axis_name(id))}, {"value", v}});
    }
    for (int k = 1; k < int(Key::Count); ++k) {
        Key key = Key(k);
        if (in.get_key_up(key)) add(Kind::release, json{{"release", key_name(key)}}, k);
        if (in.get_key_down(key)) add(Kind::press, json{{"press", key_name(key)}}, k);
    }
}

std::string SessionRecorder::text() const {
    std::vector<Event> ev = events_;
    // Within a frame the declaration order of Kind decides, so reordering that enum changes the
    // replay. Presses come last, which the tap test below relies on; stable sorting keeps events
    // of one kind as they were recorded.
    std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) {
        return a.frame != b.frame ? a.frame < b.frame : int(a.kind) < int(b.kind);
    });
    std::vector<json> steps;
    if (!start_prefs_.empty()) {
        json p = json::object();
        for (auto& [k, v] : start_prefs_) p[k] = v;
        steps.push_back({{"prefs", p}, {"comment", "the preferences the session started with"}});
    }
    steps.push_back({{"expect", {{"scene", start_scene_}}}, {"comment", "the scene the session started in"}});
    uint64_t cur = start_frame_;
    std::vector<bool> used(ev.size(), false);
    for (size_t i = 0; i < ev.size(); ++i) {
        if (used[i]) continue;
        const Event& e = ev[i];
        // With cur at 10, an event of frame 13 first gets a step of 3 frames; further events of
        // frame 13 follow without one.
        if (e.frame > cur) {
            steps.push_back({{"frames", e.frame - cur}});
            cur = e.frame;
        }
        // A press that is the last step before its frame, released before the next one, is a tap.
        if (e.kind == Kind::press && (i + 1 == ev.size() || ev[i + 1].frame != e.frame)) {
            // Looks for this key's release among the next frame's events only. Pressed in frame 20
            // and released in 21 is a tap; released in 22 stays a press and a release.
            size_t r = i + 1;
            while (r < ev.size() && ev[r].frame == e.frame + 1 &&
                   !(ev[r].kind == Kind::release && ev[r].key == e.key))
                ++r;
            if (r < ev.size() && ev[r].frame == e.frame + 1 && ev[r].kind == Kind::release) {
                used[r] = true;
                steps.push_back({{"tap", e.step["press"]}});
                // A tap counts as the one frame between press and release, so other events of the
                // release's frame need no frames step.
                ++cur;
                continue;
            }
        }
        steps.push_back(e.step);
    }
    // Frames run after the last event are kept too, so the closing expect is checked at the frame
    // where the session ended.
    if (engine_.time().frame > cur) steps.push_back({{"frames", engine_.time().frame - cur}});
    steps.push_back(
        {{"expect", {{"scene", engine_.scenes().active_scene()}}}, {"comment", "where the session ended"}});

    // Put together by hand to get one step per line; dump() escapes quotes in the replay
    // arguments.
    std::string out =
        "{\n  \"description\": " +
        json("Recorded session; replay with: lifesim " + replay_args_ + " --script FILE").dump() +
        ",\n  \"steps\": [\n";
    for (size_t i = 0; i < steps.size(); ++i)
        out += "    " + steps[i].dump() + (i + 1 < steps.size() ? ",\n" : "\n");
    return out + "  ]\n}\n";
}

bool SessionRecorder::write(const std::string& file, std::string& error) const {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (f) f << text();
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace lifesim::app
