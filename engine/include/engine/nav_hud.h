// The navigation HUD: what a minimap and a compass draw.
//
// Game code points it at a camera and at the object to follow (fields or set_player_camera /
// set_player_transform). Every frame, in the late step, it works out the map centre (the followed
// object's position on the ground plane, x and z), the heading and the markers: every active object
// carrying one of `markerTags` whose ground distance from the centre is at most zoomRadius, as an
// offset from the centre (x east, y north = world z). The followed object itself is never a marker.
// Without a followed object the camera's position is the centre; with neither the data keeps its
// last values and there are no markers. The marker buffer is reused from frame to frame.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/tags.h"

namespace lifesim {

struct NavMarker {
    Ref<GameObject> object;
    TagId tag = kUntagged;
    Vec2 offset;     // from the map centre, ground plane, metres
    float distance;  // length of offset
};

class NavigationHud : public Behaviour {
public:
    Ref<GameObject> playerCamera{"NavigationHud.playerCamera"};
    Ref<GameObject> playerTransform{"NavigationHud.playerTransform"};
    float zoomRadius = 100;  // metres shown from the centre to the map's edge
    std::vector<std::string> markerTags{"CP"};

    void set_player_camera(Ref<GameObject> camera) { playerCamera = camera; }
    void set_player_transform(Ref<GameObject> target) { playerTransform = target; }
    // Interns markerTags again after code changed them.
    void set_marker_tags(std::vector<std::string> tags);

    Vec2 map_center() const { return center_; }
    // Degrees clockwise from north (+z) of the camera's forward (else the followed object's), in
    // [0, 360). A forward pointing straight up or down keeps the last heading.
    float heading() const { return heading_; }
    float zoom_radius() const { return zoomRadius; }
    // Valid until the next refresh.
    std::span<const NavMarker> markers() const { return markers_; }

    // Recomputes now (late_update does it every frame).
    void refresh();
    void start() override;
    void late_update() override { refresh(); }
    static void describe(ClassBuilder<NavigationHud>& c);

private:
    void intern_tags();
    Vec2 center_;
    float heading_ = 0;
    std::vector<NavMarker> markers_;
    std::vector<TagId> tag_ids_;
    bool tags_interned_ = false;
};

}  // namespace lifesim
