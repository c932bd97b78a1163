#include "window/gl_renderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/render_components.h"
#include "engine/sprites.h"
#include "engine/text_layout.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace lifesim::gl {

namespace {

// Shader bodies are written for both GLSL 3.30 core and GLSL ES 3.00: only the first line differs.
constexpr const char* kDesktopHeader = "#version 330 core\n";
constexpr const char* kEsHeader = "#version 300 es\nprecision mediump float;\n";

constexpr const char* kMeshVs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_mvp;
uniform mat3 u_normal;
out vec3 v_normal;
out vec2 v_uv;
void main() {
    v_normal = u_normal * a_normal;
    v_uv = a_uv;
    gl_Position = u_mvp * vec4(a_pos, 1.0);
}
)";

constexpr const char* kMeshFs = R"(
in vec3 v_normal;
in vec2 v_uv;
uniform vec4 u_color;
uniform vec3 u_light;
uniform sampler2D u_texture;
uniform int u_textured;
uniform int u_unlit;
out vec4 o_color;
void main() {
    vec4 c = u_color;
    if (u_textured != 0) c *= texture(u_texture, v_uv);
    if (u_unlit == 0) {
        float l = max(dot(normalize(v_normal), -u_light), 0.0);
        c.rgb *= 0.45 + 0.55 * l;
    }
    o_color = c;
}
)";

constexpr const char* kSkyVs = R"(
out float v_height;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    v_height = p.y * 0.5 + 0.5;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* kSkyFs = R"(
in float v_height;
uniform vec4 u_top;
uniform vec4 u_bottom;
out vec4 o_color;
void main() { o_color = mix(u_bottom, u_top, clamp(v_height, 0.0, 1.0)); }
)";

constexpr const char* kUiVs = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_pos / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kUiFs = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 o_color;
void main() { o_color = v_color * texture(u_texture, v_uv); }
)";

// Column-major 4×4 matrix.
struct Mat4 {
    float m[16];
};

Mat4 mul(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

// Left-handed (x right, y up, z forward) camera space to clip space.
Mat4 perspective(float fov_deg, float aspect, float n, float f) {
    const float t = 1.0f / std::tan(fov_deg * kDegToRad * 0.5f);
    Mat4 p{};
    p.m[0] = t / aspect;
    p.m[5] = t;
    p.m[10] = (f + n) / (f - n);
    p.m[11] = 1;
    p.m[14] = -2 * f * n / (f - n);
    return p;
}

Mat4 view_of(Vec3 pos, Quat rot) {
    const Vec3 r = rot * Vec3::right(), u = rot * Vec3::up(), f = rot * Vec3::forward();
    Mat4 v{};
    v.m[0] = r.x, v.m[4] = r.y, v.m[8] = r.z, v.m[12] = -dot(r, pos);
    v.m[1] = u.x, v.m[5] = u.y, v.m[9] = u.z, v.m[13] = -dot(u, pos);
    v.m[2] = f.x, v.m[6] = f.y, v.m[10] = f.z, v.m[14] = -dot(f, pos);
    v.m[15] = 1;
    return v;
}

Mat4 model_of(Vec3 pos, Quat rot, Vec3 s, float normal[9]) {
    const Vec3 r = rot * Vec3::right(), u = rot * Vec3::up(), f = rot * Vec3::forward();
    Mat4 m{};
    m.m[0] = r.x * s.x, m.m[1] = r.y * s.x, m.m[2] = r.z * s.x;
    m.m[4] = u.x * s.y, m.m[5] = u.y * s.y, m.m[6] = u.z * s.y;
    m.m[8] = f.x * s.z, m.m[9] = f.y * s.z, m.m[10] = f.z * s.z;
    m.m[12] = pos.x, m.m[13] = pos.y, m.m[14] = pos.z, m.m[15] = 1;
    auto inv = [](float v) { return std::fabs(v) > 1e-6f ? 1.0f / v : 0.0f; };
    const Vec3 cols[3] = {r * inv(s.x), u * inv(s.y), f * inv(s.z)};
    for (int c = 0; c < 3; ++c) normal[c * 3] = cols[c].x, normal[c * 3 + 1] = cols[c].y, normal[c * 3 + 2] = cols[c].z;
    return m;
}

void push_quad(std::vector<Vertex3>& v, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
    auto vert = [&](Vec3 p, float u, float w) { v.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {u, w}}); };
    vert(a, 0, 1), vert(b, 1, 1), vert(c, 1, 0);
    vert(c, 1, 0), vert(d, 0, 0), vert(a, 0, 1);
}

std::vector<Vertex3> box_mesh() {
    std::vector<Vertex3> v;
    const float h = 0.5f;
    push_quad(v, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {-h, -h, -h}, {0, 0, -1});
    push_quad(v, {h, h, h}, {-h, h, h}, {-h, -h, h}, {h, -h, h}, {0, 0, 1});
    push_quad(v, {h, h, -h}, {h, h, h}, {h, -h, h}, {h, -h, -h}, {1, 0, 0});
    push_quad(v, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-h, -h, h}, {-1, 0, 0});
    push_quad(v, {-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}, {0, 1, 0});
    push_quad(v, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
    return v;
}

// A surface of revolution around y: `profile` gives (radius, y, normal radius, normal y) at t in 0..1.
template <class F>
std::vector<Vertex3> revolve(int rings, int segments, F profile) {
    std::vector<Vertex3> v;
    auto at = [&](int i, int j) {
        const float t = float(i) / float(rings), a = 2 * 3.14159265f * float(j) / float(segments);
        float r, y, nr, ny;
        profile(t, r, y, nr, ny);
        const float c = std::cos(a), s = std::sin(a);
        return Vertex3{{r * c, y, r * s}, {nr * c, ny, nr * s}, {float(j) / float(segments), 1 - t}};
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            Vertex3 a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
            v.insert(v.end(), {a, b, c, c, d, a});
        }
    return v;
}

std::vector<Vertex3> sphere_mesh() {
    return revolve(16, 24, [](float t, float& r, float& y, float& nr, float& ny) {
        const float phi = 3.14159265f * t;
        nr = std::sin(phi), ny = -std::cos(phi);
        r = 0.5f * nr, y = 0.5f * ny;
    });
}

std::vector<Vertex3> capsule_mesh() {
    // Hemispheres of radius 0.25 on a cylinder, 1 tall overall and 0.5 across (scaled by the object).
    return revolve(24, 24, [](float t, float& r, float& y, float& nr, float& ny) {
        const float rad = 0.25f;
        if (t < 1.0f / 3) {
            const float phi = 3.14159265f * 0.5f * (t * 3);
            nr = std::sin(phi), ny = -std::cos(phi);
            r = rad * nr, y = -0.25f + rad * ny;
        } else if (t > 2.0f / 3) {
            const float phi = 3.14159265f * 0.5f * (1 + (t - 2.0f / 3) * 3);
            nr = std::sin(phi), ny = -std::cos(phi);
            r = rad * nr, y = 0.25f + rad * ny;
        } else {
            nr = 1, ny = 0, r = rad, y = -0.25f + (t - 1.0f / 3) * 1.5f;
        }
        r *= 2, nr *= 1;  // 0.5 across like the other round meshes
    });
}

std::vector<Vertex3> cylinder_mesh() {
    std::vector<Vertex3> v = revolve(1, 24, [](float t, float& r, float& y, float& nr, float& ny) {
        r = 0.5f, y = t - 0.5f, nr = 1, ny = 0;
    });
    for (int cap = 0; cap < 2; ++cap) {
        const float y = cap ? 0.5f : -0.5f, ny = cap ? 1.0f : -1.0f;
        for (int j = 0; j < 24; ++j) {
            const float a0 = 2 * 3.14159265f * float(j) / 24, a1 = 2 * 3.14159265f * float(j + 1) / 24;
            v.push_back({{0, y, 0}, {0, ny, 0}, {0.5f, 0.5f}});
            v.push_back({{0.5f * std::cos(a0), y, 0.5f * std::sin(a0)}, {0, ny, 0}, {0, 0}});
            v.push_back({{0.5f * std::cos(a1), y, 0.5f * std::sin(a1)}, {0, ny, 0}, {1, 0}});
        }
    }
    return v;
}

std::vector<Vertex3> plane_mesh() {  // 1×1 in x/z, facing up
    std::vector<Vertex3> v;
    push_quad(v, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}, {0, 1, 0});
    return v;
}

std::vector<Vertex3> quad_mesh() {  // 1×1 in x/y, facing -z (towards a camera looking along +z)
    std::vector<Vertex3> v;
    push_quad(v, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}, {0, 0, -1});
    return v;
}

uint32_t upload_texture(int w, int h, const uint8_t* rgba, bool smooth) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

// Decodes one UTF-8 character at `s[i]`, advancing i; malformed bytes read as U+FFFD.
uint32_t next_codepoint(const std::string& s, size_t& i) {
    const auto b = uint8_t(s[i++]);
    if (b < 0x80) return b;
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    if (extra == 0) return 0xFFFD;
    uint32_t cp = b & (0x3F >> extra);
    for (; extra > 0 && i < s.size() && (uint8_t(s[i]) & 0xC0) == 0x80; --extra) cp = (cp << 6) | (uint8_t(s[i++]) & 0x3F);
    return extra == 0 ? cp : 0xFFFD;
}

Color32 tinted(Color32 c, const uint8_t t[4]) {
    return {uint8_t(c.r * t[0] / 255), uint8_t(c.g * t[1] / 255), uint8_t(c.b * t[2] / 255),
            uint8_t(c.a * t[3] / 255)};
}

}  // namespace

uint32_t Renderer::compile(const char* vs, const char* fs, std::string& error) {
    const char* header = es_ ? kEsHeader : kDesktopHeader;
    auto stage = [&](GLenum type, const char* body) -> GLuint {
        GLuint s = glCreateShader(type);
        const char* parts[2] = {header, body};
        glShaderSource(s, 2, parts, nullptr);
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

bool Renderer::init(bool es, std::string& error) {
    es_ = es;
    mesh_program_ = compile(kMeshVs, kMeshFs, error);
    sky_program_ = mesh_program_ ? compile(kSkyVs, kSkyFs, error) : 0;
    ui_program_ = sky_program_ ? compile(kUiVs, kUiFs, error) : 0;
    if (!ui_program_) return false;
    u_mvp_ = glGetUniformLocation(mesh_program_, "u_mvp");
    u_normal_ = glGetUniformLocation(mesh_program_, "u_normal");
    u_color_ = glGetUniformLocation(mesh_program_, "u_color");
    u_textured_ = glGetUniformLocation(mesh_program_, "u_textured");
    u_light_ = glGetUniformLocation(mesh_program_, "u_light");
    u_unlit_ = glGetUniformLocation(mesh_program_, "u_unlit");
    u_sky_top_ = glGetUniformLocation(sky_program_, "u_top");
    u_sky_bottom_ = glGetUniformLocation(sky_program_, "u_bottom");
    u_screen_ = glGetUniformLocation(ui_program_, "u_screen");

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
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVert),
                          reinterpret_cast<void*>(offsetof(UiVert, color)));
    glBindVertexArray(0);

    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = upload_texture(1, 1, white, false);
    build_font();
    ui_verts_.reserve(16384);
    batches_.reserve(256);
    tri_list_.reserve(4096);
    codepoints_.reserve(1024);
    particle_verts_.reserve(6 * 1024);
    return true;
}

void Renderer::build_meshes() {
    const std::vector<Vertex3> data[6] = {box_mesh(), sphere_mesh(), capsule_mesh(), cylinder_mesh(), plane_mesh(), quad_mesh()};
    auto make = [](const std::vector<Vertex3>& d, GLenum usage) {
        Mesh m;
        glGenVertexArrays(1, &m.vao);
        glGenBuffers(1, &m.vbo);
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(d.size() * sizeof(Vertex3)), d.data(), usage);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex3), reinterpret_cast<void*>(offsetof(Vertex3, pos)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex3),
                              reinterpret_cast<void*>(offsetof(Vertex3, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex3), reinterpret_cast<void*>(offsetof(Vertex3, uv)));
        glBindVertexArray(0);
        m.count = int32_t(d.size());
        return m;
    };
    for (int i = 0; i < 6; ++i) meshes_[i] = make(data[i], GL_STATIC_DRAW);
    Mesh p = make({}, GL_DYNAMIC_DRAW);
    particle_vao_ = p.vao;
    particle_vbo_ = p.vbo;
}

void Renderer::build_font() {
    // The glyphs are baked once into an atlas: DejaVu Sans when the system has it, else the small
    // font built into Dear ImGui.
    ImFontAtlas atlas;
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    static const ImWchar ranges[] = {0x0020, 0x024F, 0x2013, 0x2026, 0x20AC, 0x20AC, 0x2190, 0x2193,
                                     0x2605, 0x2606, 0x2713, 0x2717, 0xFFFD, 0xFFFD, 0};
    ImFont* font = nullptr;
    const char* candidates[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                "/usr/share/fonts/TTF/DejaVuSans.ttf"};
    for (const char* file : candidates) {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) continue;
        font = atlas.AddFontFromFileTTF(file, 40.0f, &cfg, ranges);
        if (font) break;
    }
    if (!font) {
        log::info("window: DejaVu Sans not found; text uses the built-in fallback font");
        font = atlas.AddFontDefault();
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    font_texture_ = upload_texture(w, h, pixels, true);
    font_pixels_ = font->FontSize;
    auto convert = [&](const ImFontGlyph& g) {
        return Glyph{g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1, g.AdvanceX};
    };
    ascii_.assign(256, Glyph{0, 0, 0, 0, 0, 0, 0, 0, -1});
    for (int i = 0; i < font->Glyphs.Size; ++i) {
        const ImFontGlyph& g = font->Glyphs[i];
        if (g.Codepoint < 256)
            ascii_[g.Codepoint] = convert(g);
        else
            glyphs_[g.Codepoint] = convert(g);
    }
    // The atlas is baked by line height, the layout measures in ems: the advance of one glyph in
    // both ties them (the fallback font's differ, its glyphs are then only centred in their cells).
    em_pixels_ = font_pixels_;
    if (ascii_['n'].advance > 0) em_pixels_ = ascii_['n'].advance / text_layout::advance('n');
}

const Renderer::Glyph* Renderer::glyph(uint32_t cp) const {
    if (cp < 256) return ascii_[cp].advance >= 0 ? &ascii_[cp] : nullptr;
    auto it = glyphs_.find(cp);
    if (it != glyphs_.end()) return &it->second;
    it = glyphs_.find(0xFFFD);
    return it != glyphs_.end() ? &it->second : nullptr;
}

uint32_t Renderer::sprite_texture(const std::string& name) {
    if (name.empty()) return white_;
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second;
    // First use of a sprite: upload it once (an unknown name draws the plain colour).
    uint32_t t = white_;
    if (const Sprite* s = SpriteLibrary::get().find(name))
        t = upload_texture(s->width, s->height, s->rgba.data(), true);
    sprites_.emplace(name, t);
    return t;
}

void Renderer::shutdown() {
    for (auto& [name, t] : sprites_)
        if (t != white_) glDeleteTextures(1, &t);
    sprites_.clear();
    for (Mesh& m : meshes_) {
        glDeleteBuffers(1, &m.vbo);
        glDeleteVertexArrays(1, &m.vao);
    }
    glDeleteBuffers(1, &particle_vbo_);
    glDeleteVertexArrays(1, &particle_vao_);
    glDeleteBuffers(1, &ui_vbo_);
    glDeleteVertexArrays(1, &ui_vao_);
    glDeleteVertexArrays(1, &sky_vao_);
    glDeleteTextures(1, &white_);
    glDeleteTextures(1, &font_texture_);
    glDeleteProgram(mesh_program_);
    glDeleteProgram(sky_program_);
    glDeleteProgram(ui_program_);
}

void Renderer::draw_sky(Color top, Color bottom) {
    glDisable(GL_DEPTH_TEST);
    glUseProgram(sky_program_);
    glUniform4f(u_sky_top_, top.r, top.g, top.b, 1);
    glUniform4f(u_sky_bottom_, bottom.r, bottom.g, bottom.b, 1);
    glBindVertexArray(sky_vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void Renderer::draw(World& world, const UiLayout& layout, Vec2 size, const Selectable* pressed, double time) {
    glViewport(0, 0, GLsizei(size.x), GLsizei(size.y));
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_world(world, size.x / std::max(size.y, 1.0f), time);
    draw_ui(layout, size, pressed);
}

void Renderer::draw_world(World& world, float aspect, double time) {
    Ref<Camera> cam_ref = Camera::current();
    Camera* cam = cam_ref.try_get();
    if (!cam) {
        // No camera: the sky alone, as an empty scene would show it.
        const Sky& s = sky();
        draw_sky(s.at(1), s.at(0));
        return;
    }
    switch (cam->clearFlags) {
        case CameraClearFlags::Skybox: {
            const Sky& s = sky();
            draw_sky(s.at(1), s.at(0));
            break;
        }
        case CameraClearFlags::SolidColor:
            draw_sky(cam->backgroundColor, cam->backgroundColor);
            break;
        case CameraClearFlags::Depth:
        case CameraClearFlags::Nothing:
            break;
    }
    const GameObject& co = cam->game_object();
    const Mat4 vp = mul(perspective(cam->fieldOfView, aspect, std::max(cam->nearClipPlane, 0.001f),
                                    std::max(cam->farClipPlane, cam->nearClipPlane + 0.01f)),
                        view_of(co.position(), co.rotation()));

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);  // meshes are drawn from both sides
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(mesh_program_);
    const Vec3 light = Vec3{0.35f, -0.8f, 0.45f}.normalized();
    glUniform3f(u_light_, light.x, light.y, light.z);
    glUniform1i(u_unlit_, 0);
    glActiveTexture(GL_TEXTURE0);

    auto draw_mesh = [&](const Mesh& mesh, Vec3 pos, Quat rot, Vec3 scl, Color c, uint32_t texture) {
        float nm[9];
        const Mat4 mvp = mul(vp, model_of(pos, rot, scl, nm));
        glUniformMatrix4fv(u_mvp_, 1, GL_FALSE, mvp.m);
        glUniformMatrix3fv(u_normal_, 1, GL_FALSE, nm);
        glUniform4f(u_color_, c.r, c.g, c.b, c.a);
        glUniform1i(u_textured_, texture != 0);
        glBindTexture(GL_TEXTURE_2D, texture ? texture : white_);
        glBindVertexArray(mesh.vao);
        glDrawArrays(GL_TRIANGLES, 0, mesh.count);
    };

    for (MeshRenderer* r : MeshRenderer::live()) {
        const GameObject& o = r->game_object();
        const int kind = std::clamp(int(r->mesh), 0, 5);
        const Material* m = r->material_asset();
        const uint32_t tex = m && !m->mainTexture.name.empty() ? sprite_texture(m->mainTexture.name) : 0;
        draw_mesh(meshes_[kind], o.position(), o.rotation(), o.lossy_scale(), r->effective_color(), tex);
    }

    // Active checkpoints: a glowing, gently pulsing column the player can see from afar, fading out
    // as the camera comes close so that it never fills the view.
    glUniform1i(u_unlit_, 1);
    glDepthMask(GL_FALSE);
    const float pulse = 0.5f + 0.5f * float(std::sin(time * 3.0));
    for (const Ref<GameObject>& ref : world.find_all_with_tag(find_tag("CP"))) {
        const GameObject* o = ref.try_get();
        if (!o) continue;
        const Vec3 p = o->position();
        const float seen = marker_visibility(co.position(), p);
        if (seen > 0)
            draw_mesh(meshes_[3], p + Vec3{0, 2.0f, 0}, Quat::identity(), {2.4f, 4.0f, 2.4f},
                      {1.0f, 0.85f, 0.1f, (0.25f + 0.15f * pulse) * seen}, 0);
        // The ring on the ground stays: it shows where to stand.
        draw_mesh(meshes_[3], p + Vec3{0, 0.05f, 0}, Quat::identity(), {3.0f, 0.1f, 3.0f},
                  {1.0f, 0.95f, 0.3f, 0.6f}, 0);
    }

    // Particles: camera-facing squares, one draw per system in the system's start colour (what every
    // particle is emitted with).
    const Quat cam_rot = co.rotation();
    const Vec3 right = cam_rot * Vec3::right(), up = cam_rot * Vec3::up();
    const Vec3 back = -(cam_rot * Vec3::forward());
    float ident_nm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    glUniformMatrix3fv(u_normal_, 1, GL_FALSE, ident_nm);
    glUniformMatrix4fv(u_mvp_, 1, GL_FALSE, vp.m);
    glUniform1i(u_textured_, 0);
    glBindTexture(GL_TEXTURE_2D, white_);
    auto visit = [&](auto&& self, const GameObject& o) -> void {
        if (!o.active_in_hierarchy()) return;
        for (Behaviour* b : o.behaviours()) {
            auto* ps = dynamic_cast<ParticleSystem*>(b);
            if (!ps || !ps->is_active_and_enabled() || ps->particle_count() == 0) continue;
            particle_verts_.clear();
            for (const Particle& p : ps->particles()) {
                const float h = p.size * 0.5f;
                const Vec3 a = p.position - right * h - up * h, b2 = p.position + right * h - up * h,
                           c = p.position + right * h + up * h, d = p.position - right * h + up * h;
                const Vertex3 va{{a.x, a.y, a.z}, {back.x, back.y, back.z}, {0, 0}};
                const Vertex3 vb{{b2.x, b2.y, b2.z}, {back.x, back.y, back.z}, {0, 0}};
                const Vertex3 vc{{c.x, c.y, c.z}, {back.x, back.y, back.z}, {0, 0}};
                const Vertex3 vd{{d.x, d.y, d.z}, {back.x, back.y, back.z}, {0, 0}};
                particle_verts_.insert(particle_verts_.end(), {va, vb, vc, vc, vd, va});
            }
            const Color c = ps->startColor;
            glUniform4f(u_color_, c.r, c.g, c.b, c.a);
            glBindVertexArray(particle_vao_);
            glBindBuffer(GL_ARRAY_BUFFER, particle_vbo_);
            const size_t bytes = particle_verts_.size() * sizeof(Vertex3);
            if (bytes > particle_capacity_) {
                particle_capacity_ = std::max(bytes, particle_capacity_ * 2);
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(particle_capacity_), nullptr, GL_DYNAMIC_DRAW);
            }
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), particle_verts_.data());
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(particle_verts_.size()));
        }
        for (const GameObject* child : o.children()) self(self, *child);
    };
    for (const GameObject* root : world.roots()) visit(visit, *root);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
}

void Renderer::add_ui_triangle(const UiVert& a, const UiVert& b, const UiVert& c, uint32_t texture) {
    if (batches_.empty() || batches_.back().texture != texture)
        batches_.push_back({texture, int32_t(ui_verts_.size()), 0});
    ui_verts_.push_back(a);
    ui_verts_.push_back(b);
    ui_verts_.push_back(c);
    batches_.back().count += 3;
}

void Renderer::add_text(const UiElement& e, const UiMesh& mesh, Vec2 origin, float scale, const uint8_t tint[4]) {
    const auto* text = static_cast<const Text*>(e.graphic);
    codepoints_.clear();
    for (size_t i = 0; i < text->text.size();) {
        const uint32_t cp = next_codepoint(text->text, i);
        if (cp != ' ' && cp != '\t' && cp != '\n' && cp != '\r') codepoints_.push_back(cp);
    }
    if (codepoints_.empty()) return;
    mesh.read_triangle_list(tri_list_);
    const float px = float(std::max(text->shown_font_size(), 0)) * scale;  // font size in pixels (after fitting)
    const float s = px / em_pixels_;
    const size_t quads = tri_list_.size() / 6;
    for (size_t q = 0; q < quads; ++q) {
        // The cell this glyph belongs in (effects such as shadows repeat the whole text).
        const UiVertex* v = &tri_list_[q * 6];
        Vec2 lo{v[0].position.x, v[0].position.y}, hi = lo;
        for (int k = 1; k < 6; ++k) {
            lo.x = std::min(lo.x, v[k].position.x), lo.y = std::min(lo.y, v[k].position.y);
            hi.x = std::max(hi.x, v[k].position.x), hi.y = std::max(hi.y, v[k].position.y);
        }
        const Glyph* g = glyph(codepoints_[q % codepoints_.size()]);
        if (!g) continue;
        // Corner colours: bottom-left, top-left, top-right, bottom-right of the cell.
        Color32 corner[4] = {v[0].color, v[0].color, v[0].color, v[0].color};
        const Vec2 mid{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f};
        for (int k = 0; k < 6; ++k) {
            const bool right = v[k].position.x > mid.x, top = v[k].position.y > mid.y;
            corner[right ? (top ? 2 : 3) : (top ? 1 : 0)] = v[k].color;
        }
        const float cell_w = (hi.x - lo.x) * scale, cell_h = (hi.y - lo.y) * scale;
        const float left = origin.x + lo.x * scale + (cell_w - g->advance * s) * 0.5f;
        const float top = origin.y + hi.y * scale - (cell_h - font_pixels_ * s) * 0.5f;
        const float x0 = left + g->x0 * s, x1 = left + g->x1 * s;
        const float y0 = top - g->y1 * s, y1 = top - g->y0 * s;
        auto vert = [&](float x, float y, float u, float w, Color32 c) {
            const Color32 t = tinted(c, tint);
            return UiVert{{x, y}, {u, w}, {t.r, t.g, t.b, t.a}};
        };
        const UiVert bl = vert(x0, y0, g->u0, g->v1, corner[0]), tl = vert(x0, y1, g->u0, g->v0, corner[1]),
                     tr = vert(x1, y1, g->u1, g->v0, corner[2]), br = vert(x1, y0, g->u1, g->v1, corner[3]);
        add_ui_triangle(bl, tl, tr, font_texture_);
        add_ui_triangle(tr, br, bl, font_texture_);
    }
}

void Renderer::draw_ui(const UiLayout& layout, Vec2 size, const Selectable* pressed) {
    ui_verts_.clear();
    batches_.clear();
    for (const UiElement& e : layout.elements()) {
        if (!e.graphic || !e.graphic->is_active_and_enabled()) continue;
        const UiMesh& mesh = e.graphic->mesh();
        if (mesh.index_count() == 0) continue;
        const Vec2 pivot = e.rect_transform ? e.rect_transform->pivot : Vec2{0.5f, 0.5f};
        const Vec2 origin{e.screen.min.x + e.screen.size().x * pivot.x, e.screen.min.y + e.screen.size().y * pivot.y};
        // Buttons and other selectables: darker while pressed, faded while not interactable.
        uint8_t tint[4] = {255, 255, 255, 255};
        if (const Selectable* sel = e.object->get_component<Selectable>().try_get()) {
            if (!sel->is_interactable())
                tint[0] = tint[1] = tint[2] = 200, tint[3] = 128;
            else if (sel == pressed)
                tint[0] = tint[1] = tint[2] = 200;
        }
        if (dynamic_cast<const Text*>(e.graphic)) {
            add_text(e, mesh, origin, e.scale, tint);
            continue;
        }
        uint32_t texture = white_;
        if (const auto* img = dynamic_cast<const Image*>(e.graphic)) texture = sprite_texture(img->sprite.name);
        const auto verts = mesh.vertices();
        const auto idx = mesh.indices();
        auto conv = [&](const UiVertex& v) {
            const Color32 c = tinted(v.color, tint);
            return UiVert{{origin.x + v.position.x * e.scale, origin.y + v.position.y * e.scale},
                          {v.uv0.x, 1 - v.uv0.y},
                          {c.r, c.g, c.b, c.a}};
        };
        for (size_t i = 0; i + 2 < idx.size(); i += 3)
            add_ui_triangle(conv(verts[size_t(idx[i])]), conv(verts[size_t(idx[i + 1])]), conv(verts[size_t(idx[i + 2])]),
                            texture);
    }
    if (ui_verts_.empty()) return;

    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(ui_program_);
    glUniform2f(u_screen_, size.x, size.y);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(ui_vao_);
    glBindBuffer(GL_ARRAY_BUFFER, ui_vbo_);
    const size_t bytes = ui_verts_.size() * sizeof(UiVert);
    if (bytes > ui_vbo_capacity_) {
        ui_vbo_capacity_ = std::max(bytes, ui_vbo_capacity_ * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ui_vbo_capacity_), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), ui_verts_.data());
    for (const Batch& b : batches_) {
        glBindTexture(GL_TEXTURE_2D, b.texture);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
    }
    glBindVertexArray(0);
}

}  // namespace lifesim::gl
