// The lifesim executable as a library: the command line, the headless runner and scenarios.
// main.cpp forwards argv here; tests call run_cli in-process.
//
// Start-up order of a run: parse the flags -> register the engine's then the game's classes ->
// configure the log -> construct the Engine -> check the scene name -> load the scenario (malformed:
// exit 2 before any frame) -> [the window opens, unless --headless] -> store --level -> load the
// first scene -> run frames until the frame limit, the game quits or the scenario ends.
//
// Exit codes: 0 success; 1 a scenario failed, --check found errors or the first scene could not be
// loaded; 2 a usage error (one line on `err`) or a malformed scenario ("file:line: message" lines).
#pragma once

#include <iosfwd>
#include <memory>
#include <span>
#include <string>

#include "app/cli.h"
#include "app/scenario.h"

namespace lifesim {
class Engine;
}

namespace lifesim::app {

// Runs lifesim with `args` (the arguments after the program name). Results, --describe and --help
// go to `out`; usage errors, check errors and notices go to `err`; the log goes to stderr (unless
// --quiet) and to --log. Returns the exit code. The process-wide log is left configured as the run
// set it, with its file closed.
int run_cli(std::span<const std::string> args, std::ostream& out, std::ostream& err);

// One run of the game: the engine with the first scene's name and the scenario checked, before any
// scene is loaded or frame is run. A front end sets its platform on engine() between prepare() and
// play(); the headless runner uses the engine's default platform.
class Session {
public:
    explicit Session(Options options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Builds the engine and checks the scene name and the scenario. Returns 0 when ready, else the
    // exit code (2) after writing what is wrong to `err`. The log must be configured already.
    int prepare(std::ostream& err);
    // Stores --level, loads the first scene and runs frames until the frame limit, the game quits or
    // the scenario ends. Returns the exit code. Call once, after prepare() returned 0.
    int play(std::ostream& out, std::ostream& err);

    Engine& engine() { return *engine_; }
    const Options& options() const { return options_; }

private:
    Options options_;
    std::unique_ptr<Engine> engine_;
    Scenario scenario_;
};

}  // namespace lifesim::app
