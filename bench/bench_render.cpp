// One frame of a scene in a 1280×720 window: the game step (input, physics, behaviours, sequences,
// destruction) and the renderer (world and user interface, swap included; the swap alone as
// swap_ms) timed separately. Runs on whatever OpenGL the machine has (Mesa's software renderer on a
// server, through SDL's offscreen driver when no display is set). Skipped with a message where no
// context can be made. BM_FrameLevel1_Shown needs a display (xvfb-run) and presents every frame.
//
// render_allocs counts the heap allocations (operator new) made while drawing a frame: the
// renderer reuses its buffers, so it must be 0 in steady state.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bench_common.h"
#include "core/game_classes.h"
#include "engine/engine.h"
#include "engine/engine_classes.h"
#include "engine/log.h"
#include "engine/window.h"

#include "alloc_counter.h"

using lifesim::bench::g_allocs;

namespace lifesim::bench {
namespace {

// Forwards to the window and counts the allocations made while it draws.
struct CountingPlatform final : Platform {
    WindowPlatform* window = nullptr;
    uint64_t render_allocs = 0;
    void poll_input(Input& in) override { window->poll_input(in); }
    float frame_delta(float fixed) override { return window->frame_delta(fixed); }
    void render(World& w) override {
        const uint64_t before = g_allocs.load(std::memory_order_relaxed);
        window->render(w);
        render_allocs += g_allocs.load(std::memory_order_relaxed) - before;
    }
};

// `shown`: a window on the display (under xvfb-run, a virtual X server), so that each frame is
// presented as in the game; otherwise a hidden one.
void frame_of(benchmark::State& state, const char* scene, int level, bool shown = false) {
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (shown && !display && !std::getenv("SDL_VIDEODRIVER")) {
        state.SkipWithError("needs a display: run under xvfb-run -s \"-screen 0 1280x720x24\"");
        return;
    }
    if (!display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    log::configure({.to_stderr = false, .file = {}, .min_level = log::Level::warning, .capture = false});
    register_engine_classes();
    register_game_classes();
    EngineConfig cfg;
    cfg.prefs_file = "memory";
    Engine engine(cfg);
    WindowConfig wc;
    wc.fixed_step = true;
    wc.hidden = !shown;
    wc.audio = false;
    wc.vsync = false;
    // Each frame is finished before its swap: a software rasteriser only draws what is flushed, and an
    // off-screen swap flushes nothing, so without it the figure would leave out the drawing itself.
    wc.frame_stats = true;
    std::string error;
    std::unique_ptr<WindowPlatform> window = WindowPlatform::open(engine, wc, error);
    if (!window) {
        state.SkipWithError(("no OpenGL context: " + error).c_str());
        return;
    }
    CountingPlatform platform;
    platform.window = window.get();
    engine.set_platform(&platform);
    if (level > 0) engine.prefs().set_int("key", level);
    if (!engine.scenes().load_now(scene)) {
        state.SkipWithError("the scene does not load");
        return;
    }
    for (int i = 0; i < 30; ++i) engine.run_frame();  // past the first frames' uploads

    platform.render_allocs = 0;
    double step = 0, render = 0, swap = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engine.run_frame();
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        render += window->last_render_seconds();
        swap += window->last_swap_seconds();
        step += total - window->last_render_seconds();
    }
    const double n = double(state.iterations());
    state.counters["step_ms"] = benchmark::Counter(step * 1000 / n);
    state.counters["render_ms"] = benchmark::Counter(render * 1000 / n);
    state.counters["swap_ms"] = benchmark::Counter(swap * 1000 / n);
    state.counters["render_allocs"] = benchmark::Counter(double(platform.render_allocs) / n);
    window.reset();
}

void BM_FrameMenu(benchmark::State& state) { frame_of(state, "Menu", 0); }
void BM_FrameLevel1(benchmark::State& state) { frame_of(state, "Scene-Mobile 1", 1); }
void BM_FrameLevel1_Shown(benchmark::State& state) { frame_of(state, "Scene-Mobile 1", 1, true); }

BENCHMARK(BM_FrameMenu)->Unit(benchmark::kMillisecond)->UseRealTime();
// A fixed number of frames: every run times the same frames of the level (31 to 150, its first
// seconds), so that figures from two builds compare the same pictures.
BENCHMARK(BM_FrameLevel1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(120);
BENCHMARK(BM_FrameLevel1_Shown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(120);

// `--cores=N` runs the whole program, the software rasteriser's threads included, on N of the CPUs
// it may use (the first N), as on a phone-class CPU: the process is pinned before any context exists
// and Mesa's llvmpipe is told to start N threads.
bool pin_to_cores(int n) {
    cpu_set_t allowed, chosen;
    if (n < 1 || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    CPU_ZERO(&chosen);
    for (int cpu = 0, picked = 0; cpu < CPU_SETSIZE && picked < n; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &chosen), ++picked;
    if (sched_setaffinity(0, sizeof chosen, &chosen) != 0) return false;
    setenv("LP_NUM_THREADS", std::to_string(n).c_str(), 1);
    return true;
}

}  // namespace
}  // namespace lifesim::bench

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.starts_with("--cores=")) {
            const int n = std::atoi(argv[i] + 8);
            if (!lifesim::bench::pin_to_cores(n)) {
                std::fprintf(stderr, "bench_render: --cores expects a number of CPUs this process may use, got %s\n",
                             argv[i] + 8);
                return 2;
            }
            benchmark::AddCustomContext("cores", std::to_string(n));
        } else {
            args.push_back(argv[i]);
        }
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
