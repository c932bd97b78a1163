// One physics step of a small town: 500 colliders, 50 of them on moving bodies.
//
// The town: a ground slab, four walls round a 100 x 100 m square, 395 static buildings in a grid,
// 50 static trigger zones and 50 balls sliding about on the ground at 3-8 m/s, bouncing off walls and
// buildings and entering and leaving zones. Between steps each ball gets its own speed back (what
// walking or driving code does every step), so the town stays in the same busy state.
//
// The figure is the time per PhysicsWorld::step (the Time column, in microseconds), contact events
// and all; contact_pairs is the number of pairs in contact after the last step and mean_ball_speed
// (m/s) shows that the balls still move.
#include <cmath>
#include <random>
#include <vector>

#include "bench_common.h"
#include "engine/physics.h"

namespace lifesim::bench {
namespace {

constexpr int kBuildings = 395;
constexpr int kZones = 50;
constexpr int kBalls = 50;

struct Town {
    std::unique_ptr<Engine> engine;
    std::vector<Rigidbody*> balls;
    std::vector<float> speeds;

    void keep_speeds() {
        for (size_t i = 0; i < balls.size(); ++i) {
            Vec3 v = balls[i]->velocity();
            Vec3 h = Vec3{v.x, 0, v.z}.normalized() * speeds[i];
            balls[i]->set_velocity({h.x, v.y, h.z});
        }
    }
};

BoxCollider& add_box(World& w, const char* name, Vec3 pos, Vec3 size, bool trigger = false) {
    GameObject& o = w.create(name);
    o.set_position(pos);
    auto& c = o.add_component<BoxCollider>();
    c.size = size;
    c.isTrigger = trigger;
    c.friction = 0;
    c.bounciness = 1;
    return c;
}

Town build_town() {
    Town t;
    t.engine = make_engine();
    register_physics_classes();
    World& w = t.engine->world();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-45, 45), speed(3, 8), angle(0, 6.2831853f);
    add_box(w, "Ground", {0, -0.5f, 0}, {110, 1, 110});
    add_box(w, "WallN", {0, 1, 50}, {100, 2, 1});
    add_box(w, "WallS", {0, 1, -50}, {100, 2, 1});
    add_box(w, "WallE", {50, 1, 0}, {1, 2, 100});
    add_box(w, "WallW", {-50, 1, 0}, {1, 2, 100});
    for (int i = 0; i < kBuildings; ++i) {
        // A 20 x 20 grid with gaps for streets; a few cells stay empty.
        int gx = i % 20, gz = i / 20;
        add_box(w, "Building", {-47.5f + gx * 5.0f, 1.5f, -47.5f + gz * 5.0f}, {2, 3, 2});
    }
    for (int i = 0; i < kZones; ++i) add_box(w, "Zone", {coord(rng), 1, coord(rng)}, {3, 2, 3}, true);
    for (int i = 0; i < kBalls; ++i) {
        GameObject& o = w.create("Ball");
        o.set_position({coord(rng), 0.5f, coord(rng)});
        auto& s = o.add_component<SphereCollider>();
        s.radius = 0.4f;
        s.friction = 0;
        s.bounciness = 0.5f;
        auto& rb = o.add_component<Rigidbody>();
        rb.mass = 50;
        rb.angularDrag = 0;
        float a = angle(rng), v = speed(rng);
        rb.set_velocity({std::cos(a) * v, 0, std::sin(a) * v});
        t.balls.push_back(&rb);
        t.speeds.push_back(v);
    }
    return t;
}

void BM_Physics_Step_500Colliders_50Bodies(benchmark::State& state) {
    Town t = build_town();
    PhysicsWorld& physics = t.engine->physics();
    World& w = t.engine->world();
    for (int i = 0; i < 50; ++i) {  // join, settle, warm the caches
        physics.step(w, 0.02f);
        t.keep_speeds();
    }
    for (auto _ : state) {
        physics.step(w, 0.02f);
        t.keep_speeds();
        benchmark::ClobberMemory();
    }
    state.counters["colliders"] = double(physics.collider_count());
    state.counters["bodies"] = double(physics.body_count());
    state.counters["contact_pairs"] = double(physics.contact_pair_count());
    double speed = 0;
    for (Rigidbody* rb : t.balls) speed += rb->velocity().length();
    state.counters["mean_ball_speed"] = speed / double(t.balls.size());  // the town is still moving
}
BENCHMARK(BM_Physics_Step_500Colliders_50Bodies)->Unit(benchmark::kMicrosecond);

// 100 horizontal rays a metre above the ground across the same town (what traffic cars do each step).
void BM_Physics_Raycast_500Colliders(benchmark::State& state) {
    Town t = build_town();
    PhysicsWorld& physics = t.engine->physics();
    physics.step(t.engine->world(), 0.02f);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-45, 45), angle(0, 6.2831853f);
    std::vector<std::pair<Vec3, Vec3>> rays;
    for (int i = 0; i < 100; ++i) {
        float a = angle(rng);
        rays.push_back({{coord(rng), 1, coord(rng)}, {std::cos(a), 0, std::sin(a)}});
    }
    int hits = 0;
    for (auto _ : state) {
        for (auto& [o, d] : rays) {
            RaycastHit h;
            hits += physics.raycast(o, d, 10, h);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["ns_per_ray"] = ns_per(100);
}
BENCHMARK(BM_Physics_Raycast_500Colliders);

}  // namespace
}  // namespace lifesim::bench

BENCHMARK_MAIN();
