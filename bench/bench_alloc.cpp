// No heap allocation per frame in steady state. This program replaces the global
// operator new/delete with counting versions, builds a world with everything going at once —
// 10,000 mixed behaviours updating, sequences waiting (timed, far and due every frame, next_frame),
// repeating delayed calls and tag lookups from update() — warms it up, then counts the allocations
// of N full frames (Engine::run_frame). allocs_per_frame must be 0: otherwise the benchmark fails
// with SkipWithError.
#include <atomic>
#include <cstdlib>
#include <new>

#include "bench_common.h"

#include "alloc_counter.h"

using lifesim::bench::g_allocs;
using lifesim::bench::g_bytes;

namespace lifesim::bench {
namespace {

// Looks objects up by interned tag every frame (one id lookup and one view per update).
struct Seeker : Behaviour {
    TagId tag = kUntagged;
    size_t seen = 0;
    void awake() override { tag = intern_tag("BenchTarget"); }
    void update() override {
        if (Ref<GameObject> r = world().find_with_tag(tag)) ++seen;
        seen += world().find_all_with_tag(tag).size();
    }
};

// Sequences of every kind and a repeating call.
struct Busy : Behaviour {
    uint32_t steps = 0, ticks = 0;
    Sequence far() {
        for (;;) {
            co_await seconds(1000.0f);
            ++steps;
        }
    }
    Sequence timed() {
        for (;;) {
            co_await seconds(0.05f);  // due every third frame
            ++steps;
            co_await seconds(0.0f);  // due in the next frame
        }
    }
    Sequence frames() {
        for (;;) {
            co_await next_frame();
            ++steps;
        }
    }
    void Tick() { ++ticks; }
    static void describe(ClassBuilder<Busy>& c) { c.op("Tick", &Busy::Tick); }
};

void BM_SteadyStateFrame_Allocations(benchmark::State& state) {
    const uint64_t before_setup = g_allocs.load();
    auto eng = make_engine();
    Registry::get().add<Seeker>("BenchSeeker");
    Registry::get().add<Busy>("BenchBusy", &Busy::describe);
    World& w = eng->world();
    for (int i = 0; i < 10'000; ++i) add_mover(w.create(object_name(i)), i);
    for (int i = 0; i < 100; ++i) w.create(object_name(i)).set_tag("BenchTarget");
    for (int i = 0; i < 100; ++i) w.create(object_name(i)).add_component<Seeker>();
    for (int i = 0; i < 1'000; ++i) {
        Busy& b = w.create(object_name(i)).add_component<Busy>();
        b.start_sequence(b.far());
        b.start_sequence(b.timed());
        b.start_sequence(b.frames());
        b.invoke_repeating("Tick", 0.01f * float(i % 10), 0.1f);
    }
    if (g_allocs.load() == before_setup) {
        state.SkipWithError("the counting operator new is not in use");  // the check would prove nothing
        return;
    }
    for (int i = 0; i < 600; ++i) eng->run_frame();  // warm-up: every list and queue at its size

    const uint64_t allocs0 = g_allocs.load(), bytes0 = g_bytes.load();
    for (auto _ : state) eng->run_frame();
    const uint64_t allocs = g_allocs.load() - allocs0, bytes = g_bytes.load() - bytes0;

    const double frames = double(state.iterations());
    state.counters["allocs_per_frame"] = double(allocs) / frames;
    state.counters["bytes_per_frame"] = double(bytes) / frames;
    state.counters["live_sequences"] = double(w.sequences().live_count());
    if (allocs != 0) {
        std::string msg = "heap allocations in steady-state frames: ";
        msg += std::to_string(allocs);
        msg += " in ";
        msg += std::to_string(state.iterations());
        msg += " frames";
        state.SkipWithError(msg.c_str());
    }
}
BENCHMARK(BM_SteadyStateFrame_Allocations)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lifesim::bench

BENCHMARK_MAIN();
