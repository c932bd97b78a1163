// Widget geometry: the vertices a widget is drawn with, and the hook that lets a behaviour rewrite
// them.
//
// Each widget (Text, Image) builds its geometry into a UiMesh whenever its rectangle, colour, fill,
// sprite or text changed since the last build. The mesh is then handed to every MeshEffect on the
// widget's object, in component order, and what they leave is what the front end draws.
//
// Positions are in canvas units in the widget's own space: the origin is the widget's pivot, x to
// the right, y up (so a widget of size w×h with pivot (0.5, 0.5) spans -w/2..w/2, -h/2..h/2).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/behaviour.h"
#include "engine/math.h"
#include "engine/registry.h"

namespace lifesim {

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    friend constexpr bool operator==(Vec4, Vec4) = default;
};

// A 32-bit colour, 8 bits a channel.
struct Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    friend constexpr bool operator==(Color32, Color32) = default;
};

// Each channel clamped to 0..1, times 255, rounded to the nearest whole number.
Color32 to_color32(Color c);
Color to_color(Color32 c);

// Scene form: [r, g, b] or [r, g, b, a] with whole numbers 0..255 (alpha 255 when left out), or
// "#RRGGBB" / "#RRGGBBAA".
template <>
struct Codec<Color32> {
    static std::string type_name() { return "colour32"; }
    static void read(Color32& v, const JsonView& j, ReadContext& c);
    static nlohmann::json write(const Color32& v);
};

struct UiVertex {
    Vec3 position;
    Vec3 normal{0, 0, -1};
    Vec4 tangent{1, 0, 0, -1};
    Color32 color;
    Vec2 uv0;
    friend constexpr bool operator==(const UiVertex&, const UiVertex&) = default;
};

// A widget's mesh under construction: vertices and triangles (three indices each; the winding does
// not matter, the front end draws both faces). Clearing keeps the buffers' capacity, so rebuilding a
// widget of the same shape allocates nothing.
class UiMesh {
public:
    int32_t vertex_count() const { return int32_t(vertices_.size()); }
    int32_t index_count() const { return int32_t(indices_.size()); }
    std::span<const UiVertex> vertices() const { return vertices_; }
    std::span<const int32_t> indices() const { return indices_; }

    void clear() {
        vertices_.clear();
        indices_.clear();
    }
    void add_vertex(const UiVertex& v) { vertices_.push_back(v); }
    void add_vertex(Vec3 position, Color32 color, Vec2 uv0);
    // Indices into the vertices added so far. An index out of range is a programming error (asserts).
    void add_triangle(int32_t a, int32_t b, int32_t c);

    // Vertex i (0 <= i < vertex_count(); asserts otherwise).
    const UiVertex& vertex(int32_t i) const;
    void set_vertex(int32_t i, const UiVertex& v);

    // The mesh as a triangle list: three vertices for every triangle, in order (a vertex shared by
    // two triangles appears twice). `out` is cleared first.
    void read_triangle_list(std::vector<UiVertex>& out) const;
    // Adds the triangles of a triangle list (every three vertices one triangle; a trailing one or two
    // vertices are ignored).
    void add_triangle_list(std::span<const UiVertex> list);
    // Adds a quad of four corners in order (bottom-left, top-left, top-right, bottom-right), as two
    // triangles (0, 1, 2) and (2, 3, 0).
    void add_quad(const UiVertex& bl, const UiVertex& tl, const UiVertex& tr, const UiVertex& br);

private:
    std::vector<UiVertex> vertices_;
    std::vector<int32_t> indices_;
};

// Base of behaviours that rewrite a widget's geometry. Every MeshEffect on a widget's object receives
// the freshly built mesh each time the widget rebuilds it, whether or not the effect is enabled: an
// effect that should only act while active checks is_active() itself. Enabling or disabling an
// effect, or deactivating its object, makes the widget rebuild; an effect whose own settings change
// calls set_vertices_dirty().
class MeshEffect : public Behaviour {
public:
    virtual void modify_mesh(UiMesh& mesh) = 0;
    // Enabled and on an object active in the hierarchy.
    bool is_active() const { return is_active_and_enabled(); }
    // Asks the widget on this object (if any) to rebuild its geometry before it is next drawn.
    void set_vertices_dirty();
};

}  // namespace lifesim
