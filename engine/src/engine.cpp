/*
 * Builds the runtime and advances it one frame at a time. The constructor makes this engine the
 * current one, then creates physics, world, scenes and navigation. run_frame polls input and moves
 * the clock, then passes control through the phases in a fixed order, ending with destruction and
 * the scene switch. Each engine remembers the one it replaced, so nested engines have to be
 * destroyed in reverse order of creation.
 */
#include "engine/engine.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/log.h"
#include "engine/navigation.h"
#include "engine/physics.h"

#ifndef LIFESIM_DEFAULT_DATA_DIR
#define LIFESIM_DEFAULT_DATA_DIR "scenes"
#endif

namespace lifesim {

namespace {
Engine* g_current = nullptr;

Prefs open_prefs(const std::string& file) {
    // The word "memory" selects prefs that open no file; an empty name selects the default path.
    if (file == "memory") return Prefs();
    return Prefs::open(file.empty() ? Prefs::default_path() : std::filesystem::path(file));
}
}  // namespace

Engine::Engine(EngineConfig config)
    : config_(std::move(config)), prefs_(open_prefs(config_.prefs_file)), random_(config_.seed) {
    // Set before the parts below are built, so code they run can already reach this engine through
    // engine().
    previous_ = g_current;
    g_current = this;
    physics_world_ = std::make_unique<PhysicsWorld>();
    physics_ = physics_world_.get();
    world_ = std::make_unique<World>();
    std::filesystem::path data =
        config_.data_dir.empty() ? default_data_dir() : std::filesystem::path(config_.data_dir);
    scenes_ = std::make_unique<SceneManager>(*this, data);
    init_navigation(*this);
}

std::filesystem::path Engine::default_data_dir() { return LIFESIM_DEFAULT_DATA_DIR; }

Engine::~Engine() {
    // The world is cleared while this engine is still current, so teardown code may call engine().
    // The physics world is a member released after this body, so it outlives the objects.
    scenes_.reset();
    world_->clear_all();
    world_.reset();
    g_current = previous_;
}

Engine* Engine::current() { return g_current; }

Engine& engine() {
    if (!g_current) {
        std::fputs("lifesim: engine() used while no engine exists\n", stderr);
        std::abort();
    }
    return *g_current;
}

void Engine::run_frame() {
    auto phase = [this](const char* name) {
        if (phase_observer) phase_observer(name);
    };
    log::set_frame(time_.frame);

    // 1. input
    phase("input");
    platform_->poll_input(input_);

    float dt = platform_->frame_delta(config_.frame_delta);
    time_.unscaled_delta = dt;
    // A time_scale of 0 stops scaled time and adds nothing for fixed steps, while unscaled time
    // goes on.
    time_.delta = dt * time_.time_scale;
    time_.unscaled_time += double(dt);
    time_.time += double(time_.delta);
    world_->sequences().set_now(time_.time);

    // 2. physics steps on scaled time
    world_->run_starts();
    time_.fixed_accumulator += double(time_.delta);
    int steps = 0;
    const double step = double(time_.fixed_delta);
    while (time_.fixed_accumulator + 1e-9 >= step && steps < time_.max_catch_up_steps) {
        phase("fixed");
        time_.in_fixed_step = true;
        // Repeated before each step so that objects created by the previous one are started before
        // their first update.
        world_->run_starts();
        world_->run_fixed_update();
        if (physics_) physics_->step(*world_, time_.fixed_delta);
        time_.in_fixed_step = false;
        time_.fixed_accumulator -= step;
        ++steps;
    }
    // Drops whole steps left over at the cap, so a slow frame is not chased later. With a delta of
    // 0.25, a step of 0.02 and a cap of 5, 0.15 remains and about 0.01 is kept.
    if (time_.fixed_accumulator >= step) time_.fixed_accumulator = std::fmod(time_.fixed_accumulator, step);

    // 3. frame calls
    phase("update");
    world_->run_starts();
    world_->run_update();

    // 4. delayed calls and delayed destructions
    phase("delayed");
    world_->delayed_calls().run_due(time_.time);
    world_->run_due_destroys(time_.time);

    // 5. sequences
    phase("sequences");
    world_->sequences().resume_due(time_.time);

    // 6. late calls
    phase("late");
    world_->run_starts();
    world_->run_late_update();

    // 7. render
    phase("render");
    platform_->render(*world_);

    // 8. destruction
    phase("destroy");
    world_->sweep_destroyed();

    // 9. scene switch
    phase("scene");
    scenes_->end_of_frame();

    input_.end_frame();
    ++time_.frame;
}

}  // namespace lifesim
