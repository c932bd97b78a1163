// Every-frame dispatch of 10,000 live behaviours of 8 classes, created interleaved,
// through World::run_update(), beside two raw virtual-call loops over the same classes.
// The figure is the counter ns_per_behaviour (nanoseconds per update() call).
#include <algorithm>
#include <random>
#include <vector>

#include "bench_common.h"

namespace lifesim::bench {
namespace {

constexpr int kCount = 10'000;

// Baseline: a plain loop of virtual calls over heap objects of 8 classes, allocated interleaved and
// visited in shuffled order (every call's target is unpredictable).
void BM_Raw_VirtualLoop_MixedShuffled(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<Behaviour*> objs;
    for (int i = 0; i < n; ++i) objs.push_back(new_mover(i));
    std::shuffle(objs.begin(), objs.end(), std::mt19937(42));
    for (auto _ : state) {
        for (Behaviour* b : objs) b->update();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_behaviour"] = ns_per(n);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    for (Behaviour* b : objs) delete b;
}
BENCHMARK(BM_Raw_VirtualLoop_MixedShuffled)->Arg(kCount);

// Baseline: the same loop over one class stored contiguously (predictable target, sequential memory).
void BM_Raw_VirtualLoop_ContiguousOneClass(benchmark::State& state) {
    const int n = int(state.range(0));
    std::unique_ptr<Mover<0>[]> store(new Mover<0>[size_t(n)]);
    std::vector<Behaviour*> objs;
    for (int i = 0; i < n; ++i) objs.push_back(&store[size_t(i)]);
    for (auto _ : state) {
        for (Behaviour* b : objs) b->update();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_behaviour"] = ns_per(n);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_Raw_VirtualLoop_ContiguousOneClass)->Arg(kCount);

// World::run_update() over `n` objects, each with one behaviour of class i % classes, created
// interleaved (so each class's objects are spread over the heap).
void world_update(benchmark::State& state, int classes) {
    const int n = int(state.range(0));
    auto eng = make_engine();
    World& w = eng->world();
    for (int i = 0; i < n; ++i) add_mover(w.create(object_name(i)), i % classes);
    w.run_starts();  // start() once; from then on every behaviour sits in the update list
    for (auto _ : state) {
        w.run_update();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_behaviour"] = ns_per(n);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_World_RunUpdate_Mixed8(benchmark::State& state) { world_update(state, 8); }
BENCHMARK(BM_World_RunUpdate_Mixed8)->Arg(kCount);

void BM_World_RunUpdate_OneClass(benchmark::State& state) { world_update(state, 1); }
BENCHMARK(BM_World_RunUpdate_OneClass)->Arg(kCount);

// A whole Engine::run_frame() with the same 10,000 mixed behaviours (and nothing else going):
// what the frame's other phases add around dispatch.
void BM_Engine_RunFrame_Mixed8(benchmark::State& state) {
    const int n = int(state.range(0));
    auto eng = make_engine();
    World& w = eng->world();
    for (int i = 0; i < n; ++i) add_mover(w.create(object_name(i)), i);
    eng->run_frame();
    for (auto _ : state) {
        eng->run_frame();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_behaviour"] = ns_per(n);
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_Engine_RunFrame_Mixed8)->Arg(kCount);

}  // namespace
}  // namespace lifesim::bench

BENCHMARK_MAIN();
