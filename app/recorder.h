// Recording a play session as a scenario (`lifesim --record FILE`): the player's inputs (key presses,
// releases and taps, virtual axes, clicks on buttons by path) with the frames between them, the scene
// loads and the scene changes they caused, written as a scenario file that replays the session
// headless (docs/scenarios.md, "Recording a session").
//
// The recorder watches the engine: it reads keys and axes once a frame, after input and before the
// game's steps; clicks are reported by Button::player_click_observer; scene changes are read
// at the same point as keys. A scenario being played while recording reports its own `prefs` and
// `load` steps through note_prefs() and note_load().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lifesim {
class Engine;
}

namespace lifesim::app {

class SessionRecorder {
public:
    // Starts recording on `engine`, whose first scene is loaded and whose next frame is the first
    // recorded one. `replay_args` is the command line (without --script) a replay needs.
    SessionRecorder(Engine& engine, std::string replay_args);
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    void note_prefs(const std::vector<std::pair<std::string, int32_t>>& values);
    void note_load(const std::string& scene);

    // The recorded scenario as text, one step per line.
    std::string text() const;
    // Writes text() to `file`; false with the system's reason in `error`.
    bool write(const std::string& file, std::string& error) const;

private:
    enum class Kind { scene, prefs, load, axis, click, release, press };
    struct Event {
        uint64_t frame;  // the frame before which the step runs
        Kind kind;
        nlohmann::json step;
        int key = -1;  // press, release: the key
    };
    void observe(const char* phase);
    void add(Kind kind, nlohmann::json step, int key = -1);

    Engine& engine_;
    std::string replay_args_;
    uint64_t start_frame_;
    std::string start_scene_;
    std::string scene_;  // the active scene as last seen
    std::vector<std::pair<std::string, int32_t>> start_prefs_;
    std::vector<float> axes_;  // every axis at the end of the last frame's game steps
    bool observed_ = false;    // this frame's input was looked at
    std::vector<Event> events_;
    std::function<void(const char*)> previous_observer_;
    bool load_noted_ = false;  // the next scene change comes from a noted load
};

}  // namespace lifesim::app
