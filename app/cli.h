// The lifesim command line: one parser shared by the headless runner and the window front end.
//
//     lifesim [--headless] [--scene NAME] [--frames N | --seconds S] [--fps F] [--seed N] [--prefs FILE]
//             [--log FILE] [--script FILE] [--data DIR] [--quiet] [--level N] [--ads offline|test]
//             [--screenshot FILE] [--record FILE] [--frame-stats] [--dev]
//             [--check | --describe | --help]
//
// Every flag may also be written `--flag=value`. Parsing only looks at the text: whether the scene is
// one of the shipped scenes is checked once the engine has scanned its data folder (see runner.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lifesim::app {

// What the command line asked for.
struct Options {
    enum class Action { run, check, describe, help };
    Action action = Action::run;

    bool headless = false;           // --headless: no window, no audio device
    std::string scene = "Splash";    // --scene: the first scene (a shipped scene name, never a path)
    std::optional<uint64_t> frames;  // --frames: stop after this many frames
    std::optional<double> seconds;   // --seconds: stop after ceil(seconds × fps) frames
    double fps = 60;                 // --fps: frames per game second, 1..1000 (frame delta = 1/fps)
    uint64_t seed = 1;               // --seed: the random source's seed
    std::string prefs_file;          // --prefs: empty = Prefs::default_path(); "memory" = no file
    std::string log_file;            // --log: also write the log to this file (empty = none)
    std::string script;              // --script: a scenario file (empty = none)
    std::string data_dir;            // --data: the scenes folder (empty = the build's)
    bool quiet = false;              // --quiet: no log on stderr
    std::optional<int32_t> level;    // --level: stored in the preference "key" before the first frame
    std::string ads;                 // --ads: "offline" or "test" (empty = the build's ad network)
    std::string screenshot;          // --screenshot: write the last drawn frame to this PNG (window only)
    std::string record;              // --record: write the session's inputs to this scenario file
    bool frame_stats = false;        // --frame-stats: print the window's frame times at the end
    bool dev = false;                // --dev: a developer run (developer shortcuts work); scenarios are too
};

struct ParseResult {
    Options options;
    std::string error;  // one line without the "lifesim: " prefix; empty when the command line is good
    bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name. Never throws; a bad command line gives `error`.
ParseResult parse_command_line(std::span<const std::string> args);

// The --help text (several lines, ending with a newline).
std::string usage_text();

}  // namespace lifesim::app
