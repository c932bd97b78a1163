// One headless frame of a driving level in play: level 9 of "Scene-Mobile 1" after the start press,
// the getaway car and the rival driving their routes, the player's car at full throttle and 50 traffic
// cars on the town's loops (the scene's own cars with traffic on and high, plus copies of them along
// the south road).
//
// The figure is the time of one Engine::run_frame() (input, physics steps with the cars' ray sensors
// and the contact events, behaviours, sequences); allocs_per_frame counts operator new calls in the
// timed frames and should stay 0 in steady state.
//
// BM_DrivingLevelFrame_Chase_ExtraCars/N is the same frame with N more copies of the traffic car
// driving loops beside the town (rings of 20 cars on 10 x 200 m rectangles, 16 m apart, east of the
// town), so that they do not jam the town's two loops: the level's frame with a heavy traffic load.
// moving is the share of the added cars driving when the timing starts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "alloc_counter.h"
#include "bench_common.h"
#include "core/game_classes.h"
#include "engine/engine.h"
#include "engine/engine_classes.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "engine/traffic.h"
#include "engine/ui_widgets.h"
#include "engine/world.h"

namespace lifesim::bench {
namespace {

constexpr size_t kTrafficCars = 50;

void collect_traffic(GameObject& o, std::vector<GameObject*>& out) {
    if (o.active_in_hierarchy() && o.get_component<TrafficCar>()) out.push_back(&o);
    for (GameObject* c : o.children()) collect_traffic(*c, out);
}

// Rings of added cars east of the town (the town's roads end at x = 153).
constexpr int kCarsPerRing = 20;
constexpr float kRingWidth = 10, kRingLength = 200, kRingSpacing = 16, kRingsX = 200;

void add_ring_cars(World& w, GameObject& model, int n, std::vector<TrafficCar*>& out) {
    const int rings = (n + kCarsPerRing - 1) / kCarsPerRing;
    GameObject& group = w.create("ExtraTraffic");
    for (int r = 0; r < rings; ++r) {
        const float x0 = kRingsX + float(r) * kRingSpacing, x1 = x0 + kRingWidth, z = kRingLength / 2;
        GameObject& route = w.create("Route", &group);
        const Vec3 corners[4] = {{x0, 0, -z}, {x0, 0, z}, {x1, 0, z}, {x1, 0, -z}};
        for (Vec3 c : corners) w.create("W", &route).set_position(c);
        for (int k = 0; k < kCarsPerRing && int(out.size()) < n; ++k) {
            const Vec3 at = ring_point(x0, kRingWidth, kRingLength, k, kCarsPerRing);
            GameObject& car = w.instantiate(model, at, Quat{}, &group);
            TrafficCar* tc = car.get_component<TrafficCar>().try_get();
            tc->waypoints = &route;
            out.push_back(tc);
        }
    }
}

void run_chase(benchmark::State& state, int extra_cars) {
    log::configure({.to_stderr = false, .file = {}, .min_level = log::Level::warning, .capture = false});
    register_engine_classes();
    register_game_classes();
    EngineConfig cfg;
    cfg.prefs_file = "memory";
    Engine engine(cfg);
    engine.prefs().set_int("key", 9);
    engine.prefs().set_int("openlevel", 9);
    engine.prefs().set_int("traffic", 1);
    engine.prefs().set_int("lh", 1);
    if (!engine.scenes().load_now("Scene-Mobile 1")) {
        state.SkipWithError("the level scene does not load");
        return;
    }
    World& w = engine.world();
    auto step_until = [&](auto done, int limit) {
        for (int i = 0; i < limit && !done(); ++i) engine.run_frame();
        return done();
    };
    GameObject* start = w.find("LevelRig/Popups/StartButton").try_get();
    if (!start || !step_until([&] { return start->active_in_hierarchy(); }, 60 * 40)) {
        state.SkipWithError("no start button");
        return;
    }
    start->get_component<Button>()->click();
    for (int i = 0; i < 60 * 5; ++i) engine.run_frame();  // past the start countdown

    // The chase: the getaway car and the rival drive, the player's car pushes on.
    for (const char* path : {"Levels/Level 9/GetawayCar", "Levels/Level 9/Rival", "Levels/Level 9/ChaseHud"})
        if (GameObject* o = w.find(path).try_get()) o->set_active(true);
    engine.input().set_axis("Vertical", 1);

    std::vector<GameObject*> cars;
    for (GameObject* root : w.roots()) collect_traffic(*root, cars);
    const size_t scene_cars = cars.size();
    GameObject* model = nullptr;
    for (GameObject* c : cars)
        if (c->name() != "GetawayCar" && c->name() != "Rival") model = c;
    if (!model) {
        state.SkipWithError("no traffic car to copy");
        return;
    }
    for (size_t i = 0; cars.size() < kTrafficCars + 2; ++i) {  // + the getaway car and the rival
        const float x = -140.0f + 7.0f * float(i);
        cars.push_back(&w.instantiate(*model, {x, 0, -153}, Quat::euler({0, 90, 0}), model->parent()));
    }
    std::vector<TrafficCar*> extra;
    add_ring_cars(w, *model, extra_cars, extra);
    for (int i = 0; i < 120; ++i) engine.run_frame();  // the copies start and settle
    int moving = 0;
    for (TrafficCar* c : extra) moving += c->current_speed() > 0.5f;

    const uint64_t allocs0 = g_allocs.load();
    for (auto _ : state) engine.run_frame();
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(g_allocs.load() - allocs0) / double(state.iterations()));
    state.counters["traffic_cars"] = benchmark::Counter(double(cars.size() - 2));
    state.counters["scene_cars"] = benchmark::Counter(double(scene_cars));
    if (!extra.empty()) {
        state.counters["extra_cars"] = benchmark::Counter(double(extra.size()));
        state.counters["moving"] = benchmark::Counter(double(moving) / double(extra.size()));
    }
}

void BM_DrivingLevelFrame_Chase_Traffic50(benchmark::State& state) { run_chase(state, 0); }
void BM_DrivingLevelFrame_Chase_ExtraCars(benchmark::State& state) { run_chase(state, int(state.range(0))); }

BENCHMARK(BM_DrivingLevelFrame_Chase_Traffic50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrivingLevelFrame_Chase_ExtraCars)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lifesim::bench

BENCHMARK_MAIN();
