/*
 * Wraps the engine's run_frame in a counter, so that advance refuses once the game has quit or the
 * limit is used up; stop_reason applies the same two tests to name the cause.
 */
#include "app/frame_clock.h"

#include <cmath>

#include "engine/engine.h"

namespace lifesim::app {

uint64_t frames_for_seconds(double seconds, double fps) {
    // The negated comparisons also catch NaN, which gives 0 frames.
    if (!(seconds > 0) || !(fps > 0)) return 0;
    double n = std::ceil(seconds * fps - 1e-6);
    return n <= 0 ? 0 : uint64_t(n);
}

FrameClock::FrameClock(Engine& engine, std::optional<uint64_t> limit, std::string limit_text)
    : engine_(engine), limit_(limit), limit_text_(std::move(limit_text)) {}

bool FrameClock::can_advance() const {
    return !engine_.quit_requested() && (!limit_ || frames_run_ < *limit_);
}

bool FrameClock::advance() {
    if (!can_advance()) return false;
    engine_.run_frame();
    ++frames_run_;
    return true;
}

std::string FrameClock::stop_reason() const {
    // Quitting is named first when both causes apply.
    if (engine_.quit_requested()) return "the game has quit";
    if (limit_ && frames_run_ >= *limit_)
        return "the frame limit (" + limit_text_ + ", " + std::to_string(*limit_) + " frames) was reached";
    return {};
}

}  // namespace lifesim::app
