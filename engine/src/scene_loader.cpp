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
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "engine/engine.h"
#include "engine/json_parse.h"
#include "engine/log.h"
#include "engine/world.h"

namespace lifesim {

// =============================================================================================
// [Files]
// =============================================================================================

namespace {
// Reads a whole file with one allocation and one copy (scene files run to megabytes).
bool read_file(const std::filesystem::path& p, std::string& out) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(size_t(size));
        ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    return ok;
}

// A UTF-8 byte-order mark, which some editors put at the start of a file, is not part of the JSON.
void drop_byte_order_mark(std::string& text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
}

std::vector<std::string> json_names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
        names.push_back(it->path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

struct SceneLoader::Template {
    std::string name;
    std::string file;
    std::string text;
    JsonDocument doc;
    std::string error;  // why the file cannot be used (unreadable, not JSON); empty when parsed
    bool parsed = false;
};

// =============================================================================================
// [SceneBuild: objects]
// =============================================================================================

class SceneBuild final : public ReadContext {
public:
    SceneBuild(SceneLoader& loader, std::vector<LoadError>& errors, BuiltScene& out)
        : ReadContext(errors), loader_(loader), out_(out) {}

    void bind(void* ref, void (*set)(void*, Handle), std::string_view path, RefTarget target) override {
        // The texts go to one arena (one allocation per many references, not three per reference).
        if (files_.empty() || files_[file_index_] != file) {
            auto it =
                std::find(files_.begin(), files_.end(), file);  // a handful: the scene and its templates
            file_index_ = uint32_t(it - files_.begin());
            if (it == files_.end()) files_.push_back(file);
        }
        const uint32_t file_index = file_index_;
        const Span p = keep(path), ptr = keep_pointer(), ctx = keep(context);
        pending_.push_back({ref, set, std::move(target), file_root_, file_index, p, ptr, ctx});
    }
    bool template_exists(std::string_view name) override {
        if (loader_.templates_.find(name) != loader_.templates_.end()) return true;
        const auto& names = template_names();
        return std::binary_search(names.begin(), names.end(), name, std::less<>());
    }

    // Reads the scene document: {"objects": [...]}.
    void read_scene(const JsonView& root) {
        if (!root.is_object()) return fail("an object with an \"objects\" array", root);
        MemberList ms(*this, root);
        for (auto& [k, v] : ms) {
            Scope s(*this, k);
            if (k == "objects") {
                if (!v.is_array()) {
                    fail("an array of objects", v);
                    continue;
                }
                ElementList items(*this, v);
                for (size_t i = 0; i < items.size(); ++i) {
                    Scope si(*this, i);
                    if (auto o = read_object(items[i], 0)) out_.roots.push_back(std::move(o));
                }
            } else if (k != "comment") {
                unknown_key(k, {"objects", "comment"});
            }
        }
    }

    // One object (or template instance) at nesting level `depth` (scene roots are level 0).
    std::unique_ptr<GameObject> read_object(const JsonView& j, int depth) {
        if (depth > SceneLoader::kMaxDepth) {
            fail_message("objects nested deeper than " + std::to_string(SceneLoader::kMaxDepth) + " levels");
            return nullptr;
        }
        if (over_limit_) return nullptr;  // reported once, where the limit was passed
        if (!j.is_object()) {
            fail("an object", j);
            return nullptr;
        }
        if (j.find("template")) {
            if (++instances_ > SceneLoader::kMaxTemplateInstances) {
                refuse_over_limit(std::to_string(SceneLoader::kMaxTemplateInstances) + " template instances");
                return nullptr;
            }
            return read_instance(j, depth);
        }
        if (++objects_ > SceneLoader::kMaxObjects) {
            refuse_over_limit(std::to_string(SceneLoader::kMaxObjects) + " objects");
            return nullptr;
        }
        auto obj = std::make_unique<GameObject>();
        MemberList ms(*this, j);
        for (auto& [k, v] : ms) {
            Scope s(*this, k);
            if (read_object_key(*obj, k, v)) continue;
            if (k == "components")
                read_components(*obj, v);
            else if (k == "children")
                read_children(*obj, v, depth);
            else
                unknown_key(k, {"name", "tag", "active", "persistent", "position", "rotation", "scale",
                                "components", "children", "template", "comment"});
        }
        return obj;
    }

    // The keys an object, an instance and an override share. True when `k` was one of them.
    bool read_object_key(GameObject& obj, std::string_view k, const JsonView& v) {
        if (k == "name") {
            std::string n = obj.name();
            Codec<std::string>::read(n, v, *this);
            if (n.find('/') != std::string::npos) fail_message("object names cannot contain '/'");
            obj.set_name(std::move(n));
        } else if (k == "tag") {
            std::string t;
            Codec<std::string>::read(t, v, *this);
            // Interned only once the whole file is accepted (see finish()): a refused file leaves no
            // tags behind.
            tags_.emplace_back(&obj, std::move(t));
        } else if (k == "active") {
            bool a = obj.active_self();
            Codec<bool>::read(a, v, *this);
            obj.set_active(a);
        } else if (k == "persistent") {
            bool p = obj.persistent();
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
        ElementList items(*this, v);
        obj.children_.reserve(obj.children_.size() + items.size());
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
        ElementList items(*this, v);
        obj.behaviours_.reserve(obj.behaviours_.size() + items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            Scope s(*this, i);
            read_component(obj, items[i], nullptr);
        }
    }

    // A component entry {"type": ..., "enabled": ..., "fields": {...}}. With `patch` set, the fields
    // are applied to that existing behaviour (an override) instead of a new one.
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
            return fail_message("unknown class \"" + cut_for_message(cname) + "\"" +
                                did_you_mean(Registry::get().suggestions(cname)));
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
        MemberList ms(*this, j);
        for (auto& [k, v] : ms) {
            Scope s(*this, k);
            if (k == "type" || k == "comment") continue;
            if (k == "enabled") {
                bool e = b->enabled_;
                Codec<bool>::read(e, v, *this);
                b->enabled_ = e;
            } else if (k == "fields") {
                read_fields(*b, *cls, v, patch != nullptr);
            } else {
                unknown_key(k, {"type", "enabled", "fields", "comment"});
            }
        }
        if (fresh) {
            fresh->owner_ = nullptr;
            obj.attach(std::move(fresh));
        }
    }

    // The "fields" object of a component. `patching`: the behaviour already holds values (an
    // override), whose references still waiting to be bound are forgotten before a field is read again.
    void read_fields(Behaviour& b, const ClassInfo& cls, const JsonView& v, bool patching) {
        if (!v.is_object()) return fail("an object of field values", v);
        MemberList ms(*this, v);
        for (auto& [k, x] : ms) {
            Scope s(*this, k);
            const FieldInfo* f = cls.find_field(k);
            if (!f) {
                std::vector<std::string> names;
                for (auto& fi : cls.fields) names.push_back(fi->name);
                fail_message("unknown field \"" + cut_for_message(k) + "\" of class " + cls.name +
                             did_you_mean(closest_names(k, names)));
                continue;
            }
            if (!f->scene) {
                fail_message(cls.name + "." + f->name + " is run-time state, set by the game, not scene data");
                continue;
            }
            if (patching) forget_binds(b, *f);
            context.assign(cls.name).append(".").append(f->name);  // reuses the capacity
            f->read(b, x, *this);
            context.clear();
        }
    }

    void unknown_key(std::string_view k, std::initializer_list<const char*> allowed) {
        std::string list;
        for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
        fail_message("unknown key \"" + cut_for_message(k) + "\" (expected one of: " + list + ")");
    }

    // One error naming the chain of templates being copied when a limit was passed; the rest of the
    // build then stops making objects, so an explosive file costs no more than the limit.
    void refuse_over_limit(const std::string& what) {
        over_limit_ = true;
        std::string chain;
        for (auto& t : stack_) chain += (chain.empty() ? "\"" : " > \"") + cut_for_message(t) + "\"";
        fail_message("more than " + what + " in one build" +
                     (chain.empty() ? std::string() : " (while copying templates " + chain + ")") +
                     "; the file asks for too many");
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
            if (!template_exists(name)) {
                fail_message("unknown template \"" + cut_for_message(name) + "\"" +
                             did_you_mean(closest_names(name, template_names())));
                return nullptr;
            }
            if (std::find(stack_.begin(), stack_.end(), name) != stack_.end()) {
                std::string chain;
                for (auto& t : stack_) chain += t + " > ";
                fail_message("template \"" + name + "\" contains itself (" + chain + name + ")");
                return nullptr;
            }
        }
        SceneLoader::Template* t = loader_.get_template(name, errors());
        if (!t || !t->parsed) return nullptr;
        const size_t first_pending = pending_.size();
        std::unique_ptr<GameObject> root = build_template_root(*t, depth);
        if (!root) return nullptr;
        // The instance's own keys, in the instance's file. Overrides may replace values the template
        // set, so their references forget the template's pending ones (all added since first_pending).
        const size_t saved_from = patch_from_;
        patch_from_ = first_pending;
        MemberList ms(*this, j);
        for (auto& [k, v] : ms) {
            Scope s(*this, k);
            if (k == "template" || read_object_key(*root, k, v)) continue;
            if (k == "overrides")
                read_overrides(*root, v);
            else if (k == "components")
                read_components(*root, v);
            else if (k == "children")
                read_children(*root, v, depth + 1);  // under the root, one level in
            else
                unknown_key(k, {"template", "name", "tag", "active", "persistent", "position", "rotation",
                                "scale", "overrides", "components", "children", "comment"});
        }
        patch_from_ = saved_from;
        return root;
    }

    // A fresh copy of a template's tree, read from its own file. Its root is named after the template
    // unless the file names it. Its references resolve from its root, against the tree as the
    // template file leaves it (before any instance renames or overrides it).
    std::unique_ptr<GameObject> build_template_root(SceneLoader::Template& t, int depth) {
        std::string saved_file = std::move(file), saved_pointer = std::move(pointer),
                    saved_context = std::move(context);
        const size_t saved_path = begin_file_pointer();
        GameObject* saved_root = file_root_;
        file = t.file;
        pointer.clear();
        context.clear();
        const size_t first_pending = pending_.size();
        file_root_ = kRootPlaceholder();
        stack_.push_back(t.name);
        const JsonView doc = t.doc.root();
        std::unique_ptr<GameObject> root = read_object(doc, depth + 1);
        if (root && doc.is_object() && !doc.find("name") && !doc.find("template")) root->set_name(t.name);
        stack_.pop_back();
        for (size_t i = first_pending; i < pending_.size(); ++i) {
            Pending& p = pending_[i];
            if (p.file_root != kRootPlaceholder()) continue;  // a nested template's, already settled
            p.file_root = root.get();
            if (!root) {
                p.state = Pending::dropped;  // the errors that lost the root are reported already
                continue;
            }
            settle(p);
        }
        file = std::move(saved_file);
        pointer = std::move(saved_pointer);
        end_file_pointer(saved_path);
        context = std::move(saved_context);
        file_root_ = saved_root;
        return root;
    }

    void read_overrides(GameObject& root, const JsonView& v) {
        if (!v.is_array()) return fail("an array of overrides {\"path\": ..., ...}", v);
        ElementList items(*this, v);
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
                if (!p->is_string()) {
                    fail("a path string in the template (\"\" or \".\" for its root)", *p);
                    continue;
                }
                path.assign(p->as_string());
            }
            GameObject* target = &root;
            if (!path.empty() && path != ".") {
                target = descendant(root, path);
                if (!target) {
                    Scope sp(*this, "path");
                    fail_message("no object \"" + path + "\" in template instance \"" + root.name() + "\"");
                    continue;
                }
            }
            MemberList ms(*this, o);
            for (auto& [k, x] : ms) {
                Scope sk(*this, k);
                if (k == "path" || read_object_key(*target, k, x)) continue;
                if (k == "components")
                    patch_components(*target, x);
                else
                    unknown_key(k, {"path", "name", "tag", "active", "persistent", "position", "rotation",
                                    "scale", "components", "comment"});
            }
        }
    }

    void patch_components(GameObject& target, const JsonView& v) {
        if (!v.is_array()) return fail("an array of components", v);
        ElementList items(*this, v);
        for (size_t i = 0; i < items.size(); ++i) {
            Scope s(*this, i);
            auto type = items[i].is_object() ? items[i].find("type") : std::nullopt;
            if (!type || !type->is_string()) {
                read_component(target, items[i], nullptr);  // reports what is wrong with the entry
                continue;
            }
            Behaviour* existing = nullptr;
            for (Behaviour* b : target.behaviours_)
                if (b->class_info().name == type->as_string()) {
                    existing = b;
                    break;
                }
            if (!existing) {
                Scope st(*this, "type");
                fail_message("object \"" + target.name() + "\" has no " + std::string(type->as_string()) +
                             " component to override");
                continue;
            }
            read_component(target, items[i], existing);
        }
    }

    // =========================================================================================
    // [SceneBuild: references]
    // =========================================================================================

    // Resolves what is still waiting (the scene file's references, from the scene roots), then hands
    // every bound reference to the built scene and interns the tags when no error was found.
    void finish(size_t errors_before) {
        // The tree is final now: paths may be looked up through indexes of names.
        final_ = true;
        for (auto& r : out_.roots) roots_by_name_[r->name_].push_back(r.get());
        for (Pending& p : pending_)
            if (p.state == Pending::waiting) settle(p);
        if (error_count() != errors_before) return;
        for (Pending& p : pending_)
            if (p.state == Pending::bound) out_.binds.push_back({p.ref, p.set, p.resolved});
        pending_.clear();
        for (auto& [obj, tag] : tags_) obj->set_tag(tag);
        tags_.clear();
    }

private:
    // A piece of text_ (offset, length).
    struct Span {
        size_t at = 0, size = 0;
    };
    struct Pending {
        void* ref;
        void (*set)(void*, Handle);
        RefTarget target;
        GameObject* file_root;  // nullptr: the scene's roots
        uint32_t file = 0;      // in files_
        Span path, pointer, context;
        enum State : uint8_t { waiting, bound, failed, dropped } state = waiting;
        Object* resolved = nullptr;
    };
    Span keep(std::string_view t) {
        Span sp{text_.size(), t.size()};
        text_.append(t);
        return sp;
    }
    Span keep_pointer() {
        const size_t at = text_.size();
        append_pointer(text_);
        return {at, text_.size() - at};
    }
    std::string_view text(Span sp) const { return std::string_view(text_).substr(sp.at, sp.size); }

    static GameObject* kRootPlaceholder() { return reinterpret_cast<GameObject*>(uintptr_t(1)); }

    // The descendant of `root` at "Child/Grandchild" (the first child of each name), or nullptr.
    // GameObject::find() cannot be used here: it answers through handles, which a tree that is not
    // in the world yet does not have.
    GameObject* descendant(GameObject& root, std::string_view path) {
        GameObject* cur = &root;
        while (!path.empty()) {
            size_t slash = path.find('/');
            std::string_view part = path.substr(0, slash);
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
            GameObject* next = nullptr;
            if (final_ && cur->children_.size() > 8) {
                // Many children: look names up in an index, built on first use (the tree no longer
                // changes once the whole file is read).
                auto [it, fresh] = child_index_.try_emplace(cur);
                if (fresh)
                    for (GameObject* c : cur->children_) it->second.emplace(c->name_, c);  // keeps the first
                if (auto f = it->second.find(part); f != it->second.end()) next = f->second;
            } else {
                for (GameObject* c : cur->children_)
                    if (c->name_ == part) {
                        next = c;
                        break;
                    }
            }
            if (!next) return nullptr;
            cur = next;
        }
        return cur;
    }

    // Names of the template files, listed once per build.
    const std::vector<std::string>& template_names() {
        if (!template_names_) template_names_ = loader_.template_names();
        return *template_names_;
    }

    // Before an override reads field `f` of `b` again: the references the earlier value is still
    // waiting for are dropped (their storage may be replaced, and a value set to null must stay null).
    void forget_binds(Behaviour& b, const FieldInfo& f) {
        std::vector<void*> refs;
        f.visit(b, [&](Handle&, void* ref, void (*)(void*, Handle)) { refs.push_back(ref); });
        if (refs.empty()) return;
        for (size_t i = patch_from_; i < pending_.size(); ++i)
            if (std::find(refs.begin(), refs.end(), pending_[i].ref) != refs.end())
                pending_[i].state = Pending::dropped;
    }

    void settle(Pending& p) {
        p.resolved = locate(p);
        p.state = p.resolved ? Pending::bound : Pending::failed;
    }

    Object* locate(Pending& p) {
        auto error = [&](std::string msg) {
            errors().push_back(
                {files_[p.file], std::string(text(p.pointer)), std::string(text(p.context)), std::move(msg)});
        };
        const std::string_view path = text(p.path);
        GameObject* obj = nullptr;
        if (path == ".") {
            obj = p.file_root;
            if (!obj) {
                error("\".\" names a template's root and cannot be used in a scene file");
                return nullptr;
            }
        } else if (p.file_root) {
            obj = descendant(*p.file_root, path);
        } else {
            // Like World::find: each scene root of the first name in turn, until the rest is found.
            size_t slash = path.find('/');
            std::string_view first = path.substr(0, slash);
            if (auto it = roots_by_name_.find(first); it != roots_by_name_.end())
                for (GameObject* r : it->second) {
                    obj = slash == std::string_view::npos ? r : descendant(*r, path.substr(slash + 1));
                    if (obj) break;
                }
        }
        if (!obj) {
            error("no object at path \"" + std::string(path) + "\"" +
                  (p.file_root ? " (paths in a template start at its root)" : ""));
            return nullptr;
        }
        if (p.target.accept(obj)) return obj;
        for (Behaviour* b : obj->behaviours_)
            if (p.target.accept(b)) return b;
        error("object \"" + std::string(path) + "\" has no " + p.target.what());
        return nullptr;
    }

    SceneLoader& loader_;
    BuiltScene& out_;
    std::vector<Pending> pending_;
    std::string text_;                // paths, pointers and contexts of pending_
    std::vector<std::string> files_;  // file labels of pending_
    uint32_t file_index_ = 0;         // the last one used
    std::vector<std::pair<GameObject*, std::string>> tags_;
    std::vector<std::string> stack_;  // templates being built, outermost first
    std::optional<std::vector<std::string>> template_names_;
    GameObject* file_root_ = nullptr;
    size_t patch_from_ = 0;
    bool final_ = false;  // the whole file is read (see finish())
    size_t objects_ = 0, instances_ = 0;  // made so far, against SceneLoader's limits
    bool over_limit_ = false;
    std::unordered_map<std::string_view, std::vector<GameObject*>> roots_by_name_;
    std::unordered_map<const GameObject*, std::unordered_map<std::string_view, GameObject*>>
        child_index_;  // first pending reference of the instance whose overrides are being read
};

namespace {
// Several identical errors come from one template used several times; each is reported once.
void drop_repeated_errors(std::vector<LoadError>& errors, size_t from) {
    std::unordered_set<std::string> seen;
    size_t w = from;
    for (size_t i = from; i < errors.size(); ++i) {
        if (!seen.insert(errors[i].text()).second) continue;
        if (w != i) errors[w] = std::move(errors[i]);
        ++w;
    }
    errors.resize(w);
}
}  // namespace

// =============================================================================================
// [SceneLoader]
// =============================================================================================

namespace {
// The name of a folder as messages write it: "scenes" for ".../scenes" and ".../scenes/".
std::string folder_label(const std::filesystem::path& dir) {
    std::filesystem::path p = dir.lexically_normal();
    if (p.filename().empty()) p = p.parent_path();
    std::string n = p.filename().string();
    return n.empty() || n == "." ? "scenes" : n;
}
}  // namespace

SceneLoader::SceneLoader(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {
    label_ = folder_label(data_dir_);
    templates_dir_ = data_dir_ / "templates";
    std::error_code ec;
    // A scenes folder of one's own (--data) without templates uses the game's shipped ones.
    if (!std::filesystem::is_directory(templates_dir_, ec)) {
        std::filesystem::path shipped = std::filesystem::path(LIFESIM_DEFAULT_DATA_DIR);
        if (std::filesystem::is_directory(shipped / "templates", ec)) {
            templates_dir_ = shipped / "templates";
            templates_label_ = folder_label(shipped) + "/templates";
            own_templates_ = false;
            return;
        }
    }
    templates_label_ = label_ + "/templates";
}
SceneLoader::~SceneLoader() = default;

std::unique_ptr<ParsedScene> SceneLoader::parse_text(std::string label, std::string text) {
    auto p = std::make_unique<ParsedScene>();
    p->file = std::move(label);
    p->text = std::move(text);
    drop_byte_order_mark(p->text);
    std::string err;
    if (!p->doc.parse(p->text, err)) p->parse_error = err.empty() ? "not valid JSON" : err;
    return p;
}

std::unique_ptr<ParsedScene> SceneLoader::parse_scene(const std::string& name) const {
    std::filesystem::path file = data_dir_ / (name + ".json");
    std::string text;
    std::string label = label_ + "/" + name + ".json";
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
    b.finish(before);
    if (errors.size() != before) {
        drop_repeated_errors(errors, before);
        out = BuiltScene{};
        return false;
    }
    return true;
}

std::vector<std::string> SceneLoader::template_names() const { return json_names_in(templates_dir_); }

bool SceneLoader::template_exists(std::string_view name) {
    if (templates_.find(name) != templates_.end()) return true;
    auto names = template_names();
    return std::binary_search(names.begin(), names.end(), name, std::less<>());
}

// The template `name` (read and parsed on first use, then kept). A file that cannot be used adds
// its error to `errors` at every call, so that every build that needs it is refused.
SceneLoader::Template* SceneLoader::get_template(std::string_view name, std::vector<LoadError>& errors) {
    auto it = templates_.find(name);
    if (it == templates_.end()) {
        if (!template_exists(name)) {
            errors.push_back({templates_label_, "", "",
                              "unknown template \"" + std::string(name) + "\"" +
                                  did_you_mean(closest_names(name, template_names()))});
            return nullptr;
        }
        auto t = std::make_unique<Template>();
        t->name = std::string(name);
        t->file = templates_label_ + "/" + t->name + ".json";
        std::string err;
        bool read = read_file(templates_dir_ / (t->name + ".json"), t->text);
        if (read) drop_byte_order_mark(t->text);
        if (!read)
            t->error = "cannot read the template file";
        else if (!t->doc.parse(t->text, err))
            t->error = "not a valid JSON file: " + err;
        else
            t->parsed = true;
        it = templates_.emplace(t->name, std::move(t)).first;
    }
    Template* t = it->second.get();
    if (!t->parsed) errors.push_back({t->file, "", "", t->error});
    return t;
}

bool SceneLoader::build_template(std::string_view name, BuiltScene& out, std::vector<LoadError>& errors) {
    size_t before = errors.size();
    Template* t = get_template(name, errors);
    if (!t || !t->parsed) return false;
    SceneBuild b(*this, errors, out);
    b.file = t->file;
    if (auto root = b.build_template_root(*t, 0)) out.roots.push_back(std::move(root));
    b.finish(before);
    if (errors.size() != before) {
        drop_repeated_errors(errors, before);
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
        fail_message("object \"" + std::string(path) + "\" has no " + target.what());
    }
    bool template_exists(std::string_view name) override {
        Engine* e = Engine::current();
        return e && e->scenes().loader().template_exists(name);
    }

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
