// The OpenGL renderer of the window front end: the world through the current camera, then the user
// interface of every live canvas. Needs a current OpenGL 3.3 core (or ES 3) context.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/ui_layout.h"
#include "engine/ui_mesh.h"

namespace lifesim {

class World;
class Selectable;

namespace gl {

struct Vertex3 {
    float pos[3];
    float normal[3];
    float uv[2];
};

// What each drawn copy of a mesh brings: the rows of its model matrix's 3×4 part and its colour.
struct Instance {
    float row[3][4];
    float color[4];
};

struct UiVert {
    float pos[2];
    float uv[2];
    uint8_t color[4];
};

class Renderer {
public:
    // `es`: the context is OpenGL ES 3 (only the shaders' version line differs).
    bool init(bool es, std::string& error);
    void shutdown();

    // Draws a frame of `size` pixels. `layout` must be updated for this frame; `pressed` is the widget
    // the pointer holds down (tinted), if any.
    void draw(World& world, const UiLayout& layout, Vec2 size, const Selectable* pressed, double time);

private:
    struct Mesh {
        uint32_t vao = 0, vbo = 0, ebo = 0;
        int32_t count = 0;  // indices
    };
    // A mesh renderer seen by the camera this frame: its mesh and texture, its distance along the
    // view (opaque ones are drawn near to far, so hidden pixels are rejected before shading) and
    // where its instance is in instances_.
    // `cull`: only its outside is drawn (an opaque closed mesh, not mirrored).
    struct DrawItem {
        uint32_t kind, texture;
        float depth;
        uint32_t instance;
        bool cull;
    };
    struct Glyph {
        float x0, y0, x1, y1;  // offsets from the pen at the line top, in atlas font pixels
        float u0, v0, u1, v1;
        float advance;
    };
    // `blend`: some of its pixels show what is below (a texture or a vertex with alpha below 1).
    struct Batch {
        uint32_t texture;
        int32_t first, count;
        bool blend;
    };

    // A mesh program's uniform locations. There are four programs: with and without point and spot
    // lights (the world pass uses the pair the scene's lights need), each untextured and textured.
    struct MeshProgram {
        uint32_t id = 0;
        int32_t vp = -1, light = -1, unlit = -1;
        int32_t sun_color = -1, ambient = -1, point_count = -1, point_pos = -1, point_color = -1, spot_count = -1,
                spot_pos = -1, spot_dir = -1, spot_color = -1;
    };

    // `defines` goes between the version line and each shader's body.
    uint32_t compile(const char* vs, const char* fs, std::string& error, const char* defines = "");
    static MeshProgram locate(uint32_t program);
    // Binds the untextured or textured program of this frame's lights.
    void use_mesh_program(bool textured);
    // Sets u_unlit in both programs of this frame's lights (and leaves the untextured one bound).
    void set_unlit(bool unlit);
    void build_meshes();
    void build_font();
    uint32_t sprite_texture(const std::string& name);
    const Glyph* glyph(uint32_t codepoint) const;
    // The sky's gradient over the whole view; `behind` draws it only where nothing is drawn yet.
    void draw_sky(Color top, Color bottom, bool behind = false);
    // Picks the mesh programs the live lights need and sets their light uniforms and `vp`
    // (gl_lights.cpp).
    void apply_lights(const float vp[16]);
    void draw_world(World& world, float aspect, double time);
    // Uploads instances_ and draws items [first, last) of `items`, one instanced draw per run of
    // the same mesh and texture.
    void upload_instances();
    void draw_items(const DrawItem* first, const DrawItem* last);
    void draw_ui(const UiLayout& layout, Vec2 size, const Selectable* pressed);
    void add_ui_triangle(const UiVert& a, const UiVert& b, const UiVert& c, uint32_t texture);
    void add_text(const UiElement& e, const UiMesh& mesh, Vec2 origin, float scale, const uint8_t tint[4]);

    bool es_ = false;
    MeshProgram mesh_[2][2];  // [point or spot lights][textured]
    int lights_ = 0;          // which pair this frame uses
    uint32_t ui_program_ = 0, ui_plain_program_ = 0, sky_program_ = 0;
    int32_t u_screen_ = -1, u_plain_screen_ = -1, u_sky_top_ = -1, u_sky_bottom_ = -1;
    Mesh meshes_[6];
    Mesh billboard_;
    uint32_t sky_vao_ = 0;
    uint32_t ui_vao_ = 0, ui_vbo_ = 0;
    size_t ui_vbo_capacity_ = 0;
    uint32_t white_ = 0;
    uint32_t font_texture_ = 0;
    float font_pixels_ = 0;  // size the font atlas was baked at (its line height in pixels)
    float em_pixels_ = 0;    // pixels of one em in the atlas: the text layout's sizes are ems
    std::vector<Glyph> ascii_;  // 0..255
    std::map<uint32_t, Glyph> glyphs_;
    std::map<std::string, uint32_t, std::less<>> sprites_;
    std::vector<uint8_t> opaque_textures_;  // by texture name: 1 when every texel's alpha is 1
    std::vector<UiVert> ui_verts_;
    std::vector<Batch> batches_;
    std::vector<UiVertex> tri_list_;
    std::vector<uint32_t> codepoints_;
    std::vector<Vertex3> particle_verts_;
    std::vector<Instance> staged_, instances_;  // in the order seen; in draw order
    std::vector<DrawItem> opaque_, ordered_;  // ordered_: translucent and markers, drawn in list order
    uint32_t instance_vbo_ = 0;
    size_t instance_capacity_ = 0;  // bytes
    uint32_t particle_vao_ = 0, particle_vbo_ = 0;
    size_t particle_capacity_ = 0;
};

}  // namespace gl
}  // namespace lifesim
