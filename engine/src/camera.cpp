/*
 * Keeps one static list of the enabled cameras, which on_enable extends and on_disable shrinks,
 * and answers lookups by depth or by tag from it. The list holds raw pointers, so a camera has to
 * leave it before its memory goes.
 */
#include "engine/camera.h"

#include <algorithm>
#include <vector>

#include "engine/game_object.h"
#include "engine/registry.h"

namespace lifesim {

namespace {
// Live cameras in the order they became live; a camera is listed exactly while it is live.
std::vector<Camera*>& live_cameras() {
    static std::vector<Camera*> v;
    return v;
}
}  // namespace

Ref<Camera> Camera::current() {
    // Stays null when no camera is live. With depths 0, 2, 2 in list order the second camera is
    // picked.
    Camera* best = nullptr;
    for (Camera* c : live_cameras())
        if (!best || c->depth > best->depth) best = c;  // strict: the earlier one wins a tie
    Ref<Camera> r("Camera.current");
    r = best;
    return r;
}

Ref<Camera> Camera::main() {
    Ref<Camera> r("Camera.main");
    const TagId tag = find_tag("MainCamera");
    if (tag == kNoSuchTag) return r;
    for (Camera* c : live_cameras())
        if (c->game_object().compare_tag(tag)) {
            r = c;
            break;
        }
    return r;
}

// The span views the static vector itself, so enabling or disabling a camera while walking it can
// invalidate it.
std::span<Camera* const> Camera::live() { return live_cameras(); }

void Camera::on_enable() {
    live_cameras().push_back(this);
    listed_ = true;
}

void Camera::on_disable() {
    if (listed_) std::erase(live_cameras(), this);
    listed_ = false;
}

// Covers a camera destroyed while still listed; after an earlier on_disable, listed_ is false and
// the list is not searched.
Camera::~Camera() { on_disable(); }

void Camera::describe(ClassBuilder<Camera>& c) {
    c.field("fieldOfView", &Camera::fieldOfView)
        .field("depth", &Camera::depth)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane)
        .field("clearFlags", &Camera::clearFlags)
        .field("backgroundColor", &Camera::backgroundColor);
}

void register_camera_classes() {
    auto& r = Registry::get();
    r.enumeration<CameraClearFlags>("CameraClearFlags",
                                    {{"skybox", 0}, {"solidColor", 1}, {"depth", 2}, {"nothing", 3}});
    r.add<Camera>("Camera", &Camera::describe);
}

}  // namespace lifesim
