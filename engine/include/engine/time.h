// Game time. All values are seconds. Scaled time advances by frame delta × time scale; physics steps
// run on scaled time in fixed steps of `fixed_delta`, catching up at most `max_catch_up_steps` per
// frame (the rest of a long frame is dropped so that a stall cannot snowball).
#pragma once

#include <cstdint>

namespace lifesim {

struct Time {
    float time_scale = 1.0f;       // 0 freezes scaled waits, delayed calls and physics steps
    float delta = 0;               // scaled delta of the current frame (0 at time scale 0)
    float unscaled_delta = 0;      // real (or, headless, the fixed) frame delta
    double time = 0;               // scaled seconds since the engine started
    double unscaled_time = 0;      // unscaled seconds since the engine started
    float fixed_delta = 0.02f;     // physics step length in scaled seconds
    int max_catch_up_steps = 8;    // physics steps at most per frame
    uint64_t frame = 0;            // frames completed before the current one
    double fixed_accumulator = 0;  // scaled time not yet consumed by physics steps
    bool in_fixed_step = false;    // true while fixed_update/physics runs (delta reads fixed_delta)

    // Delta for the current phase: fixed_delta × 1 inside physics steps, else the scaled frame delta.
    float phase_delta() const { return in_fixed_step ? fixed_delta : delta; }
};

}  // namespace lifesim
