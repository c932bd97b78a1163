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
        uint32_t vao = 0, vbo = 0;
        int32_t count = 0;
    };
    struct Glyph {
        float x0, y0, x1, y1;  // offsets from the pen at the line top, in atlas font pixels
        float u0, v0, u1, v1;
        float advance;
    };
    struct Batch {
        uint32_t texture;
        int32_t first, count;
    };

    // The mesh program's uniform locations; there are two programs, with and without point and spot
    // lights, and the world pass uses the one the scene's lights need.
    struct MeshProgram {
        uint32_t id = 0;
        int32_t mvp = -1, model = -1, normal = -1, color = -1, textured = -1, light = -1, unlit = -1;
        int32_t sun_color = -1, ambient = -1, point_count = -1, point_pos = -1, point_color = -1, spot_count = -1,
                spot_pos = -1, spot_dir = -1, spot_color = -1;
    };

    // `fs_defines` goes between the version line and the fragment shader's body.
    uint32_t compile(const char* vs, const char* fs, std::string& error, const char* fs_defines = "");
    static MeshProgram locate(uint32_t program);
    // Binds `p` and makes its locations the current ones (u_mvp_, ...).
    void use_mesh_program(const MeshProgram& p);
    void build_meshes();
    void build_font();
    uint32_t sprite_texture(const std::string& name);
    const Glyph* glyph(uint32_t codepoint) const;
    void draw_sky(Color top, Color bottom);
    // Binds the mesh program the live lights need and sets its light uniforms (gl_lights.cpp).
    void apply_lights();
    void draw_world(World& world, float aspect, double time);
    void draw_ui(const UiLayout& layout, Vec2 size, const Selectable* pressed);
    void add_ui_triangle(const UiVert& a, const UiVert& b, const UiVert& c, uint32_t texture);
    void add_text(const UiElement& e, const UiMesh& mesh, Vec2 origin, float scale, const uint8_t tint[4]);

    bool es_ = false;
    MeshProgram mesh_plain_, mesh_lit_;
    uint32_t mesh_program_ = 0, ui_program_ = 0, sky_program_ = 0;  // mesh_program_: the one in use
    int32_t u_mvp_ = -1, u_model_ = -1, u_normal_ = -1, u_color_ = -1, u_textured_ = -1, u_light_ = -1,
            u_unlit_ = -1;
    int32_t u_sun_color_ = -1, u_ambient_ = -1, u_point_count_ = -1, u_point_pos_ = -1, u_point_color_ = -1,
            u_spot_count_ = -1, u_spot_pos_ = -1, u_spot_dir_ = -1, u_spot_color_ = -1;
    int32_t u_screen_ = -1, u_sky_top_ = -1, u_sky_bottom_ = -1;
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
    std::vector<UiVert> ui_verts_;
    std::vector<Batch> batches_;
    std::vector<UiVertex> tri_list_;
    std::vector<uint32_t> codepoints_;
    std::vector<Vertex3> particle_verts_;
    uint32_t particle_vao_ = 0, particle_vbo_ = 0;
    size_t particle_capacity_ = 0;
};

}  // namespace gl
}  // namespace lifesim
