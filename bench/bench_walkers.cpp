// A level frame with walking characters: 50 figures patrolling their own four waypoints round a
// 60 x 60 m floor with 16 obstacles, each with an animator (idle and walk states posing three body
// parts) and the walking animation driven from its agent; the teacher among them watches the player.
//   BM_Walkers50_Frame   one engine frame (behaviours, agents, animators); allocs_per_frame counts the
//                        heap allocations in the frame: only waypoint changes allocate (one sequence
//                        each, a few per second across the 50)
#include <atomic>
#include <cstdlib>
#include <vector>

#include "engine/animator.h"
#include "engine/navigation.h"
#include "engine/walk_animation.h"

#include "activities/npc_activities.h"
#include "bench_common.h"
#include "malloc_counter.h"
#include "core/game_classes.h"

namespace lifesim::bench {
namespace {

constexpr int kWalkers = 50;

AnimatorController walker_controller() {
    AnimatorController c;
    c.parameters = {{"x", AnimatorParameterType::Float},
                    {"y", AnimatorParameterType::Float},
                    {"Walking", AnimatorParameterType::Bool},
                    {"talk", AnimatorParameterType::Trigger}};
    AnimatorLayer base{"Base", "Idle", 1, {}, {}};
    base.states.push_back({"Idle", 2, true, 1, {}});
    base.states.push_back(
        {"Walk", 0.7f, true, 1, {{"Legs", {}, {}, 22}, {"Body", {}, {}, 4}, {"Head", {0, 0.03f, 0}, {}, 3}}});
    base.transitions.push_back(
        {"Idle", "Walk", {{"Walking", AnimatorConditionMode::If, 0}}, false, 1, 0.15f, false});
    base.transitions.push_back(
        {"Walk", "Idle", {{"Walking", AnimatorConditionMode::IfNot, 0}}, false, 1, 0.15f, false});
    c.layers.push_back(base);
    return c;
}

GameObject& figure(World& w, int i, Vec3 at) {
    GameObject& o = w.create(object_name(i));
    o.set_active(false);
    o.set_position(at);
    for (const char* part : {"Body", "Legs", "Head"}) w.create(part, &o);
    o.add_component<NavMeshAgent>().speed = 1.5f;
    o.add_component<Animator>().controller = walker_controller();
    o.add_component<AgentWalkAnimation>();
    return o;
}

void BM_Walkers50_Frame(benchmark::State& state) {
    auto eng = make_engine();
    register_game_classes();
    init_navigation(*eng);
    World& w = eng->world();
    w.create("Floor").add_component<NavMeshSurface>().size = {60, 0, 60};
    for (int i = 0; i < 16; ++i) {
        GameObject& desk = w.create("Desk");
        desk.set_position({-22.5f + 15.0f * float(i % 4), 0.5f, -22.5f + 15.0f * float(i / 4)});
        desk.add_component<NavMeshObstacle>().size = {3, 1, 2};
    }
    GameObject& player = w.create("Player");
    player.set_position({0, 0, 29});
    std::vector<GameObject*> objects;
    for (int i = 0; i < kWalkers; ++i) {
        const float x = -27.0f + 54.0f * float(i % 10) / 9.0f, z = -27.0f + 54.0f * float(i / 10) / 4.0f;
        GameObject& o = figure(w, i, {x, 0, z});
        objects.push_back(&o);
        std::vector<Ref<GameObject>> points;
        for (int k = 0; k < 4; ++k) {
            GameObject& p = w.create("Waypoint");
            p.set_position(
                {x + ((k & 1) ? 6.0f : -6.0f) * (x > 0 ? -1.0f : 1.0f), 0, z + ((k & 2) ? 5.0f : 0.0f)});
            points.emplace_back(&p);
        }
        if (i == 0) {
            auto& teacher = o.add_component<teachercaught>();
            teacher.points = points;
            teacher.MoveToStart = true;
            teacher.mplayer = &player;
            for (Ref<GameObject>* r : {&teacher.fAILSOUND, &teacher.Sound1, &teacher.sound2})
                *r = &w.create("Sound");
        } else {
            auto& patrol = o.add_component<NM_Patrol>();
            patrol.points = points;
            patrol.MoveToStart = true;
        }
    }
    for (GameObject* o : objects) o->set_active(true);
    navigation::rebuild();
    for (int i = 0; i < 1200; ++i) eng->run_frame();  // everyone is on a round

    const uint64_t before = g_allocations.load();
    for (auto _ : state) eng->run_frame();
    state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(state.iterations());
    state.counters["ns_per_walker"] = ns_per(kWalkers);
}
BENCHMARK(BM_Walkers50_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lifesim::bench

BENCHMARK_MAIN();
