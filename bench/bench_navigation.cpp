// Navigation in a town-sized scene: a 200 x 200 m ground with 100 buildings on a street grid.
//   BM_NavMeshBuild_Town   one navigation mesh build on 1 thread and on one per core (wall time)
//   BM_Crowd50_Frame       one engine frame with 50 agents walking to random street points, each
//                          given a new one on arrival; allocs_per_frame counts every heap allocation
//                          in the frame, which must stay 0
#include <atomic>
#include <cstdlib>
#include <vector>

#include "bench_common.h"
#include "malloc_counter.h"
#include "engine/navigation.h"

namespace lifesim::bench {
namespace {

constexpr int kBlocks = 10;          // buildings per side
constexpr float kPitch = 20.0f;      // block spacing, m
constexpr float kBuilding = 12.0f;   // building footprint side, m (streets are 8 m wide)
constexpr int kAgents = 50;

float block_centre(int i) { return -90.0f + kPitch * float(i); }

// A small deterministic generator for street points.
struct Lcg {
    uint32_t s = 12345;
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
    float unit() { return float(next() >> 8) / float(1u << 24); }
    // A point in the middle of a street, anywhere along it.
    Vec3 street_point() {
        float along = -95.0f + 190.0f * unit();
        float across = block_centre(int(next() % (kBlocks - 1))) + kPitch / 2;
        return (next() & 1) ? Vec3{across, 0, along} : Vec3{along, 0, across};
    }
};

void build_town(World& w) {
    w.create("Ground").add_component<NavMeshSurface>().size = {200, 0, 200};
    for (int i = 0; i < kBlocks; ++i)
        for (int j = 0; j < kBlocks; ++j) {
            GameObject& b = w.create("Building");
            b.set_position({block_centre(i), 4, block_centre(j)});
            b.add_component<NavMeshObstacle>().size = {kBuilding, 8, kBuilding};
        }
}

std::unique_ptr<Engine> town_engine() {
    auto eng = make_engine();
    register_navigation_classes();
    init_navigation(*eng);
    build_town(eng->world());
    return eng;
}

// Argument: build threads (0 = one per core, at most 8).
void BM_NavMeshBuild_Town(benchmark::State& state) {
    auto eng = town_engine();
    navigation::settings().build_threads = int32_t(state.range(0));
    double ms = 0;
    for (auto _ : state) {
        navigation::rebuild();
        ms += navigation::last_build().milliseconds;
    }
    const NavMeshBuildStats& s = navigation::last_build();
    state.counters["build_ms"] = ms / double(state.iterations());
    state.counters["polygons"] = s.polygons;
    state.counters["cells"] = double(s.grid_width) * s.grid_depth;
}
BENCHMARK(BM_NavMeshBuild_Town)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Crowd50_Frame(benchmark::State& state) {
    auto eng = town_engine();
    navigation::rebuild();
    Lcg rng;
    std::vector<NavMeshAgent*> agents;
    agents.reserve(kAgents);
    for (int i = 0; i < kAgents; ++i) {
        GameObject& o = eng->world().create(object_name(i));
        o.set_position(rng.street_point());
        agents.push_back(&o.add_component<NavMeshAgent>());
        agents.back()->set_destination(rng.street_point());
    }
    auto frame = [&] {
        eng->run_frame();
        for (NavMeshAgent* a : agents)
            if (a->arrived()) a->set_destination(rng.street_point());
    };
    for (int i = 0; i < 600; ++i) frame();  // every agent has a path; the crowd is at its size

    uint64_t before = g_allocations.load();
    uint64_t arrivals = 0;
    for (auto _ : state) {
        frame();
        for (NavMeshAgent* a : agents) arrivals += a->arrived() ? 1 : 0;
    }
    state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(state.iterations());
    benchmark::DoNotOptimize(arrivals);
}
BENCHMARK(BM_Crowd50_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lifesim::bench

BENCHMARK_MAIN();
