// How the physics cost grows with what is in the world.
//
//  - BM_Physics_Step_StaticTriggers/N: one PhysicsWorld::step of a ground and N static trigger zones
//    (1,000 and 10,000) with nothing moving. Nothing changes between steps, so ideally the two cost
//    about the same; ns_per_trigger shows what each zone costs per step. The _FullPasses variant runs
//    Bullet's per-step passes over every object, static ones included (PhysicsWorld::set_lean_passes).
//  - BM_Traffic_Frame/N: one headless Engine::run_frame with N traffic cars (200 and 800) driving
//    loops round rectangular blocks: kinematic bodies with a box collider and a TrafficCar each, whose
//    look-ahead ray runs every physics step. Linear growth means 800 cars cost 4x 200 cars;
//    ns_per_car shows the cost per car, and moving is the share of cars driving after the warm-up
//    (the traffic must not have jammed; taken at a fixed frame, so runs of different code compare).
#include <cmath>
#include <vector>

#include "engine/physics.h"
#include "engine/traffic.h"

#include "bench_common.h"

namespace lifesim::bench {
namespace {

BoxCollider& add_box(World& w, const char* name, Vec3 pos, Vec3 size, bool trigger = false) {
    GameObject& o = w.create(name);
    o.set_position(pos);
    auto& c = o.add_component<BoxCollider>();
    c.size = size;
    c.isTrigger = trigger;
    return c;
}

void static_triggers(benchmark::State& state, bool lean) {
    const int n = int(state.range(0));
    auto engine = make_engine();
    register_physics_classes();
    engine->physics().set_lean_passes(lean);
    World& w = engine->world();
    add_box(w, "Ground", {0, -0.5f, 0}, {1000, 1, 1000});
    const int side = int(std::ceil(std::sqrt(double(n))));
    for (int i = 0; i < n; ++i)
        add_box(w, "Zone",
                {-450.0f + 900.0f * float(i % side) / float(side), 1,
                 -450.0f + 900.0f * float(i / side) / float(side)},
                {3, 2, 3}, true);
    PhysicsWorld& physics = engine->physics();
    // Join and settle: after colliders join, Bullet's broadphase re-balances its tree of static
    // bounds a hundredth at a time for about 100 steps; the steady state comes after that.
    for (int i = 0; i < 150; ++i) physics.step(w, 0.02f);
    for (auto _ : state) {
        physics.step(w, 0.02f);
        benchmark::ClobberMemory();
    }
    state.counters["colliders"] = double(physics.collider_count());
    state.counters["ns_per_trigger"] = ns_per(n);
}
void BM_Physics_Step_StaticTriggers(benchmark::State& state) { static_triggers(state, true); }
void BM_Physics_Step_StaticTriggers_FullPasses(benchmark::State& state) { static_triggers(state, false); }
BENCHMARK(BM_Physics_Step_StaticTriggers)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Physics_Step_StaticTriggers_FullPasses)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// Rings of 20 cars, each ring a 10 x 200 m rectangle of four waypoints; rings stand 16 m apart.
constexpr int kCarsPerRing = 20;
constexpr float kRingWidth = 10, kRingLength = 200, kRingSpacing = 16;

void BM_Traffic_Frame(benchmark::State& state) {
    const int n = int(state.range(0));
    auto engine = make_engine();
    register_physics_classes();
    register_traffic_classes();
    World& w = engine->world();
    const int rings = (n + kCarsPerRing - 1) / kCarsPerRing;
    const float span = float(rings) * kRingSpacing;
    BoxCollider& ground = add_box(w, "Ground", {span / 2, -0.5f, 0}, {span + 40, 1, kRingLength + 40});
    ground.walkable = true;
    std::vector<TrafficCar*> cars;
    for (int r = 0; r < rings; ++r) {
        const float x0 = float(r) * kRingSpacing, x1 = x0 + kRingWidth, z = kRingLength / 2;
        GameObject& route = w.create("Route");
        const Vec3 corners[4] = {{x0, 0, -z}, {x0, 0, z}, {x1, 0, z}, {x1, 0, -z}};
        for (Vec3 c : corners) {
            GameObject& wp = w.create("W", &route);
            wp.set_position(c);
        }
        // Cars spread evenly along the ring's perimeter, heading for the corner ahead.
        for (int k = 0; k < kCarsPerRing && int(cars.size()) < n; ++k) {
            const Vec3 at = ring_point(x0, kRingWidth, kRingLength, k, kCarsPerRing);
            GameObject& car = w.create("Car");
            car.set_position(at);
            auto& rb = car.add_component<Rigidbody>();
            rb.mass = 1000;
            rb.isKinematic = true;
            auto& box = car.add_component<BoxCollider>();
            box.center = {0, 0.75f, 0};
            box.size = {1.8f, 1.4f, 4.2f};
            auto& tc = car.add_component<TrafficCar>();
            tc.waypoints = &route;
            cars.push_back(&tc);
        }
    }
    for (int i = 0; i < 120; ++i) engine->run_frame();  // start, get up to speed
    int moving = 0;
    for (TrafficCar* c : cars) moving += c->current_speed() > 0.5f;
    for (auto _ : state) {
        engine->run_frame();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_car"] = ns_per(n);
    state.counters["moving"] = double(moving) / double(n);
}
BENCHMARK(BM_Traffic_Frame)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lifesim::bench

BENCHMARK_MAIN();
