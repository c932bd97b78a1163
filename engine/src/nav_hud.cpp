/*
 * Works out what a navigation display needs: a ground centre, a compass heading and the tagged
 * objects within the zoom radius. refresh() recomputes these from the followed object and the
 * camera, using tag ids interned from the tag names.
 */
#include "engine/nav_hud.h"

#include <cmath>

#include "engine/world.h"

namespace lifesim {

void NavigationHud::set_marker_tags(std::vector<std::string> tags) {
    // Only marks the ids as stale; the next refresh() interns the new names.
    markerTags = std::move(tags);
    tags_interned_ = false;
}

void NavigationHud::intern_tags() {
    tag_ids_.clear();
    for (const std::string& t : markerTags) tag_ids_.push_back(intern_tag(t));
    tags_interned_ = true;
}

void NavigationHud::start() { intern_tags(); }

void NavigationHud::refresh() {
    if (!tags_interned_) intern_tags();
    markers_.clear();
    GameObject* followed = playerTransform.try_get();
    GameObject* camera = playerCamera.try_get();
    // The centre prefers the followed object, while the heading below prefers the camera.
    GameObject* centre_of = followed ? followed : camera;
    if (!centre_of) return;
    const Vec3 p = centre_of->position();
    center_ = {p.x, p.z};

    if (GameObject* h = camera ? camera : followed) {
        const Vec3 f = h->forward();
        // Looking straight up or down has no compass direction, so the previous heading stays.
        if (f.x * f.x + f.z * f.z > 1e-10f) {
            float deg = std::atan2(f.x, f.z) * kRadToDeg;
            // West gives -90 and becomes 270. A tiny negative angle can round to 360 here, which
            // the next line turns into 0.
            if (deg < 0) deg += 360;
            heading_ = deg >= 360 ? 0 : deg;
        }
    }

    World* w = game_object().world();
    if (!w) return;
    const float r2 = zoomRadius * zoomRadius;
    for (TagId tag : tag_ids_) {
        for (const Ref<GameObject>& ref : w->find_all_with_tag(tag)) {
            GameObject* o = ref.try_get();
            if (!o || o == followed) continue;
            const Vec3 q = o->position();
            // center_.y holds a world z coordinate.
            const Vec2 off{q.x - center_.x, q.z - center_.y};
            const float d2 = off.x * off.x + off.y * off.y;
            if (d2 > r2) continue;
            markers_.push_back({ref, tag, off, std::sqrt(d2)});
        }
    }
}

void NavigationHud::describe(ClassBuilder<NavigationHud>& c) {
    c.field("playerCamera", &NavigationHud::playerCamera)
        .field("playerTransform", &NavigationHud::playerTransform)
        .field("zoomRadius", &NavigationHud::zoomRadius)
        .field("markerTags", &NavigationHud::markerTags)
        .op("set_player_camera", &NavigationHud::set_player_camera)
        .op("set_player_transform", &NavigationHud::set_player_transform);
}

}  // namespace lifesim
