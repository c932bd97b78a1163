// Checks of a level's wiring that are known before it runs: `lifesim --check` builds each shipped
// scene (nothing of it runs) and asks every behaviour's class whether the scene gives it what it
// needs: objects by tag, references that must be set, trigger volumes, names that must match. Classes
// declare their checks where they register (ClassBuilder::needs_tag, required, check).
//
//     c.needs_tag("LevelManager").required("Player").check(&CheckPointSystem::check_wiring);
//
//     void CheckPointSystem::check_wiring(const CheckPointSystem& cp, WiringCheck& w) {
//         if (!w.has_trigger_volume(cp.game_object())) w.error("no trigger volume ...");
//     }
//
// Problems are errors (the level cannot work) or warnings (it probably cannot); each names the scene
// file, the object's path and the class. The rules are listed in docs/scene-format.md.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/game_object.h"
#include "engine/registry.h"

namespace lifesim {

struct BuiltScene;

struct WiringProblem {
    bool error = false;
    std::string file;    // the scene file, e.g. "scenes/Scene-Mobile 1.json"
    std::string object;  // the object's path in the scene
    std::string cls;     // the class whose check found it
    std::string message;
    // `scenes/X.json: warning: "Level/Chain/Door" (CheckPointSystem): message`
    std::string text() const;
};

class WiringCheck {
public:
    // Checks the objects of `scene`, a built scene whose references are still pending.
    WiringCheck(const BuiltScene& scene, std::string file, std::vector<WiringProblem>& out);
    // Runs every check of every behaviour in the scene (inactive objects and disabled behaviours too).
    void run();

    // --- For the checks of classes -----------------------------------------------------------------
    // The object the reference field at `ref` will point to once the scene is live (nullptr when empty).
    Object* target_of(const void* ref) const;
    template <class T>
    T* target(const Ref<T>& r) const {
        return dynamic_cast<T*>(target_of(&r));
    }
    // An object of the scene with this tag, active or not.
    bool has_tag(std::string_view tag) const;
    // Whether `o` has a collider marked as a trigger.
    static bool has_trigger_volume(const GameObject& o);
    // Every behaviour of class `cls` (or derived from it) in the scene, in scene order.
    std::vector<const Behaviour*> all_of(const ClassInfo& cls) const;
    // The first behaviour of class `cls` (or derived from it) on `o` or below it, or nullptr.
    static const Behaviour* find_below(const GameObject& o, const ClassInfo& cls);
    // The path of `o` in the scene.
    static std::string path_of(const GameObject& o);

    void error(std::string message) { report(true, std::move(message)); }
    void warning(std::string message) { report(false, std::move(message)); }

private:
    void report(bool error, std::string message);
    void visit(const GameObject& o);

    const BuiltScene& scene_;
    std::string file_;
    std::vector<WiringProblem>& out_;
    std::unordered_map<const void*, Object*> targets_;
    std::unordered_set<std::string> tags_;
    std::vector<const Behaviour*> behaviours_;
    const Behaviour* current_ = nullptr;
};

template <class T>
ClassBuilder<T>& ClassBuilder<T>::needs_tag(const char* tag) {
    std::string t = tag;
    info_.wiring.push_back([t](const Behaviour&, WiringCheck& w) {
        if (!w.has_tag(t))
            w.warning("looks up an object tagged \"" + t + "\" when it starts, and the scene has none");
    });
    return *this;
}

template <class T>
ClassBuilder<T>& ClassBuilder<T>::required(const char* field) {
    const FieldInfo* f = info_.find_field(field);
    if (!f || f->type.rfind("ref<", 0) != 0) {
        Registry::get().note_problem("class \"" + info_.name + "\": required(\"" + field +
                                     "\") names no reference field of the class");
        return *this;
    }
    std::string name = field;
    info_.wiring.push_back([name, f](const Behaviour& b, WiringCheck& w) {
        bool set = false;
        const_cast<FieldInfo*>(f)->visit(
            const_cast<Behaviour&>(b),
            [&](Handle&, void* ref, void (*)(void*, Handle)) { set = set || w.target_of(ref) != nullptr; });
        if (!set) w.error("the reference \"" + name + "\" is empty; the class cannot work without it");
    });
    return *this;
}

template <class T>
ClassBuilder<T>& ClassBuilder<T>::check(void (*fn)(const T&, WiringCheck&)) {
    info_.wiring.push_back([fn](const Behaviour& b, WiringCheck& w) { fn(static_cast<const T&>(b), w); });
    return *this;
}

}  // namespace lifesim
