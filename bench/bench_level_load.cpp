// Starting a level: a new headless engine, the level scene "Scene-Mobile 1" loaded for level 1 (its
// templates, the town, the navigation mesh) and its first frame run. Every iteration starts from a
// new engine; the class registry is filled once, as at program start.
//
//  - BM_LevelStart_MeshBuilt: the navigation mesh is built from the scene (no mesh cache), the
//    baseline.
//  - BM_LevelStart_MeshCached: the mesh comes from the cache (warmed before timing), as on every
//    start after the first one.
// Counters (milliseconds per start): engine_ms (constructing the engine), load_ms (load_now, mesh
// included), nav_ms (the mesh's build or load within it), first_frame_ms.
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "engine/navigation.h"

#include "bench_common.h"
#include "core/game_classes.h"

namespace lifesim::bench {
namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void level_start(benchmark::State& state, const std::string& nav_cache) {
    quiet_log();
    register_engine_classes();
    register_game_classes();
    register_navigation_classes();
    EngineConfig cfg;
    cfg.prefs_file = "memory";
    cfg.nav_cache_dir = nav_cache;
    auto start = [&](double* t) {
        const auto t0 = Clock::now();
        auto engine = std::make_unique<Engine>(cfg);
        engine->prefs().set_int("key", 1);
        const auto t1 = Clock::now();
        const bool loaded = engine->scenes().load_now("Scene-Mobile 1");
        const auto t2 = Clock::now();
        engine->run_frame();
        const auto t3 = Clock::now();
        if (t) {
            t[0] += ms(t0, t1);
            t[1] += ms(t1, t2);
            t[2] += navigation::last_build().milliseconds;
            t[3] += ms(t2, t3);
        }
        const bool ok = loaded && navigation::last_build().built;
        if (t) state.PauseTiming();  // tearing down is not part of a start
        engine.reset();
        if (t) state.ResumeTiming();
        return ok;
    };
    if (!start(nullptr)) {  // also fills the cache
        state.SkipWithError("the level scene does not load, or has no navigation mesh");
        return;
    }
    double t[4] = {};
    for (auto _ : state) start(t);
    const double n = double(state.iterations());
    state.counters["engine_ms"] = t[0] / n;
    state.counters["load_ms"] = t[1] / n;
    state.counters["nav_ms"] = t[2] / n;
    state.counters["first_frame_ms"] = t[3] / n;
}

void BM_LevelStart_MeshBuilt(benchmark::State& state) { level_start(state, "off"); }

void BM_LevelStart_MeshCached(benchmark::State& state) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("lifesim-bench-navcache-" + std::to_string(::getpid()));
    level_start(state, dir.string());
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_LevelStart_MeshBuilt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelStart_MeshCached)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lifesim::bench

BENCHMARK_MAIN();
