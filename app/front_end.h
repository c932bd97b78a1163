// The window front end's entry point. The window is not built yet: this is the one place that says
// so and falls back to headless play; the front end replaces front_end.cpp.
#pragma once

#include <iosfwd>

namespace lifesim::app {

class Session;

// Plays a prepared session in a window (for now: a notice on `err`, then headless play).
int run_windowed(Session& session, std::ostream& out, std::ostream& err);

}  // namespace lifesim::app
