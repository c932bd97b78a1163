// The lifesim executable: forwards the command line to the runner library.
#include <iostream>
#include <string>
#include <vector>

#include "app/runner.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return lifesim::app::run_cli(args, std::cout, std::cerr);
}
