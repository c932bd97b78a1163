// Scene and template files -> object trees.
//
// Sections: [Files] [SceneBuild: objects] [SceneBuild: template instances] [SceneBuild: references]
// [SceneLoader] [Run-time binding]
//
// Reading never stops at the first problem: every error is collected with its file and JSON
// pointer, and a file with any error yields nothing. References are collected while reading and
// resolved once the whole tree exists, relative to the root of the file they are written in.
#include "engine/scene_loader.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "engine/world.h"

namespace lifesim {

// =============================================================================================
// [Files]
// =============================================================================================

namespace {
bool read_file(const std::filesystem::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

std::vector<std::string> json_names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
        names.push_back(it->path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string quoted_list(const std::vector<std::string>& names) {
    std::string s;
    for (auto& n : names) s += (s.empty() ? "\"" : ", \"") + n + "\"";
    return s;
}
}  // namespace

struct SceneLoader::Template {
    std::string name;
    std::string file;
    std::string text;
    JsonDocument doc;
    bool parsed = false;
    bool checked = false;
    bool valid = true;
};

// =============================================================================================
// [SceneBuild: objects]
// =============================================================================================

class SceneBuild final : public ReadContext {
public:
    SceneBuild(SceneLoader& loader, std::vector<LoadError>& errors, BuiltScene& out)
        : ReadContext(errors), loader_(loader), out_(out) {}

    void bind(void* ref, void (*set)(void*, Handle), std::string_view path, RefTarget target) override {
        pending_.push_back({ref, set, std::string(path), std::move(target), file_root_, file, pointer, context});
    }
    bool template_exists(std::string_view name) override { return loader_.template_exists(name); }

    // Reads the scene document: {"objects": [...]}.
    void read_scene(const JsonView& root) {
        if (!root.is_object()) return fail("an object with an \"objects\" array", root);
        std::vector<std::pair<std::string_view, JsonView>> ms;
        root.members(ms);
        for (auto& [k, v] : ms) {
            Scope s(*this, k);
            if (k == "objects") {
                if (!v.is_array()) {
                    fail("an array of objects", v);
                    continue;
                }
                std::vector<JsonView> items;
                v.elements(items);
                for (size_t i = 0; i < items.size(); ++i) {
                    Scope si(*this, i);
                    if (auto o = read_object(items[i], 0)) out_.roots.push_back(std::move(o));
                }
            } else if (k != "comment") {
                unknown_key(k, {"objects", "comment"});
            }
        }
    }

    std::unique_ptr<GameObject> read_object(const JsonView& j, int depth) {
        if (depth > SceneLoader::kMaxDepth) {
            fail_message("objects nested deeper than " + std::to_string(SceneLoader::kMaxDepth) + " levels");
            return nullptr;
        }
        if (!j.is_object()) {
            fail("an object", j);
            return nullptr;
        }
        if (j.find("template")) return read_instance(j, depth);
        auto obj = std::make_unique<GameObject>();
        std::vector<std::pair<std::string_view, JsonView>> ms;
        j.members(ms);
        for (auto& [k, v] : ms) {
            Scope s(*this, k);
            if (read_object_key(*obj, k, v)) continue;
            if (k == "components") read_components(*obj, v);
            else if (k == "children") read_children(*obj, v, depth);
            else unknown_key(k, {"name", "tag", "active", "persistent", "position", "rotation", "scale", "components",
                                 "children", "template", "comment"});
        }
        return obj;
    }

    // The keys an object, an instance and an override share. True when `k` was one of them.
    bool read_object_key(GameObject& obj, std::string_view k, const JsonView& v) {
        if (k == "name") {
            std::string n;
            Codec<std::string>::read(n, v, *this);
            if (n.find('/') != std::string::npos) fail_message("object names cannot contain '/'");
            obj.set_name(std::move(n));
        } else if (k == "tag") {
            std::string t;
            Codec<std::string>::read(t, v, *this);
            obj.set_tag(t);
        } else if (k == "active") {
            bool a = true;
            Codec<bool>::read(a, v, *this);
            obj.set_active(a);
        } else if (k == "persistent") {
            bool p = false;
            Codec<bool>::read(p, v, *this);
            obj.set_persistent(p);
        } else if (k == "position") {
            Vec3 p = obj.local_position();
            Codec<Vec3>::read(p, v, *this);
            obj.set_local_position(p);
        } else if (k == "rotation") {
            Quat q = obj.local_rotation();
            Codec<Quat>::read(q, v, *this);
            obj.set_local_rotation(q);
        } else if (k == "scale") {
            Vec3 sc = obj.local_scale();
            Codec<Vec3>::read(sc, v, *this);
            obj.set_local_scale(sc);
        } else if (k == "comment") {
        } else {
            return false;
        }
        return true;
    }

    void read_children(GameObject& obj, const JsonView& v, int depth) {
        if (!v.is_array()) return fail("an array of objects", v);
        std::vector<JsonView> items;
        v.elements(items);
        for (size_t i = 0; i < items.size(); ++i) {
            Scope s(*this, i);
            if (auto c = read_object(items[i], depth + 1)) {
                c->parent_ = &obj;
                obj.children_.push_back(c.release());
            }
        }
    }

    void read_components(GameObject& obj, const JsonView& v) {
        if (!v.is_array()) return fail("an array of components", v);
        std::vector<JsonView> items;
        v.elements(items);
        for (size_t i = 0; i < items.size(); ++i) {
            Scope s(*this, i);
            read_component(obj, items[i], nullptr);
        }
    }

    // A component entry {"type": ..., "enabled": ..., "fields": {...}}. With `patch` set, the fields
    // are applied to that existing behaviour instead of a new one.
    void read_component(GameObject& obj, const JsonView& j, Behaviour* patch) {
        if (!j.is_object()) return fail("a component object {\"type\": ..., \"fields\": {...}}", j);
        auto type = j.find("type");
        if (!type || !type->is_string()) {
            if (type) {
                Scope s(*this, "type");
                return fail("a class name", *type);
            }
            return fail_message("missing \"type\" (the class name)");
        }
        std::string_view cname = type->as_string();
        const ClassInfo* cls = Registry::get().find(cname);
        if (!cls) {
            Scope s(*this, "type");
            auto near = Registry::get().suggestions(cname);
            return fail_message("unknown class \"" + std::string(cname) + "\"" +
                                (near.empty() ? std::string() : "; did you mean " + quoted_list(near) + "?"));
        }
        Behaviour* b = patch;
        std::unique_ptr<Behaviour> fresh;
        if (!b) {
            if (!cls->create) {
                Scope s(*this, "type");
                return fail_message("class \"" + cls->name + "\" cannot be placed in a scene");
            }
            fresh = cls->create();
            fresh->class_ = cls;
            b = fresh.get();
            b->owner_ = &obj;
            for (auto& f : cls->fields) f->name_refs(*b);
        }
        std::vector<std::pair<std::string_view, JsonView>> ms;
        j.members(ms);
        for (auto& [k, v] : ms) {
            Scope s(*this, k);
            if (k == "type" || k == "comment") continue;
            if (k == "enabled") {
                bool e = true;
                Codec<bool>::read(e, v, *this);
                b->enabled_ = e;
            } else if (k == "fields") {
                read_fields(*b, *cls, v);
            } else {
                unknown_key(k, {"type", "enabled", "fields", "comment"});
            }
        }
        if (fresh) {
            fresh->owner_ = nullptr;
            obj.attach(std::move(fresh));
        }
    }

    void read_fields(Behaviour& b, const ClassInfo& cls, const JsonView& v) {
        if (!v.is_object()) return fail("an object of field values", v);
        std::vector<std::pair<std::string_view, JsonView>> ms;
        v.members(ms);
        for (auto& [k, x] : ms) {
            Scope s(*this, k);
            const FieldInfo* f = cls.find_field(k);
            if (!f) {
                std::vector<std::string> names;
                for (auto& fi : cls.fields) names.push_back(fi->name);
                auto near = closest_names(k, names);
                fail_message("unknown field \"" + std::string(k) + "\" of class " + cls.name +
                             (near.empty() ? std::string() : "; did you mean " + quoted_list(near) + "?"));
                continue;
            }
            context = f->qualified;
            f->read(b, x, *this);
            context.clear();
        }
    }

    void unknown_key(std::string_view k, std::initializer_list<const char*> allowed) {
        std::string list;
        for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
        fail_message("unknown key \"" + std::string(k) + "\" (expected one of: " + list + ")");
    }

    // =========================================================================================
    // [SceneBuild: template instances]
    // =========================================================================================

    std::unique_ptr<GameObject> read_instance(const JsonView& j, int depth) {
        auto name_v = j.find("template");
        std::string name;
        {
            Scope s(*this, "template");
            if (!name_v->is_string()) {
                fail("a template name", *name_v);
                return nullptr;
            }
            name.assign(name_v->as_string());
            if (!loader_.template_exists(name)) {
                auto near = closest_names(name, loader_.template_names());
                fail_message("unknown template \"" + name + "\"" +
                             (near.empty() ? std::string() : "; did you mean " + quoted_list(near) + "?"));
                return nullptr;
            }
            if (std::find(stack_.begin(), stack_.end(), name) != stack_.end()) {
                fail_message("template \"" + name + "\" contains itself");
                return nullptr;
            }
        }
        std::vector<LoadError> scratch;
        SceneLoader::Template* t = loader_.get_template(name, scratch);
        if (!t || !t->parsed) {
            for (auto& e : scratch) fail_message(e.text());
            return nullptr;
        }
        std::unique_ptr<GameObject> root = build_template_root(*t, depth);
        if (!root) return nullptr;
        // The instance's own keys, in the instance's file.
        std::vector<std::pair<std::string_view, JsonView>> ms;
        j.members(ms);
        for (auto& [k, v] : ms) {
            Scope s(*this, k);
            if (k == "template" || read_object_key(*root, k, v)) continue;
            if (k == "overrides") read_overrides(*root, v);
            else if (k == "components") read_components(*root, v);
            else if (k == "children") read_children(*root, v, depth);
            else unknown_key(k, {"template", "name", "tag", "active", "persistent", "position", "rotation", "scale",
                                 "overrides", "components", "children", "comment"});
        }
        return root;
    }

    // A fresh copy of a template's tree, read from its own file; its references resolve from its root.
    std::unique_ptr<GameObject> build_template_root(SceneLoader::Template& t, int depth) {
        std::string saved_file = std::move(file), saved_pointer = std::move(pointer), saved_context = std::move(context);
        GameObject* saved_root = file_root_;
        file = t.file;
        pointer.clear();
        context.clear();
        size_t first_pending = pending_.size();
        size_t errors_before = error_count();
        file_root_ = kRootPlaceholder();
        stack_.push_back(t.name);
        std::unique_ptr<GameObject> root = read_object(t.doc.root(), depth + 1);
        stack_.pop_back();
        for (size_t i = first_pending; i < pending_.size(); ++i)
            if (pending_[i].file_root == kRootPlaceholder()) pending_[i].file_root = root.get();
        file = std::move(saved_file);
        pointer = std::move(saved_pointer);
        context = std::move(saved_context);
        file_root_ = saved_root;
        if (error_count() != errors_before) t.valid = false;
        return root;
    }

    void read_overrides(GameObject& root, const JsonView& v) {
        if (!v.is_array()) return fail("an array of overrides {\"path\": ..., ...}", v);
        std::vector<JsonView> items;
        v.elements(items);
        for (size_t i = 0; i < items.size(); ++i) {
            Scope s(*this, i);
            const JsonView& o = items[i];
            if (!o.is_object()) {
                fail("an override object", o);
                continue;
            }
            std::string path;
            if (auto p = o.find("path")) {
                Scope sp(*this, "path");
                Codec<std::string>::read(path, *p, *this);
            }
            GameObject* target = &root;
            if (!path.empty() && path != ".") {
                target = root.find(path).try_get();
                if (!target) {
                    Scope sp(*this, "path");
                    fail_message("no object \"" + path + "\" in template instance \"" + root.name() + "\"");
                    continue;
                }
            }
            std::vector<std::pair<std::string_view, JsonView>> ms;
            o.members(ms);
            for (auto& [k, x] : ms) {
                Scope sk(*this, k);
                if (k == "path" || read_object_key(*target, k, x)) continue;
                if (k == "components") patch_components(*target, x);
                else unknown_key(k, {"path", "name", "tag", "active", "persistent", "position", "rotation", "scale",
                                     "components", "comment"});
            }
        }
    }

    void patch_components(GameObject& target, const JsonView& v) {
        if (!v.is_array()) return fail("an array of components", v);
        std::vector<JsonView> items;
        v.elements(items);
        for (size_t i = 0; i < items.size(); ++i) {
            Scope s(*this, i);
            auto type = items[i].is_object() ? items[i].find("type") : std::nullopt;
            Behaviour* existing = nullptr;
            if (type && type->is_string())
                for (Behaviour* b : target.behaviours_)
                    if (b->class_info().name == type->as_string()) {
                        existing = b;
                        break;
                    }
            if (!existing) {
                fail_message("object \"" + target.name() + "\" has no component " +
                             (type && type->is_string() ? "\"" + std::string(type->as_string()) + "\"" : std::string("of that type")) +
                             " to override");
                continue;
            }
            read_component(target, items[i], existing);
        }
    }

    // =========================================================================================
    // [SceneBuild: references]
    // =========================================================================================

    void resolve() {
        for (Pending& p : pending_) {
            Object* target = locate(p);
            if (!target) continue;
            out_.binds.push_back({p.ref, p.set, target});
        }
        pending_.clear();
    }

private:
    struct Pending {
        void* ref;
        void (*set)(void*, Handle);
        std::string path;
        RefTarget target;
        GameObject* file_root;  // nullptr: the scene's roots
        std::string file, pointer, context;
    };

    static GameObject* kRootPlaceholder() { return reinterpret_cast<GameObject*>(uintptr_t(1)); }

    Object* locate(Pending& p) {
        auto error = [&](std::string msg) { out_errors().push_back({p.file, p.pointer, p.context, std::move(msg)}); };
        GameObject* obj = nullptr;
        if (p.path == ".") {
            obj = p.file_root;
            if (!obj) {
                error("\".\" names a template's root and cannot be used in a scene file");
                return nullptr;
            }
        } else if (p.file_root) {
            obj = p.file_root->find(p.path).try_get();
        } else {
            size_t slash = p.path.find('/');
            std::string_view first = std::string_view(p.path).substr(0, slash);
            for (auto& r : out_.roots) {
                if (r->name() != first) continue;
                obj = slash == std::string::npos ? r.get() : r->find(std::string_view(p.path).substr(slash + 1)).try_get();
                if (obj) break;
            }
        }
        if (!obj) {
            error("no object at path \"" + p.path + "\"" + (p.file_root ? " (paths in a template start at its root)" : ""));
            return nullptr;
        }
        if (p.target.accept(obj)) return obj;
        for (Behaviour* b : obj->behaviours_)
            if (p.target.accept(b)) return b;
        error("object \"" + p.path + "\" has no " + p.target.what);
        return nullptr;
    }

    std::vector<LoadError>& out_errors() { return errors(); }

    SceneLoader& loader_;
    BuiltScene& out_;
    std::vector<Pending> pending_;
    std::vector<std::string> stack_;
    GameObject* file_root_ = nullptr;
};


// =============================================================================================
// [SceneLoader]
// =============================================================================================

SceneLoader::SceneLoader(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}
SceneLoader::~SceneLoader() = default;

std::unique_ptr<ParsedScene> SceneLoader::parse_text(std::string label, std::string text) {
    auto p = std::make_unique<ParsedScene>();
    p->file = std::move(label);
    p->text = std::move(text);
    std::string err;
    if (!p->doc.parse(p->text, err)) p->parse_error = err.empty() ? "not valid JSON" : err;
    return p;
}

std::unique_ptr<ParsedScene> SceneLoader::parse_scene(const std::string& name) const {
    std::filesystem::path file = data_dir_ / (name + ".json");
    std::string text;
    std::string label = "scenes/" + name + ".json";
    if (!read_file(file, text)) {
        auto p = std::make_unique<ParsedScene>();
        p->name = name;
        p->file = label;
        p->parse_error = "cannot read " + file.string();
        return p;
    }
    auto p = parse_text(label, std::move(text));
    p->name = name;
    return p;
}

bool SceneLoader::build_scene(const ParsedScene& scene, BuiltScene& out, std::vector<LoadError>& errors) {
    size_t before = errors.size();
    if (!scene.parse_error.empty()) {
        errors.push_back({scene.file, "", "", "not a valid JSON file: " + scene.parse_error});
        return false;
    }
    SceneBuild b(*this, errors, out);
    b.file = scene.file;
    b.read_scene(scene.doc.root());
    b.resolve();
    if (errors.size() != before) {
        out = BuiltScene{};
        return false;
    }
    return true;
}

std::vector<std::string> SceneLoader::template_names() const { return json_names_in(data_dir_ / "templates"); }

bool SceneLoader::template_exists(std::string_view name) {
    if (templates_.find(name) != templates_.end()) return true;
    auto names = template_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

SceneLoader::Template* SceneLoader::get_template(std::string_view name, std::vector<LoadError>& errors) {
    if (auto it = templates_.find(name); it != templates_.end()) return it->second.get();
    if (!template_exists(name)) {
        errors.push_back({"scenes/templates", "", "", "unknown template \"" + std::string(name) + "\""});
        return nullptr;
    }
    auto t = std::make_unique<Template>();
    t->name = std::string(name);
    t->file = "scenes/templates/" + t->name + ".json";
    std::string err;
    if (!read_file(data_dir_ / "templates" / (t->name + ".json"), t->text)) {
        errors.push_back({t->file, "", "", "cannot read the template file"});
    } else if (!t->doc.parse(t->text, err)) {
        errors.push_back({t->file, "", "", "not a valid JSON file: " + err});
    } else {
        t->parsed = true;
    }
    Template* raw = t.get();
    templates_.emplace(t->name, std::move(t));
    return raw;
}

bool SceneLoader::build_template(std::string_view name, BuiltScene& out, std::vector<LoadError>& errors) {
    size_t before = errors.size();
    Template* t = get_template(name, errors);
    if (!t || !t->parsed) return false;
    SceneBuild b(*this, errors, out);
    b.file = t->file;
    if (auto root = b.build_template_root(*t, 0)) out.roots.push_back(std::move(root));
    b.resolve();
    if (errors.size() != before) {
        out = BuiltScene{};
        return false;
    }
    return true;
}

bool SceneLoader::check_template(std::string_view name, std::vector<LoadError>& errors) {
    BuiltScene scratch;
    return build_template(name, scratch, errors);
}

std::vector<GameObject*> BuiltScene::commit(World& world, GameObject* parent) {
    std::vector<GameObject*> adopted;
    for (auto& r : roots) adopted.push_back(&world.adopt(std::move(r), parent, false));
    roots.clear();
    for (const PendingBind& b : binds) b.set(b.ref, b.target->handle());
    binds.clear();
    for (GameObject* r : adopted) world.activate(*r);
    return adopted;
}

// =============================================================================================
// [Run-time binding]
// =============================================================================================

namespace {
class ImmediateContext final : public ReadContext {
public:
    ImmediateContext(World& w, std::vector<LoadError>& errors) : ReadContext(errors), world_(w) {}
    void bind(void* ref, void (*set)(void*, Handle), std::string_view path, RefTarget target) override {
        GameObject* obj = world_.find(path).try_get();
        if (!obj) return fail_message("no object at path \"" + std::string(path) + "\"");
        if (target.accept(obj)) return set(ref, obj->handle());
        for (Behaviour* b : obj->behaviours())
            if (target.accept(b)) return set(ref, b->handle());
        fail_message("object \"" + std::string(path) + "\" has no " + target.what);
    }
    bool template_exists(std::string_view name) override {
        return engine_templates_ ? engine_templates_->template_exists(name) : false;
    }
    SceneLoader* engine_templates_ = nullptr;

private:
    World& world_;
};
}  // namespace

void SceneLoader::bind_now(World& world, Behaviour& b, const FieldInfo& field, const JsonView& value,
                           std::vector<LoadError>& errors, const std::string& label) {
    ImmediateContext c(world, errors);
    c.file = label;
    c.context = field.qualified;
    field.read(b, value, c);
}

}  // namespace lifesim
