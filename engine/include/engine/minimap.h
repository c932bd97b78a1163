// The minimap: the town drawn from above in a UI widget, from a NavigationHud's data.
//
// When it starts it takes the ground shapes of `mapRoot`: every active box, plane or cylinder mesh
// renderer below it whose footprint is at least `minFootprint` metres long on one side (roads,
// ground, lots, walls and buildings; furniture and props are left out), as a rotated rectangle in
// its renderer's colour, drawn lowest first so that roofs cover the roads they stand by. Every frame
// it draws them around the map centre of the NavigationHud (on this object, or `hud`), turned so
// that the camera's heading points up and scaled so that the hud's zoomRadius reaches the
// rectangle's half width, cut to the widget's rectangle. On top: the player as an arrow at the
// centre pointing where the followed object faces, and the current checkpoint (the first active
// object tagged `checkpointTag`) as a dot, or, when it lies beyond the map, as a compass arrow on
// the map's edge pointing at it. Rebuilding reuses the mesh's buffers: no allocation per frame.
#pragma once

#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/nav_hud.h"
#include "engine/ui.h"

namespace lifesim {

class MinimapView : public Graphic {
public:
    Ref<NavigationHud> hud;     // empty: the NavigationHud on this object
    Ref<GameObject> mapRoot;    // the town; empty: no shapes, only the player and the checkpoint
    float minFootprint = 3.0f;  // metres
    std::string checkpointTag = "CP";
    Color playerColor{1.0f, 0.92f, 0.23f, 1};
    Color checkpointColor{1.0f, 0.32f, 0.2f, 1};
    float markerSize = 12;  // canvas units: the dot's and the arrows' size

    struct Shape {
        Vec2 center;    // ground plane: x east, y north (world z)
        Vec2 half;      // half extents along its own axes
        float yaw = 0;  // radians, clockwise from north
        Color32 color;
        float top = 0;  // for the drawing order
    };
    std::span<const Shape> shapes() const { return shapes_; }
    // Where the checkpoint was drawn last, in the widget's space, and whether it was on the map (a dot)
    // or on its edge (the compass arrow). No checkpoint: false, false.
    bool checkpoint_shown() const { return cp_shown_; }
    bool checkpoint_on_map() const { return cp_on_map_; }
    Vec2 checkpoint_point() const { return cp_point_; }
    // Takes the shapes of mapRoot again (after the town changed).
    void collect_shapes();

    void start() override;
    static void describe(ClassBuilder<MinimapView>& c);

protected:
    void populate_mesh(UiMesh& mesh, const UiRect& local) override;
    bool content_changed() const override { return true; }  // the map moves with the player
    void capture_content() override {}

private:
    std::vector<Shape> shapes_;
    bool cp_shown_ = false, cp_on_map_ = false;
    Vec2 cp_point_;
};

}  // namespace lifesim
