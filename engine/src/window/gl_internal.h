// Private to the renderer's files: the GL prototypes, the shader sources, the matrix helpers and
// texture upload, shared by its passes (world, UI) and its mesh builders.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/math.h"

namespace lifesim::gl {

// --- Shaders ----------------------------------------------------------------------------------------

// Shader bodies are written for both GLSL 3.30 core and GLSL ES 3.00: only the first lines differ.
// ES vertex shaders keep their default high precision (world positions are hundreds of metres).
inline constexpr const char* kDesktopHeader = "#version 330 core\n";
inline constexpr const char* kEsVertexHeader = "#version 300 es\n";
inline constexpr const char* kEsHeader = "#version 300 es\nprecision mediump float;\n";

// Meshes are drawn instanced: each instance brings its model matrix (the three rows of its 3×4 part)
// and its colour. The ambient share and the sun are lit per vertex (the built-in meshes are flat or
// finely divided, so it looks the same as per pixel and costs a fraction on a software rasteriser);
// `v_color` is the lit colour, `v_base` the unlit one for the local lights.
inline constexpr const char* kMeshVs = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_row0;
layout(location = 4) in vec4 a_row1;
layout(location = 5) in vec4 a_row2;
layout(location = 6) in vec4 a_color;
uniform mat4 u_vp;
uniform vec3 u_light;
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform int u_unlit;
out vec4 v_color;
#ifdef TEXTURED
out vec2 v_uv;
#endif
#ifdef LOCAL_LIGHTS
out vec3 v_normal;
out highp vec3 v_world;
out vec3 v_base;
#endif
void main() {
    vec4 p = vec4(a_pos, 1.0);
    highp vec3 world = vec3(dot(a_row0, p), dot(a_row1, p), dot(a_row2, p));
    // Normals go through the inverse transpose of rotation × scale: each column over its length².
    vec3 c0 = vec3(a_row0.x, a_row1.x, a_row2.x);
    vec3 c1 = vec3(a_row0.y, a_row1.y, a_row2.y);
    vec3 c2 = vec3(a_row0.z, a_row1.z, a_row2.z);
    vec3 n = a_normal.x * c0 / max(dot(c0, c0), 1e-12) + a_normal.y * c1 / max(dot(c1, c1), 1e-12) +
             a_normal.z * c2 / max(dot(c2, c2), 1e-12);
    float len2 = dot(n, n);
    n = len2 > 0.0 ? n * inversesqrt(len2) : vec3(0.0);
    vec3 lit = u_unlit != 0 ? vec3(1.0) : u_ambient + u_sun_color * max(dot(n, -u_light), 0.0);
    v_color = vec4(a_color.rgb * lit, a_color.a);
#ifdef TEXTURED
    v_uv = a_uv;
#endif
#ifdef LOCAL_LIGHTS
    v_normal = n;
    v_world = world;
    v_base = u_unlit != 0 ? vec3(0.0) : a_color.rgb;
#endif
    gl_Position = u_vp * vec4(world, 1.0);
}
)";

// Lit surfaces add, in the programs compiled with LOCAL_LIGHTS, point lights (fading out over their
// range) and spot lights (the same, inside a cone with a soft edge) per pixel. Scenes without such
// lights use the programs without them, which cost no more than the sun alone. Textured meshes use
// the programs compiled with TEXTURED: a software rasteriser runs both sides of a branch, so the
// untextured ones do not sample at all.
inline constexpr const char* kMeshFs = R"(
in vec4 v_color;
#ifdef TEXTURED
in vec2 v_uv;
uniform sampler2D u_texture;
#endif
#ifdef LOCAL_LIGHTS
in vec3 v_normal;
in highp vec3 v_world;
in vec3 v_base;
uniform int u_point_count;
uniform highp vec4 u_point_pos[4];
uniform vec3 u_point_color[4];
uniform int u_spot_count;
uniform highp vec4 u_spot_pos[4];
uniform vec4 u_spot_dir[4];
uniform vec3 u_spot_color[4];
#endif
out vec4 o_color;
#ifdef LOCAL_LIGHTS
float falloff(highp vec3 to_light, float range) {
    float d = length(to_light) / max(range, 0.001);
    float f = clamp(1.0 - d, 0.0, 1.0);
    return f * f;
}
#endif
void main() {
#ifdef TEXTURED
    vec4 tex = texture(u_texture, v_uv);
#else
    const vec4 tex = vec4(1.0);
#endif
    vec4 c = v_color * tex;
#ifdef LOCAL_LIGHTS
    vec3 n = normalize(v_normal);
    vec3 lit = vec3(0.0);
    for (int i = 0; i < u_point_count; ++i) {
        highp vec3 to_light = u_point_pos[i].xyz - v_world;
        float facing = 0.35 + 0.65 * max(dot(n, normalize(to_light)), 0.0);
        lit += u_point_color[i] * falloff(to_light, u_point_pos[i].w) * facing;
    }
    for (int i = 0; i < u_spot_count; ++i) {
        highp vec3 to_light = u_spot_pos[i].xyz - v_world;
        vec3 l = normalize(to_light);
        float cone = smoothstep(u_spot_dir[i].w, mix(u_spot_dir[i].w, 1.0, 0.35), dot(-l, u_spot_dir[i].xyz));
        float facing = 0.35 + 0.65 * max(dot(n, l), 0.0);
        lit += u_spot_color[i] * falloff(to_light, u_spot_pos[i].w) * cone * facing;
    }
    c.rgb += v_base * tex.rgb * lit;
#endif
    o_color = c;
}
)";

inline constexpr const char* kSkyVs = R"(
out float v_height;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    v_height = p.y * 0.5 + 0.5;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* kSkyFs = R"(
in float v_height;
uniform vec4 u_top;
uniform vec4 u_bottom;
out vec4 o_color;
void main() { o_color = mix(u_bottom, u_top, clamp(v_height, 0.0, 1.0)); }
)";

inline constexpr const char* kUiVs = R"(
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

inline constexpr const char* kUiFs = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 o_color;
void main() { o_color = v_color * texture(u_texture, v_uv); }
)";

// Plain-coloured widgets (no sprite) skip the texture fetch.
inline constexpr const char* kUiPlainFs = R"(
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

// --- Matrices ---------------------------------------------------------------------------------------

// Column-major 4×4 matrix.
struct Mat4 {
    float m[16];
};

inline Mat4 mul(const Mat4& a, const Mat4& b) {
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
inline Mat4 perspective(float fov_deg, float aspect, float n, float f) {
    const float t = 1.0f / std::tan(fov_deg * kDegToRad * 0.5f);
    Mat4 p{};
    p.m[0] = t / aspect;
    p.m[5] = t;
    p.m[10] = (f + n) / (f - n);
    p.m[11] = 1;
    p.m[14] = -2 * f * n / (f - n);
    return p;
}

inline Mat4 view_of(Vec3 pos, Quat rot) {
    const Vec3 r = rot * Vec3::right(), u = rot * Vec3::up(), f = rot * Vec3::forward();
    Mat4 v{};
    v.m[0] = r.x, v.m[4] = r.y, v.m[8] = r.z, v.m[12] = -dot(r, pos);
    v.m[1] = u.x, v.m[5] = u.y, v.m[9] = u.z, v.m[13] = -dot(u, pos);
    v.m[2] = f.x, v.m[6] = f.y, v.m[10] = f.z, v.m[14] = -dot(f, pos);
    v.m[15] = 1;
    return v;
}

inline Mat4 model_of(Vec3 pos, Quat rot, Vec3 s, float normal[9]) {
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

// Writes `bytes` from `data` to the start of the bound array buffer, which holds `capacity` bytes.
// A buffer too small is made at least twice as large first, so that steady frames only overwrite it.
inline void upload_to_bound_buffer(size_t& capacity, const void* data, size_t bytes, GLenum usage) {
    if (bytes > capacity) {
        capacity = std::max(bytes, capacity * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity), nullptr, usage);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data);
}

// Uploads an RGBA8 texture (clamped at the edges) and returns its name.
uint32_t upload_texture(int w, int h, const uint8_t* rgba, bool smooth);

}  // namespace lifesim::gl
