// The window front end's entry point: plays a prepared session in a desktop window (see
// engine/include/engine/window.h and docs/window.md).
#pragma once

#include <iosfwd>

namespace lifesim::app {

class Session;

// Opens the window, plays the session in it and, with --screenshot, writes the last drawn frame.
// Without a display: one line on `err` and exit code 1.
int run_windowed(Session& session, std::ostream& out, std::ostream& err);

}  // namespace lifesim::app
