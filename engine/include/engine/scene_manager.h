// Scenes: loaded by name from the data folder, replacing the current scene at the end of the frame.
//
// A scene name is only ever looked up among the shipped scenes (the files "<data>/<name>.json"
// found when the engine starts); any other name is refused with a logged error and the game stays
// where it is, so a name never becomes a file path.
//
// Two requests in one frame: the last one wins (the earlier one is dropped with a warning).
// Loading runs every destroyed step of the old scene, keeps persistent objects, builds the new scene
// and runs its created/enabled steps. A scene file with errors is refused whole: the errors are
// logged and the current scene stays.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/json_view.h"
#include "engine/registry.h"

namespace lifesim {

struct WiringProblem;

class Engine;
class SceneLoader;
class ParsedScene;
struct BuiltScene;

// Progress of a background load, 0..1. Done means the new scene is active (or the load failed).
class AsyncLoad {
public:
    AsyncLoad();
    ~AsyncLoad();
    float progress() const { return progress_; }
    bool is_done() const { return done_; }
    bool failed() const { return failed_; }
    const std::string& scene() const { return scene_; }

private:
    friend class SceneManager;
    std::string scene_;
    float progress_ = 0;
    bool done_ = false;
    bool failed_ = false;
    int stage_ = 0;  // 0 parsing on the worker, 1 build, 2 activate
    std::thread worker_;
    std::unique_ptr<ParsedScene> parsed_;
    std::unique_ptr<BuiltScene> built_;
    std::atomic<bool> parse_finished_{false};
};

class SceneManager {
public:
    SceneManager(Engine& engine, std::filesystem::path data_dir);
    ~SceneManager();

    const std::filesystem::path& data_dir() const { return data_dir_; }
    // Names of the shipped scenes, sorted.
    const std::vector<std::string>& shipped() const { return shipped_; }
    bool is_shipped(std::string_view name) const;
    // Reads and parses the file of the shipped scene `name` without building it (for front-end
    // screens that look at another scene's data). False with `error` set when the name is not a
    // shipped scene, the file cannot be read or it is not JSON.
    bool read_scene_json(std::string_view name, JsonDocument& doc, std::string& error) const;

    // Requests `name` to replace the current scene at the end of this frame. Refused (false, logged)
    // when `name` is not a shipped scene.
    bool load(std::string_view name);
    // Starts loading `name` in the background: the file is parsed on a worker thread while the
    // current scene runs; the next frames build it and switch to it. Progress moves 0 -> 0.5 (parsed)
    // -> 0.9 (built) -> 1 (active), one step per frame at the end of the frame. A refused name returns
    // a load that is already done and failed.
    std::shared_ptr<AsyncLoad> load_async(std::string_view name);

    // Builds and activates `name` at once (start-up and tests). False, with the errors logged, when
    // the scene is refused.
    bool load_now(std::string_view name);

    const std::string& active_scene() const { return active_; }
    // Instantiates a template (prefab) by name under `parent`; nullptr (logged) if it fails.
    GameObject* instantiate_template(std::string_view name, Vec3 position, Quat rotation, GameObject* parent = nullptr);

    // Validates every shipped scene and template; appends every error found. With `wiring`, every
    // scene that builds is also checked for its level wiring (scene_check.h) and the problems appended.
    bool check_all(std::vector<LoadError>& errors, std::vector<WiringProblem>* wiring = nullptr);

    SceneLoader& loader() { return *loader_; }

    // Called after every scene switch, once the new scene's objects exist and their created/enabled
    // steps ran (engine subsystems such as navigation build their data here).
    void add_loaded_listener(std::function<void(const std::string& scene)> fn) { loaded_.push_back(std::move(fn)); }

    // Called by the engine at the end of every frame.
    void end_of_frame();

private:
    bool switch_to(const std::string& name, ParsedScene* parsed);
    void switch_to_built(const std::string& name, BuiltScene& built);
    void scan();

    Engine& engine_;
    std::filesystem::path data_dir_;
    std::vector<std::string> shipped_;
    std::unique_ptr<SceneLoader> loader_;
    std::string active_;
    std::string requested_;
    std::shared_ptr<AsyncLoad> async_;
    std::vector<std::function<void(const std::string&)>> loaded_;
};

}  // namespace lifesim
