// The renderer's set-up and frame: shader programs, buffers, and the order of the passes (the world
// pass in gl_world_pass.cpp, the interface pass in gl_ui_pass.cpp; meshes in gl_meshes.cpp).
#include "window/gl_renderer.h"

#include <algorithm>
#include <cstddef>

#include "window/gl_internal.h"

namespace lifesim::gl {

// Returns 0 and fills `error` when a stage or the link fails; otherwise the caller owns the
// program. The fragment stage is not tried after a failed vertex stage, so the first message is
// the one reported.
uint32_t Renderer::compile(const char* vs, const char* fs, std::string& error, const char* defines) {
    auto stage = [&](GLenum type, const char* body) -> GLuint {
        GLuint s = glCreateShader(type);
        const char* header = !es_ ? kDesktopHeader : type == GL_VERTEX_SHADER ? kEsVertexHeader : kEsHeader;
        // GLSL wants the version line before anything else, so the header leads and the defines
        // follow it, ahead of the body that tests them.
        const char* parts[3] = {header, defines, body};
        glShaderSource(s, 3, parts, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buf[1024] = {};
            glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
            error = std::string("shader does not compile: ") + buf;
            glDeleteShader(s);
            return 0;
        }
        return s;
    };
    GLuint v = stage(GL_VERTEX_SHADER, vs), f = v ? stage(GL_FRAGMENT_SHADER, fs) : 0;
    if (!v || !f) return 0;
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // A shader attached to a program is only marked here and goes away together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[1024] = {};
        glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
        error = std::string("shaders do not link: ") + buf;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// A program of 0 yields the default record, whose id of 0 tells init that compiling failed.
// Uniforms a variant does not use get location -1, which GL ignores when they are set.
Renderer::MeshProgram Renderer::locate(uint32_t program) {
    MeshProgram p;
    if (!program) return p;
    auto at = [&](const char* name) { return glGetUniformLocation(program, name); };
    p.id = program;
    p.vp = at("u_vp"), p.light = at("u_light"), p.unlit = at("u_unlit");
    p.sun_color = at("u_sun_color"), p.ambient = at("u_ambient");
    p.point_count = at("u_point_count"), p.point_pos = at("u_point_pos"), p.point_color = at("u_point_color");
    p.spot_count = at("u_spot_count"), p.spot_pos = at("u_spot_pos"), p.spot_dir = at("u_spot_dir");
    p.spot_color = at("u_spot_color");
    return p;
}

// Relies on lights_, so apply_lights must have run for this frame.
void Renderer::use_mesh_program(bool textured) { glUseProgram(mesh_[lights_][textured ? 1 : 0].id); }

void Renderer::set_unlit(bool unlit) {
    // A uniform belongs to one program, so both need the value. Counting down makes the untextured
    // program the last one bound.
    for (int t = 1; t >= 0; --t) {
        glUseProgram(mesh_[lights_][t].id);
        glUniform1i(mesh_[lights_][t].unlit, unlit ? 1 : 0);
    }
}

bool Renderer::init(bool es, std::string& error) {
    es_ = es;
    // Indexed like mesh_: first by point or spot lights, then by texture.
    const char* defines[2][2] = {{"", "#define TEXTURED 1\n"},
                                 {"#define LOCAL_LIGHTS 1\n", "#define LOCAL_LIGHTS 1\n#define TEXTURED 1\n"}};
    bool compiled = true;
    for (int l = 0; l < 2; ++l)
        for (int t = 0; t < 2; ++t) {
            if (compiled) mesh_[l][t] = locate(compile(kMeshVs, kMeshFs, error, defines[l][t]));
            // After one failure the remaining programs are skipped, which keeps the first message
            // in `error`.
            compiled = compiled && mesh_[l][t].id;
        }
    sky_program_ = compiled ? compile(kSkyVs, kSkyFs, error) : 0;
    ui_program_ = sky_program_ ? compile(kUiVs, kUiFs, error) : 0;
    ui_plain_program_ = ui_program_ ? compile(kUiVs, kUiPlainFs, error) : 0;
    if (!ui_plain_program_) return false;
    u_sky_top_ = glGetUniformLocation(sky_program_, "u_top");
    u_sky_bottom_ = glGetUniformLocation(sky_program_, "u_bottom");
    u_screen_ = glGetUniformLocation(ui_program_, "u_screen");
    u_plain_screen_ = glGetUniformLocation(ui_plain_program_, "u_screen");

    // The sky's vertex array gets no attributes, but a core context refuses to draw without one
    // bound.
    glGenVertexArrays(1, &sky_vao_);
    build_meshes();

    glGenVertexArrays(1, &ui_vao_);
    glGenBuffers(1, &ui_vbo_);
    glBindVertexArray(ui_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, ui_vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVert), reinterpret_cast<void*>(offsetof(UiVert, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVert), reinterpret_cast<void*>(offsetof(UiVert, uv)));
    glEnableVertexAttribArray(2);
    // Colour bytes are normalised: 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVert),
                          reinterpret_cast<void*>(offsetof(UiVert, color)));
    glBindVertexArray(0);

    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = upload_texture(1, 1, white, false);
    // The table is indexed by texture name, so it must reach up to white_. The font atlas is not
    // marked opaque in it, which makes text blend.
    opaque_textures_.assign(size_t(white_) + 1, 0);
    opaque_textures_[white_] = 1;
    build_font();
    // These are starting sizes, not limits; they spare the first frames repeated growth.
    ui_verts_.reserve(16384);
    batches_.reserve(256);
    tri_list_.reserve(4096);
    codepoints_.reserve(1024);
    particle_verts_.reserve(6 * 1024);
    staged_.reserve(4096);
    instances_.reserve(4096);
    opaque_.reserve(4096);
    ordered_.reserve(1024);
    return true;
}

void Renderer::shutdown() {
    // Unknown sprite names are stored with white_ as their texture, possibly several times. It is
    // skipped here and deleted once further down.
    for (auto& [name, t] : sprites_)
        if (t != white_) glDeleteTextures(1, &t);
    sprites_.clear();
    for (Mesh& m : meshes_) {
        glDeleteBuffers(1, &m.vbo);
        glDeleteVertexArrays(1, &m.vao);
    }
    for (Mesh& m : meshes_) glDeleteBuffers(1, &m.ebo);
    // Names that are still 0 are ignored by the delete calls. The context must still be current.
    glDeleteBuffers(1, &instance_vbo_);
    glDeleteBuffers(1, &particle_vbo_);
    glDeleteVertexArrays(1, &particle_vao_);
    glDeleteBuffers(1, &ui_vbo_);
    glDeleteVertexArrays(1, &ui_vao_);
    glDeleteVertexArrays(1, &sky_vao_);
    glDeleteTextures(1, &white_);
    glDeleteTextures(1, &font_texture_);
    for (auto& pair : mesh_)
        for (MeshProgram& p : pair) glDeleteProgram(p.id);
    glDeleteProgram(sky_program_);
    glDeleteProgram(ui_program_);
    glDeleteProgram(ui_plain_program_);
}

void Renderer::draw(World& world, const UiLayout& layout, Vec2 size, const Selectable* pressed, double time) {
    glViewport(0, 0, GLsizei(size.x), GLsizei(size.y));
    // The scissor test also limits glClear, so it has to be off for the whole frame to be cleared.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A height of 0, as with a minimised window, divides by 1 instead. The interface follows the
    // world so that it lies on top.
    draw_world(world, size.x / std::max(size.y, 1.0f), time);
    draw_ui(layout, size, pressed);
}

}  // namespace lifesim::gl
