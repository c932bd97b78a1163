// Runs the game's command line in-process and keeps its exit code and output.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "app/runner.h"

namespace lifesim::test {

struct CliRun {
    int code = -1;
    std::string out, err;
};

inline CliRun run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    CliRun r;
    r.code = app::run_cli(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

}  // namespace lifesim::test
