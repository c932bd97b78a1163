// Plays a loaded scenario against a running engine, between frames.
//
// Steps run in order. Steps that act (prefs, load, click, call, press, ...) run at once; frames,
// seconds, until and tap advance game frames through the FrameClock. The first step that fails ends
// the run. Every step writes a log line "scenario: step N ..." before it runs; the run ends with the
// result line "N passed, N failed" on `out` and in the log.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame_clock.h"
#include "app/scenario.h"

namespace lifesim {
class Engine;
}

namespace lifesim::app {

class SessionRecorder;

// The scenario's own log lines. Log conditions count only the game's lines, so the runner writes
// its own as tool lines, which the log's counts leave out; nothing is kept here, so a long
// scenario's memory does not grow with its steps.
class OwnLog {
public:
    void info(const std::string& text);
    void error(const std::string& text);
};

struct ConditionResult {
    bool holds = false;
    std::string expected;  // e.g. `the text of "Canvas/Title" to equal "Play"`
    std::string found;     // e.g. `"lifesim"`
};

// Checks `c` now. Missing objects and behaviours make the condition false (an `active` condition
// with "is": false and an `exists` with "is": false hold for them).
// `sounds_mark`: the started-clip count (audio.h) at the last sounds check; a sounds condition looks
// at the clips started after it.
ConditionResult evaluate(const Condition& c, Engine& engine, const OwnLog& own, uint64_t sounds_mark = 0);

struct ScenarioResult {
    int passed = 0;         // expect and until steps that held
    int failed = 0;         // the step that failed (0 or 1)
    bool finished = false;  // every step ran
    int exit_code() const { return failed == 0 && finished ? 0 : 1; }
};

class ScenarioRunner {
public:
    // `fps` converts seconds to frames (seconds, until timeouts). The references must outlive run().
    // `recorder` (optional) is told of the scenario's prefs and load steps.
    ScenarioRunner(const Scenario& scenario, Engine& engine, FrameClock& clock, double fps,
                   SessionRecorder* recorder = nullptr);

    // Runs every step until one fails. On a failure writes "file:line: step N verb failed: message"
    // to `out`; always ends with "N passed, N failed" on `out`. Both lines also go to the log.
    ScenarioResult run(std::ostream& out);

private:
    // One step; returns an empty string when it succeeded, else what went wrong.
    std::string run_step(const Step& step, ScenarioResult& result);
    std::string describe(const Step& step) const;
    // Runs `n` frames; "" or why they could not all run.
    std::string advance(uint64_t n);

    const Scenario& scenario_;
    Engine& engine_;
    FrameClock& clock_;
    double fps_;
    OwnLog own_;
    SessionRecorder* recorder_ = nullptr;
    uint64_t sounds_mark_ = 0;  // started clips before this count were seen by an earlier sounds check
};

}  // namespace lifesim::app
