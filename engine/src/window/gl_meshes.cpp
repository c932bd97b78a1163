// The renderer's built-in meshes (box, sphere, capsule, cylinder, plane, quad) and texture upload.
#include "window/gl_internal.h"
#include "window/gl_renderer.h"

#include <array>
#include <cstddef>
#include <map>
#include <vector>

namespace lifesim::gl {

namespace {

// The corners go round the quad in the order a, b, c, d, and the quad is cut along the diagonal
// a-c. All six vertices share one normal, so the face shades flat. Which way round the corners run
// does not matter here, since build_meshes turns each triangle to fit its normal.
void push_quad(std::vector<Vertex3>& v, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
    auto vert = [&](Vec3 p, float u, float w) { v.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {u, w}}); };
    vert(a, 0, 1), vert(b, 1, 1), vert(c, 1, 0);
    vert(c, 1, 0), vert(d, 0, 0), vert(a, 0, 1);
}

// Each face brings its own corners because the normals differ: the 36 vertices pushed here shrink
// to 24 in build_meshes, not to 8, and the edges stay hard.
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
        // At j = segments the point meets j = 0 again, but u is 1 instead of 0. The seam therefore
        // keeps two sets of vertices, and the texture does not run backwards across the last
        // segment.
        const float t = float(i) / float(rings), a = 2 * 3.14159265f * float(j) / float(segments);
        float r, y, nr, ny;
        profile(t, r, y, nr, ny);
        const float c = std::cos(a), s = std::sin(a);
        return Vertex3{{r * c, y, r * s}, {nr * c, ny, nr * s}, {float(j) / float(segments), 1 - t}};
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            // Where the radius is zero, as at a sphere's bottom pole, two corners of the patch
            // coincide and one of its two triangles has no area, which draws nothing.
            Vertex3 a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
            v.insert(v.end(), {a, b, c, c, d, a});
        }
    return v;
}

std::vector<Vertex3> sphere_mesh() {
    return revolve(16, 24, [](float t, float& r, float& y, float& nr, float& ny) {
        // phi runs from the bottom pole (t = 0, y = -0.5) to the top one (t = 1, y = 0.5). A
        // sphere's normal points along its position, so the position is the normal times the
        // radius 0.5.
        const float phi = 3.14159265f * t;
        nr = std::sin(phi), ny = -std::cos(phi);
        r = 0.5f * nr, y = 0.5f * ny;
    });
}

std::vector<Vertex3> capsule_mesh() {
    // Hemispheres of radius 0.25 on a cylinder, 1 tall overall and 0.5 across (scaled by the object).
    return revolve(24, 24, [](float t, float& r, float& y, float& nr, float& ny) {
        const float rad = 0.25f;
        // Each third of t gets 8 of the 24 rings. In this one phi goes from 0 to a quarter turn
        // and y from -0.5 to -0.25.
        if (t < 1.0f / 3) {
            const float phi = 3.14159265f * 0.5f * (t * 3);
            nr = std::sin(phi), ny = -std::cos(phi);
            r = rad * nr, y = -0.25f + rad * ny;
        } else if (t > 2.0f / 3) {
            // phi takes up at the quarter turn where the lower cap stopped and ends at the half
            // turn, so y goes from 0.25 to 0.5.
            const float phi = 3.14159265f * 0.5f * (1 + (t - 2.0f / 3) * 3);
            nr = std::sin(phi), ny = -std::cos(phi);
            r = rad * nr, y = 0.25f + rad * ny;
        } else {
            // The side climbs 0.5 within one third of t, hence the slope of 1.5: t = 0.5 gives y =
            // 0.
            nr = 1, ny = 0, r = rad, y = -0.25f + (t - 1.0f / 3) * 1.5f;
        }
        // The widest radius goes from 0.25 to 0.5 while y is left alone, so the mesh spans 1 along
        // each axis.
        r *= 2, nr *= 1;  // 0.5 across like the other round meshes
    });
}

std::vector<Vertex3> cylinder_mesh() {
    // One ring is enough for the side, because its profile is a straight line.
    std::vector<Vertex3> v = revolve(1, 24, [](float t, float& r, float& y, float& nr, float& ny) {
        r = 0.5f, y = t - 0.5f, nr = 1, ny = 0;
    });
    // The caps have vertices of their own with vertical normals, which keeps the rim sharp. Both
    // fans run in the same rotation although their normals are opposite, so build_meshes has to
    // flip one of them.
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

// `rgba` holds w * h * 4 bytes, rows without padding. The caller owns the returned texture name;
// the texture is left bound to the active unit.
uint32_t upload_texture(int w, int h, const uint8_t* rgba, bool smooth) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // No mipmaps are uploaded, so the filter must be one that does without them: with GL's default
    // minifying filter the texture would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

void Renderer::build_meshes() {
    // The place in this array is the mesh's index in meshes_.
    const std::vector<Vertex3> data[6] = {box_mesh(), sphere_mesh(), capsule_mesh(), cylinder_mesh(), plane_mesh(), quad_mesh()};
    glGenBuffers(1, &instance_vbo_);
    auto make = [&](const std::vector<Vertex3>& d, bool instanced) {
        // Shared corners become one vertex: the rasteriser shades each vertex once, not once per
        // triangle it belongs to.
        std::vector<Vertex3> verts;
        // 16-bit indices reach 65536 distinct vertices; the largest mesh here, the capsule, has 24
        // * 24 * 6 = 3456 even before corners are shared.
        std::vector<uint16_t> indices;
        std::map<std::array<float, 8>, uint16_t> seen;
        // Every triangle is wound the same way round its outward normal, so that the closed meshes'
        // back faces can be culled.
        std::vector<Vertex3> wound = d;
        // The three normals are summed because they differ on curved surfaces. If the triangle's
        // own cross product points against that sum, swapping two vertices reverses it; a triangle
        // without area gives 0 and stays as it is.
        for (size_t t = 0; t + 2 < wound.size(); t += 3) {
            const Vertex3* v = &wound[t];
            auto at = [&](int k) { return Vec3{v[k].pos[0], v[k].pos[1], v[k].pos[2]}; };
            const Vec3 n{v[0].normal[0] + v[1].normal[0] + v[2].normal[0], v[0].normal[1] + v[1].normal[1] + v[2].normal[1],
                         v[0].normal[2] + v[1].normal[2] + v[2].normal[2]};
            if (dot(cross(at(1) - at(0), at(2) - at(0)), n) < 0) std::swap(wound[t + 1], wound[t + 2]);
        }
        for (const Vertex3& v : wound) {
            // Position, normal and texture coordinates must all match for two corners to be
            // merged, so hard edges and texture seams survive.
            const std::array<float, 8> key{v.pos[0], v.pos[1], v.pos[2], v.normal[0], v.normal[1], v.normal[2], v.uv[0], v.uv[1]};
            // The index offered is the one the vertex would get if new; when the key is already
            // there, emplace keeps the old entry and its index is used.
            auto [it, added] = seen.emplace(key, uint16_t(verts.size()));
            if (added) verts.push_back(v);
            indices.push_back(it->second);
        }
        Mesh m;
        glGenVertexArrays(1, &m.vao);
        glGenBuffers(1, &m.vbo);
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(Vertex3)), verts.data(),
                     instanced ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex3), reinterpret_cast<void*>(offsetof(Vertex3, pos)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex3),
                              reinterpret_cast<void*>(offsetof(Vertex3, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex3), reinterpret_cast<void*>(offsetof(Vertex3, uv)));
        if (instanced) {
            glGenBuffers(1, &m.ebo);
            // The vertex array remembers the index buffer bound while it is current, so this must
            // come before the vertex array is unbound.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(),
                         GL_STATIC_DRAW);
            // The instance attributes (rows of the model matrix, colour) advance once per copy; where
            // they start is set for each draw.
            for (GLuint a = 3; a <= 6; ++a) {
                glEnableVertexAttribArray(a);
                glVertexAttribDivisor(a, 1);
            }
            m.count = int32_t(indices.size());
        }
        glBindVertexArray(0);
        return m;
    };
    for (int i = 0; i < 6; ++i) meshes_[i] = make(data[i], true);
    // Particles bring world positions of their own: their instance attributes are constants.
    Mesh p = make({}, false);
    // This mesh has no index buffer and a count of 0, so its two names are all that needs keeping.
    particle_vao_ = p.vao;
    particle_vbo_ = p.vbo;
}

}  // namespace lifesim::gl
