// The renderer's built-in meshes (box, sphere, capsule, cylinder, plane, quad) and texture upload.
#include "window/gl_internal.h"
#include "window/gl_renderer.h"

#include <vector>

namespace lifesim::gl {

namespace {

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

}  // namespace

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

}  // namespace lifesim::gl
