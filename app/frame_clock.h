// Runs the engine's frames for the headless runner and the scenario runner, within the optional frame
// limit of the command line (--frames / --seconds).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lifesim {
class Engine;
}

namespace lifesim::app {

// Frames that make up `seconds` of game time at `fps` frames a second: ceil(seconds × fps), with an
// allowance of a millionth of a frame for rounding (0.1 s at 60 fps is 6 frames, not 7). Unscaled:
// the time scale does not change it. `seconds` <= 0 gives 0.
uint64_t frames_for_seconds(double seconds, double fps);

class FrameClock {
public:
    // `limit` is the most frames this clock will run (none = no limit); `limit_text` names where the
    // limit comes from for messages, e.g. "--frames 60".
    FrameClock(Engine& engine, std::optional<uint64_t> limit, std::string limit_text);

    // True when another frame may run: the game has not quit and the limit is not reached.
    bool can_advance() const;
    // Runs one frame when can_advance(); returns whether it ran.
    bool advance();
    uint64_t frames_run() const { return frames_run_; }
    // Why can_advance() is false, e.g. "the game has quit"; empty while it is true.
    std::string stop_reason() const;

private:
    Engine& engine_;
    std::optional<uint64_t> limit_;
    std::string limit_text_;
    uint64_t frames_run_ = 0;
};

}  // namespace lifesim::app
