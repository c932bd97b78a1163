// A headless engine for tests: in-memory preferences, the test scenes folder, 60 frames a second.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_classes.h"
#include "engine/log.h"

namespace lifesim::test {

inline std::string source_dir() { return LIFESIM_SOURCE_DIR; }

// Records the order of events across behaviours.
inline std::vector<std::string>& trace() {
    static std::vector<std::string> t;
    return t;
}

class EngineTest : public ::testing::Test {
protected:
    explicit EngineTest(std::string data_dir = source_dir() + "/tests/data/scenes") {
        register_engine_classes();
        log::configure({.to_stderr = false, .file = {}, .min_level = log::Level::debug, .capture = true});
        log::clear_capture();
        trace().clear();
        EngineConfig cfg;
        cfg.prefs_file = "memory";
        cfg.nav_cache_dir = "off";  // tests build their meshes; the cache has tests of its own
        cfg.data_dir = std::move(data_dir);
        engine_ = std::make_unique<Engine>(cfg);
    }
    ~EngineTest() override {
        engine_.reset();
        log::configure({});
    }
    Engine& e() { return *engine_; }
    World& w() { return engine_->world(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->run_frame();
    }
    static size_t logged(std::string_view text) { return log::count(text); }
    static size_t logged_containing(std::string_view text) { return log::count_containing(text); }

    std::unique_ptr<Engine> engine_;
};

}  // namespace lifesim::test
