/*
 * Runs the wiring checks registered with each behaviour's class over a built scene. The
 * constructor walks the trees once to gather reference targets, tags and behaviours; run then
 * calls the checks, which query these and add problems through report. It must happen before the
 * scene is committed, which empties its roots and binds.
 */
#include "engine/scene_check.h"

#include "engine/physics.h"
#include "engine/scene_loader.h"
#include "engine/tags.h"

namespace lifesim {

std::string WiringProblem::text() const {
    return file + ": " + (error ? "error" : "warning") + ": \"" + object + "\" (" + cls + "): " + message;
}

WiringCheck::WiringCheck(const BuiltScene& scene, std::string file, std::vector<WiringProblem>& out)
    : scene_(scene), file_(std::move(file)), out_(out) {
    // References receive their handles only at commit, so targets are found by the address of the
    // reference field instead.
    for (const PendingBind& b : scene.binds) targets_[b.ref] = b.target;
    for (const auto& r : scene.roots) visit(*r);
}

void WiringCheck::visit(const GameObject& o) {
    if (o.tag() != kUntagged) tags_.insert(o.tag_name());
    for (const Behaviour* b : o.behaviours()) behaviours_.push_back(b);
    for (const GameObject* c : o.children()) visit(*c);
}

void WiringCheck::run() {
    for (const Behaviour* b : behaviours_) {
        // report takes the object path and class name from here; outside this loop it leaves both
        // empty.
        current_ = b;
        for (auto& check : b->class_info().wiring) check(*b, *this);
    }
    current_ = nullptr;
}

Object* WiringCheck::target_of(const void* ref) const {
    auto it = targets_.find(ref);
    return it == targets_.end() ? nullptr : it->second;
}

bool WiringCheck::has_tag(std::string_view tag) const { return tags_.count(std::string(tag)) > 0; }

bool WiringCheck::has_trigger_volume(const GameObject& o) {
    for (const Behaviour* b : o.behaviours())
        if (auto* c = dynamic_cast<const Collider*>(b); c && c->isTrigger) return true;
    return false;
}

std::vector<const Behaviour*> WiringCheck::all_of(const ClassInfo& cls) const {
    std::vector<const Behaviour*> out;
    for (const Behaviour* b : behaviours_)
        if (b->class_info().is_a(cls)) out.push_back(b);
    return out;
}

// Depth first, starting with the object's own behaviours: a match deep under the first child comes
// before one directly on the second.
const Behaviour* WiringCheck::find_below(const GameObject& o, const ClassInfo& cls) {
    for (const Behaviour* b : o.behaviours())
        if (b->class_info().is_a(cls)) return b;
    for (const GameObject* c : o.children())
        if (const Behaviour* b = find_below(*c, cls)) return b;
    return nullptr;
}

std::string WiringCheck::path_of(const GameObject& o) { return o.path(); }

void WiringCheck::report(bool error, std::string message) {
    WiringProblem p;
    p.error = error;
    p.file = file_;
    if (current_) {
        p.object = current_->game_object().path();
        p.cls = current_->class_info().name;
    }
    p.message = std::move(message);
    out_.push_back(std::move(p));
}

}  // namespace lifesim
