// libFuzzer target: arbitrary bytes as the text of a scenario file, read by Scenario::parse with the
// engine's and the game's classes registered (as the lifesim executable has them). Nothing runs:
// parsing alone must never crash, throw or recurse without bound, and what it reports must hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine_classes.h"

#include "app/scenario.h"
#include "core/game_classes.h"

namespace {

const std::vector<std::string>& shipped() {
    static const std::vector<std::string> names = [] {
        lifesim::register_engine_classes();
        lifesim::register_game_classes();
        return std::vector<std::string>{"Loading", "Menu", "Scene-Mobile 1", "Splash", "levelselecion"};
    }();
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lifesim::app;
    const std::vector<std::string>& scenes = shipped();
    Scenario s;
    std::vector<std::string> errors;
    bool ok = Scenario::parse("fuzz.json", std::string_view(reinterpret_cast<const char*>(data), size),
                              scenes, s, errors);
    if (ok != errors.empty()) std::abort();
    if (!ok && !s.steps.empty()) std::abort();  // a refused file gives no steps
    for (const std::string& e : errors) {
        // Every message is "fuzz.json:<line>: ..." on one line, and never grows with the input.
        if (e.rfind("fuzz.json:", 0) != 0 || e.size() > 4000) std::abort();
    }
    for (const Step& step : s.steps) {
        if (step.line < 1) std::abort();
        if (step.verb == Step::Verb::until || step.verb == Step::Verb::expect) (void)step.condition.summary();
    }
    return 0;
}
