/*
 * Turns scene names into a running world in three steps: parse the JSON, build the objects outside
 * the world, then clear the world and commit them. Names are accepted only if a scan of the data
 * directory found a matching file. load() merely records a request and load_async() starts parsing
 * on a worker thread; end_of_frame() carries both further, while load_now() does everything before
 * it returns. Because building comes before clearing, a scene that fails to build leaves the
 * current one in place.
 */
#include "engine/scene_manager.h"

#include <algorithm>
#include <cstdio>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_check.h"
#include "engine/scene_loader.h"

namespace lifesim {

AsyncLoad::AsyncLoad() = default;
// A std::thread destroyed while joinable ends the program, so dropping the last handle waits for
// the parse to finish.
AsyncLoad::~AsyncLoad() {
    if (worker_.joinable()) worker_.join();
}

SceneManager::SceneManager(Engine& engine, std::filesystem::path data_dir)
    : engine_(engine), data_dir_(std::move(data_dir)), loader_(std::make_unique<SceneLoader>(data_dir_)) {
    scan();
}

// The worker uses loader_ through this, and a caller may hold the AsyncLoad longer than the
// manager lives, so the join can't be left to ~AsyncLoad.
SceneManager::~SceneManager() {
    if (async_ && async_->worker_.joinable()) async_->worker_.join();
}

// Looks at the top level of the directory only. Errors go into ec instead of being thrown, so a
// missing directory gives an empty list and every later load is refused.
void SceneManager::scan() {
    shipped_.clear();
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(data_dir_, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".json") shipped_.push_back(it->path().stem().string());
    // is_shipped() does a binary search, which needs this order.
    std::sort(shipped_.begin(), shipped_.end());
}

bool SceneManager::is_shipped(std::string_view name) const {
    return std::binary_search(shipped_.begin(), shipped_.end(), name, std::less<>());
}

bool SceneManager::read_scene_json(std::string_view name, JsonDocument& doc, std::string& error) const {
    // Only an exact file stem passes, so a name with a directory part never reaches the path built
    // below.
    if (!is_shipped(name)) {
        error = "no shipped scene named \"" + std::string(name) + "\"";
        return false;
    }
    const std::filesystem::path file = data_dir_ / (std::string(name) + ".json");
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    std::fclose(f);
    if (!doc.parse(text, error)) {
        error = file.string() + ": " + (error.empty() ? "not valid JSON" : error);
        return false;
    }
    return true;
}

namespace {
void refuse(std::string_view name) {
    log::error("Scene '" + std::string(name) +
               "' couldn't be loaded because it is not one of the game's scenes");
}

void log_errors(const std::string& name, const std::vector<LoadError>& errors) {
    log::error("Scene '" + name + "' couldn't be loaded: " + std::to_string(errors.size()) + " error(s)");
    for (auto& e : errors) log::error(e.text());
}
}  // namespace

// True means the request was accepted, not that the scene loaded. The switch waits for
// end_of_frame(), so the calling code's objects aren't cleared away beneath it. The last request
// in a frame wins.
bool SceneManager::load(std::string_view name) {
    if (!is_shipped(name)) {
        refuse(name);
        return false;
    }
    if (!requested_.empty() && requested_ != name)
        log::warning("Scene load of '" + requested_ + "' replaced by '" + std::string(name) + "' in the same frame");
    requested_ = std::string(name);
    return true;
}

// The handle returned is never null: a refused name yields one that is already done and failed,
// with no worker started.
std::shared_ptr<AsyncLoad> SceneManager::load_async(std::string_view name) {
    auto load = std::make_shared<AsyncLoad>();
    load->scene_ = std::string(name);
    if (!is_shipped(name)) {
        refuse(name);
        load->done_ = load->failed_ = true;
        return load;
    }
    if (async_ && !async_->done_) {
        log::warning("Background load of '" + async_->scene_ + "' replaced by '" + std::string(name) + "'");
        // Blocks until the old parse ends, since that worker still writes into the old AsyncLoad.
        // The old handle is then marked failed so that whoever polls it stops waiting.
        if (async_->worker_.joinable()) async_->worker_.join();
        async_->done_ = async_->failed_ = true;
    }
    // The worker gets a raw pointer on purpose. With a shared_ptr it could drop the last reference
    // itself, and ~AsyncLoad would then try to join its own thread. The name is copied because the
    // view may not outlive this call.
    AsyncLoad* raw = load.get();
    std::string n(name);
    // Parsing happens on the worker; everything that touches the world stays on this thread.
    load->worker_ = std::thread([this, raw, n] {
        raw->parsed_ = loader_->parse_scene(n);
        raw->parse_finished_ = true;
    });
    async_ = load;
    return load;
}

bool SceneManager::load_now(std::string_view name) {
    if (!is_shipped(name)) {
        refuse(name);
        return false;
    }
    auto parsed = loader_->parse_scene(std::string(name));
    return switch_to(std::string(name), parsed.get());
}

// parsed must not be null. The return value tells whether the world was switched.
bool SceneManager::switch_to(const std::string& name, ParsedScene* parsed) {
    BuiltScene built;
    std::vector<LoadError> errors;
    if (!loader_->build_scene(*parsed, built, errors)) {
        log_errors(name, errors);
        return false;
    }
    switch_to_built(name, built);
    return true;
}

// Listeners run last, when active_ and the world already describe the new scene.
void SceneManager::switch_to_built(const std::string& name, BuiltScene& built) {
    World& w = engine_.world();
    w.clear_scene();
    active_ = name;
    built.commit(w);
    log::info("Loaded scene '" + name + "'");
    // By index: a listener may add another listener.
    for (size_t i = 0; i < loaded_.size(); ++i) {
        // Called through a copy, because a listener that adds another can make the vector
        // reallocate and destroy the function being run. The size is read again each round, so the
        // newcomer is called for this scene too.
        auto fn = loaded_[i];
        fn(name);
    }
}

// Every root goes under parent, but only the first takes the given pose and is returned.
// Activation comes last, after all roots are adopted, references are bound and the pose is final.
// Returns null if the template can't be built.
GameObject* SceneManager::instantiate_template(std::string_view name, Vec3 position, Quat rotation,
                                               GameObject* parent) {
    BuiltScene built;
    std::vector<LoadError> errors;
    if (!loader_->build_template(name, built, errors)) {
        log::error("Template '" + std::string(name) + "' couldn't be instantiated");
        for (auto& e : errors) log::error(e.text());
        return nullptr;
    }
    // Taken before ownership moves to the world, as the unique_ptr is emptied by the adoption
    // below.
    GameObject* root = built.roots.front().get();
    root->set_local_position(position);
    root->set_local_rotation(rotation);
    World& w = engine_.world();
    std::vector<GameObject*> adopted;
    for (auto& r : built.roots) adopted.push_back(&w.adopt(std::move(r), parent, false));
    built.roots.clear();
    for (const PendingBind& b : built.binds) b.set(b.ref, b.target->handle());
    if (parent) {
        // The pose given is a world pose.
        root->set_position(position);
        root->set_rotation(rotation);
    }
    for (GameObject* r : adopted) w.activate(*r);
    return root;
}

// Builds each scene without committing it, so the world is untouched. Wiring is checked only for
// scenes that built, and wiring problems don't affect the result.
bool SceneManager::check_all(std::vector<LoadError>& errors, std::vector<WiringProblem>* wiring) {
    // The caller's list may already hold errors; arriving with 2 and leaving with 2 still counts
    // as success.
    size_t before = errors.size();
    for (auto& name : shipped_) {
        auto parsed = loader_->parse_scene(name);
        BuiltScene built;
        if (loader_->build_scene(*parsed, built, errors) && wiring)
            WiringCheck(built, parsed->file, *wiring).run();
    }
    // Shipped templates used by a folder without its own are checked with the shipped scenes, whose
    // palette they need.
    if (loader_->own_templates())
        for (auto& t : loader_->template_names()) loader_->check_template(t, errors);
    return errors.size() == before;
}

// A background load takes three calls: join the parse (0.5), build (0.9), switch (1.0). Asked for
// during frame 10, it switches at the end of frame 12, however long parsing took. After either of
// the first two stages a plain load() request is still served in the same call.
void SceneManager::end_of_frame() {
    if (async_ && !async_->done_) {
        AsyncLoad& a = *async_;
        // One stage per frame, so that the progress seen by game code depends on frames only.
        if (a.stage_ == 0) {
            if (a.worker_.joinable()) a.worker_.join();
            a.progress_ = 0.5f;
            a.stage_ = 1;
        } else if (a.stage_ == 1) {
            a.built_ = std::make_unique<BuiltScene>();
            std::vector<LoadError> errors;
            bool ok = loader_->build_scene(*a.parsed_, *a.built_, errors);
            a.parsed_.reset();
            if (!ok) {
                log_errors(a.scene_, errors);
                a.failed_ = a.done_ = true;
                a.progress_ = 1.0f;
                return;
            }
            a.progress_ = 0.9f;
            a.stage_ = 2;
        } else {
            switch_to_built(a.scene_, *a.built_);
            a.built_.reset();
            a.progress_ = 1.0f;
            a.done_ = true;
            // A plain request still pending is dropped, so it can't replace the scene that has
            // just been switched in.
            requested_.clear();
            return;
        }
    }
    if (requested_.empty()) return;
    // Emptied before loading, so a listener that calls load() during the switch records a fresh
    // request for the next frame.
    std::string name = std::move(requested_);
    requested_.clear();
    load_now(name);
}

}  // namespace lifesim
