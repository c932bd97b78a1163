// A two-colour gradient over a widget (text label, image, button face): recolours the vertices of
// the widget's mesh each time it is rebuilt, bottom to top or left to right across the widget's own
// vertices. Only the colours change.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui_mesh.h"

namespace lifesim {

class CsGradient : public MeshEffect {
public:
    enum class Type : int32_t { Vertical = 0, Horizontal = 1 };

    Type GradientType = Type::Vertical;
    float Offset = 0;  // subtracted from the gradient factor
    Color32 StartColor{255, 255, 255, 255};
    Color32 EndColor{0, 0, 0, 255};

    // The widget's mesh as a triangle list, recoloured (shared vertices come out split). Leaves the
    // mesh untouched while the effect is not active.
    void ModifyMesh(UiMesh& mesh);
    // Recolours `vertices` in place along the gradient's axis. Nothing changes while the effect is
    // not active, for an empty list or for an unknown type.
    void ModifyVertices(std::vector<UiVertex>& vertices);

    void modify_mesh(UiMesh& mesh) override { ModifyMesh(mesh); }
    static void describe(ClassBuilder<CsGradient>& c);

private:
    std::vector<UiVertex> triangles_;  // kept between rebuilds, so a rebuild allocates nothing
};

}  // namespace lifesim
