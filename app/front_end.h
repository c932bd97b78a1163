// The window front end's entry point: plays a prepared session in a desktop window (see
// engine/include/engine/window.h and docs/window.md).
#pragma once

#include <iosfwd>
#include <string>

namespace lifesim {
struct FrameStats;
}

namespace lifesim::app {

class Session;

// Opens the window, plays the session in it and, with --screenshot, writes the last drawn frame.
// Without a display: one line on `err` and exit code 1.
// With --frame-stats, the window's frame times are printed on `out` at the end (frame_stats_line).
int run_windowed(Session& session, std::ostream& out, std::ostream& err);

// One line: "frame stats: N frames, median X ms (F fps), p90 ..., p99 ..., max ...; drawing ..., swap
// ..., process CPU ... (medians)".
std::string frame_stats_line(const FrameStats& s);

}  // namespace lifesim::app
