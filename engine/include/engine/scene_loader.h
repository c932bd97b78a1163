// Reads scene and template files (JSON) into trees of objects through the class registry.
//
// Every key is read with its default and every error is collected before the file is refused:
// `file:/json/pointer (Class.field): expected …, got …`. Nothing reaches the world until the whole
// file has been read without errors. The format is described in docs/scene-format.md.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game_object.h"
#include "engine/json_view.h"
#include "engine/registry.h"

namespace lifesim {

class World;

// A scene file parsed into a document (safe to make on a worker thread).
class ParsedScene {
public:
    std::string name;
    std::string file;  // label used in error messages, e.g. "scenes/Menu.json"
    std::string text;
    JsonDocument doc;
    std::string parse_error;  // non-empty when the text is not JSON
};

// References found while building, bound once the objects have handles.
struct PendingBind {
    void* ref;
    void (*set)(void*, Handle);
    Object* target;
};

// A built tree that is not yet in the world.
struct BuiltScene {
    std::vector<std::unique_ptr<GameObject>> roots;
    std::vector<PendingBind> binds;
    // Registers the roots in `world` (under `parent`, or as scene roots), binds the references, then
    // runs the created/enabled steps. Returns the adopted roots.
    std::vector<GameObject*> commit(World& world, GameObject* parent = nullptr);
};

class SceneLoader {
public:
    explicit SceneLoader(std::filesystem::path data_dir);
    ~SceneLoader();

    // Reads "<data>/<name>.json"; thread-safe.
    std::unique_ptr<ParsedScene> parse_scene(const std::string& name) const;
    static std::unique_ptr<ParsedScene> parse_text(std::string label, std::string text);

    // Builds every object of a parsed scene. False with `errors` filled when anything is wrong.
    bool build_scene(const ParsedScene& scene, BuiltScene& out, std::vector<LoadError>& errors);
    // Builds one instance of template `name`. Its root is named as the template file says, or after
    // the template when the file gives no name.
    bool build_template(std::string_view name, BuiltScene& out, std::vector<LoadError>& errors);

    bool template_exists(std::string_view name);
    // False when the data folder has no templates of its own and the shipped ones are used.
    bool own_templates() const { return own_templates_; }
    // Names of the template files "<data>/templates/<name>.json", sorted. A data folder without a
    // templates folder uses the game's shipped templates. Messages name files by the folder read:
    // "scenes/Menu.json", "mylevels/Garden.json", "scenes/templates/Lamp.json".
    std::vector<std::string> template_names() const;
    // Validates one template file (builds it and throws the result away).
    bool check_template(std::string_view name, std::vector<LoadError>& errors);

    // Reference binding for values set at run time (scenarios, the inspector): paths resolve from
    // the current scene's roots.
    static void bind_now(World& world, Behaviour& b, const FieldInfo& field, const JsonView& value,
                         std::vector<LoadError>& errors, const std::string& label);

    // Deepest object nesting accepted (children and template instances together).
    static constexpr int kMaxDepth = 64;
    // Most objects, and most template instances, one build (a scene, or one template instance made
    // at run time) may make, template copies included; far above the largest shipped scene, low
    // enough that templates copying each other cannot exhaust memory.
    static constexpr size_t kMaxObjects = 100'000;
    static constexpr size_t kMaxTemplateInstances = 10'000;

private:
    struct Template;
    Template* get_template(std::string_view name, std::vector<LoadError>& errors);

    std::filesystem::path data_dir_;
    std::string label_;                    // the scenes folder's name, as messages write file names
    std::filesystem::path templates_dir_;  // <data>/templates, else the game's shipped templates
    std::string templates_label_;
    bool own_templates_ = true;
    std::map<std::string, std::unique_ptr<Template>, std::less<>> templates_;
    friend class SceneBuild;
};

}  // namespace lifesim
