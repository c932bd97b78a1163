// The engine: owns the world, time, input, preferences, random source and scene manager, and runs
// the frame loop. Game code reaches the running engine through lifesim::engine().
//
// Frame order (run_frame):
//   1. input            the platform feeds events (window) or the scenario has set them (headless)
//   2. physics steps    while a fixed step of scaled time is due (at most max_catch_up_steps):
//                       starts, every-physics-step calls, simulate, contact events
//   3. frame calls      starts, then update() of every live behaviour (delta 0 at time scale 0)
//   4. delayed calls    due invoke/invoke_repeating calls and delayed destructions
//   5. sequences        sequences whose waits are over
//   6. late calls       starts, then late_update()
//   7. render           the platform draws (nothing headless)
//   8. destruction      objects destroyed during the frame are swept
//   9. scene switch     a requested scene load replaces the current scene
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/scene_manager.h"
#include "engine/time.h"
#include "engine/world.h"

namespace lifesim {

class PhysicsWorld;

enum class ScreenOrientation : uint8_t { LandscapeLeft, Portrait };

// What a front end provides. The headless build uses the default (does nothing).
class Platform {
public:
    virtual ~Platform() = default;
    virtual void poll_input(Input&) {}
    virtual void render(World&) {}
    // Seconds since the previous frame; headless platforms return the fixed delta.
    virtual float frame_delta(float fixed) { return fixed; }
};

// Physics hook (filled by the physics layer): one simulation step of `dt` scaled seconds, then the
// buffered contact events are delivered.
class PhysicsHook {
public:
    virtual ~PhysicsHook() = default;
    virtual void step(World& world, float dt) = 0;
};

struct EngineConfig {
    float frame_delta = 1.0f / 60.0f;  // headless frame length (--fps)
    uint64_t seed = 1;
    std::string prefs_file;  // empty: Prefs::default_path(); "memory": no file
    std::string data_dir;    // folder holding scenes/; empty: the build's default
    // Folder of cached navigation meshes; empty: $LIFESIM_NAV_CACHE, else the user's cache folder;
    // "off": every mesh is built afresh.
    std::string nav_cache_dir = {};
    // Developer run: the game's developer shortcuts (the digit keys that end a level) work. On by
    // default for tests and tools; the executable turns it off for normal play (see --dev).
    bool developer = true;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine running on this thread (the last one constructed and not destroyed).
    static Engine* current();
    // The scenes folder used when EngineConfig::data_dir is empty (the build's).
    static std::filesystem::path default_data_dir();

    World& world() { return *world_; }
    Time& time() { return time_; }
    Input& input() { return input_; }
    Prefs& prefs() { return prefs_; }
    Random& random() { return random_; }
    SceneManager& scenes() { return *scenes_; }
    // The simulation behind colliders and rigid bodies (physics.h). Stepped through the physics
    // hook, which it is unless set_physics() replaced it.
    PhysicsWorld& physics() { return *physics_world_; }
    const EngineConfig& config() const { return config_; }
    bool developer_run() const { return config_.developer; }

    void set_platform(Platform* p) { platform_ = p; }
    void set_physics(PhysicsHook* p) { physics_ = p; }

    // One frame in the documented order.
    void run_frame();
    // Quit: the frame loop ends after the current frame.
    void quit() { quit_requested_ = true; }
    bool quit_requested() const { return quit_requested_; }

    ScreenOrientation orientation() const { return orientation_; }
    void set_orientation(ScreenOrientation o) { orientation_ = o; }

    // Hooks run at fixed places of the frame (tests observe the order through them).
    std::function<void(const char* phase)> phase_observer;

    // Application pause notices: a front end reports when the application goes to the background
    // (window minimised or out of focus: `paused` true) and comes back (false). Listeners run in the
    // order added; headless runs never raise a notice.
    using AppPauseListener = std::function<void(bool paused)>;
    void add_app_pause_listener(AppPauseListener l) { app_pause_listeners_.push_back(std::move(l)); }
    void notify_app_paused(bool paused) {
        for (size_t i = 0; i < app_pause_listeners_.size(); ++i) app_pause_listeners_[i](paused);
    }

private:
    EngineConfig config_;
    Time time_;
    Input input_;
    Prefs prefs_;
    Random random_;
    // Declared before the world: objects leave the simulation while the world is cleared.
    std::unique_ptr<PhysicsWorld> physics_world_;
    std::unique_ptr<World> world_;
    std::unique_ptr<SceneManager> scenes_;
    Platform default_platform_;
    Platform* platform_ = &default_platform_;
    PhysicsHook* physics_ = nullptr;
    ScreenOrientation orientation_ = ScreenOrientation::LandscapeLeft;
    bool quit_requested_ = false;
    std::vector<AppPauseListener> app_pause_listeners_;
    Engine* previous_ = nullptr;
};

// The running engine; asserts when none exists.
Engine& engine();
inline World& world() { return engine().world(); }
inline Time& game_time() { return engine().time(); }
inline Input& input() { return engine().input(); }
inline Prefs& prefs() { return engine().prefs(); }

}  // namespace lifesim
