/*
 * Converts colours between floats, bytes and JSON, and collects UI geometry as vertices plus
 * triangle indices. Vertices must be added before the triangles that refer to them.
 * read_triangle_list unrolls a mesh into separate corners, and add_triangle_list appends such a
 * list back, so geometry can be edited in that form. MeshEffect forwards its dirty flag to the
 * Graphic on the same object.
 */
#include "engine/ui_mesh.h"

#include <cassert>
#include <cmath>

#include "engine/game_object.h"
#include "engine/ui.h"

namespace lifesim {

namespace {
uint8_t channel8(float v) { return uint8_t(std::lround(clamp01(v) * 255.0f)); }

int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}
}  // namespace

Color32 to_color32(Color c) { return {channel8(c.r), channel8(c.g), channel8(c.b), channel8(c.a)}; }
Color to_color(Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

void Codec<Color32>::read(Color32& v, const JsonView& j, ReadContext& c) {
    static constexpr const char* kExpected = "a colour [r, g, b] or [r, g, b, a] of whole numbers 0..255, or \"#RRGGBB\"";
    if (j.is_string()) {
        std::string_view s = j.as_string();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return c.fail(kExpected, j);
        // Alpha starts at 255, so a colour given without it is opaque.
        uint8_t ch[4] = {255, 255, 255, 255};
        for (size_t i = 1; i + 1 < s.size(); i += 2) {
            int hi = hex_digit(s[i]), lo = hex_digit(s[i + 1]);
            if (hi < 0 || lo < 0) return c.fail(kExpected, j);
            // i is 1, 3, 5 and perhaps 7, so i / 2 gives channels 0 to 3. In "#FF8000" the pair at
            // 3 is 8 * 16 + 0 = 128, for green.
            ch[i / 2] = uint8_t(hi * 16 + lo);
        }
        v = {ch[0], ch[1], ch[2], ch[3]};
        return;
    }
    if (!j.is_array() || j.size() < 3 || j.size() > 4) return c.fail(kExpected, j);
    std::vector<JsonView> items;
    j.elements(items);
    uint8_t ch[4] = {255, 255, 255, 255};
    for (size_t i = 0; i < items.size() && i < 4; ++i) {
        ReadContext::Scope s(c, i);
        // The range is checked before the narrowing cast, which would turn 256 into 0.
        if (!items[i].is_integer() || items[i].as_int64() < 0 || items[i].as_int64() > 255)
            return c.fail("a whole number 0..255", items[i]);
        ch[i] = uint8_t(items[i].as_int64());
    }
    // Assigned only once every item has passed; a failed read leaves `v` as it was.
    v = {ch[0], ch[1], ch[2], ch[3]};
}

nlohmann::json Codec<Color32>::write(const Color32& v) { return nlohmann::json::array({v.r, v.g, v.b, v.a}); }

void UiMesh::add_vertex(Vec3 position, Color32 color, Vec2 uv0) {
    UiVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    vertices_.push_back(v);
}

void UiMesh::add_triangle(int32_t a, int32_t b, int32_t c) {
    // Checked by assert alone, so builds with NDEBUG do not test the indices.
    assert(a >= 0 && b >= 0 && c >= 0 && a < vertex_count() && b < vertex_count() && c < vertex_count() &&
           "UiMesh::add_triangle: index past the vertices added so far");
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
}

const UiVertex& UiMesh::vertex(int32_t i) const {
    assert(i >= 0 && i < vertex_count() && "UiMesh::vertex: index out of range");
    return vertices_[size_t(i)];
}

void UiMesh::set_vertex(int32_t i, const UiVertex& v) {
    assert(i >= 0 && i < vertex_count() && "UiMesh::set_vertex: index out of range");
    vertices_[size_t(i)] = v;
}

void UiMesh::read_triangle_list(std::vector<UiVertex>& out) const {
    out.clear();
    out.reserve(indices_.size());
    // A shared vertex is copied once per use: one quad has 4 vertices and gives 6 entries.
    for (int32_t i : indices_) out.push_back(vertices_[size_t(i)]);
}

void UiMesh::add_triangle_list(std::span<const UiVertex> list) {
    // One or two vertices left over at the end are ignored. `list` must not point into this mesh,
    // since push_back can move its storage.
    for (size_t i = 0; i + 2 < list.size(); i += 3) {
        const int32_t base = vertex_count();
        vertices_.push_back(list[i]);
        vertices_.push_back(list[i + 1]);
        vertices_.push_back(list[i + 2]);
        indices_.push_back(base);
        indices_.push_back(base + 1);
        indices_.push_back(base + 2);
    }
}

void UiMesh::add_quad(const UiVertex& bl, const UiVertex& tl, const UiVertex& tr, const UiVertex& br) {
    const int32_t base = vertex_count();
    vertices_.push_back(bl);
    vertices_.push_back(tl);
    vertices_.push_back(tr);
    vertices_.push_back(br);
    // Two triangles, 0-1-2 and 2-3-0, share the diagonal from bottom left to top right.
    for (int32_t k : {0, 1, 2, 2, 3, 0}) indices_.push_back(base + k);
}

void MeshEffect::set_vertices_dirty() {
    if (auto g = game_object().get_component<Graphic>()) g->set_vertices_dirty();
}

}  // namespace lifesim
