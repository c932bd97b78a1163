// The world pass: the sky, every mesh renderer through the current camera, the glowing columns of
// the active checkpoints and the particles.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/particles.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "window/gl_internal.h"
#include "window/gl_renderer.h"

namespace lifesim::gl {

void Renderer::draw_sky(Color top, Color bottom, bool behind) {
    if (behind) {
        // The sky lies at the far plane: the depth test keeps it to the pixels no mesh covers, so
        // what the world hides costs no shading.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glUseProgram(sky_program_);
    glUniform4f(u_sky_top_, top.r, top.g, top.b, 1);
    glUniform4f(u_sky_bottom_, bottom.r, bottom.g, bottom.b, 1);
    glBindVertexArray(sky_vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
}

void Renderer::upload_instances() {
    const size_t bytes = instances_.size() * sizeof(Instance);
    if (bytes == 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    upload_to_bound_buffer(instance_capacity_, instances_.data(), bytes, GL_STREAM_DRAW);
}

void Renderer::draw_items(const DrawItem* first, const DrawItem* last) {
    // Each run of the same mesh and texture (their instances are consecutive) is one draw.
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
    uint32_t bound_texture = UINT32_MAX;
    bool culling = false;
    glDisable(GL_CULL_FACE);
    while (first != last) {
        const DrawItem* run = first + 1;
        while (run != last && run->kind == first->kind && run->texture == first->texture &&
               run->cull == first->cull && run->instance == run[-1].instance + 1)
            ++run;
        const Mesh& mesh = meshes_[first->kind];
        glBindVertexArray(mesh.vao);
        const auto base = size_t(first->instance) * sizeof(Instance);
        for (GLuint a = 0; a < 3; ++a)
            glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(base + a * 4 * sizeof(float)));
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(base + offsetof(Instance, color)));
        if (first->cull != culling) {
            culling = first->cull;
            if (culling) glEnable(GL_CULL_FACE);
            else glDisable(GL_CULL_FACE);
        }
        if (first->texture != bound_texture) {
            bound_texture = first->texture;
            use_mesh_program(bound_texture != 0);
            if (bound_texture) glBindTexture(GL_TEXTURE_2D, bound_texture);
        }
        glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_SHORT, nullptr, GLsizei(run - first));
        first = run;
    }
    glDisable(GL_CULL_FACE);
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
    // What is behind the world: a plain colour is a clear, which costs next to nothing; a gradient is
    // drawn after the opaque meshes, where none of them is.
    bool gradient = false;
    Color sky_top{}, sky_bottom{};
    if (cam->clearFlags == CameraClearFlags::Skybox || cam->clearFlags == CameraClearFlags::SolidColor) {
        if (cam->clearFlags == CameraClearFlags::Skybox) {
            const Sky& s = sky();
            sky_top = s.at(1), sky_bottom = s.at(0);
        } else {
            sky_top = sky_bottom = cam->backgroundColor;
        }
        gradient = !(sky_top == sky_bottom);
        if (!gradient) {
            glClearColor(sky_top.r, sky_top.g, sky_top.b, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    const GameObject& co = cam->game_object();
    const Mat4 vp = mul(perspective(cam->fieldOfView, aspect, std::max(cam->nearClipPlane, 0.001f),
                                    std::max(cam->farClipPlane, cam->nearClipPlane + 0.01f)),
                        view_of(co.position(), co.rotation()));

    // The planes of the view (a point p is inside when dot(n, p) + d >= 0 for all six), taken from
    // the rows of the view-projection matrix; a renderer whose bounding sphere lies wholly outside
    // one is not drawn.
    float planes[6][4];
    for (int i = 0; i < 3; ++i)
        for (int side = 0; side < 2; ++side) {
            float* pl = planes[i * 2 + side];
            const float sign = side ? -1.0f : 1.0f;
            for (int k = 0; k < 4; ++k) pl[k] = vp.m[k * 4 + 3] + sign * vp.m[k * 4 + i];
            const float len = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
            if (len > 0)
                for (int k = 0; k < 4; ++k) pl[k] /= len;
        }
    auto visible = [&](Vec3 c, float radius) {
        for (const float* pl : planes)
            if (pl[0] * c.x + pl[1] * c.y + pl[2] * c.z + pl[3] < -radius) return false;
        return true;
    };
    const Vec3 eye = co.position(), look = co.rotation() * Vec3::forward();

    // One instance per renderer the camera can see. Opaque ones are grouped by mesh and texture and
    // drawn near to far with blending off; translucent ones follow in the order they became live, as
    // they blend over what is behind them.
    staged_.clear();
    opaque_.clear();
    ordered_.clear();
    auto add = [&](uint32_t kind, Vec3 pos, Quat rot, Vec3 scl, Color c, uint32_t texture, bool translucent) {
        // The unit meshes fit in a unit cube centred on the object: the sphere round its scaled box.
        const float radius = 0.5f * std::sqrt(scl.x * scl.x + scl.y * scl.y + scl.z * scl.z);
        if (!visible(pos, radius)) return;
        float nm[9];
        const Mat4 model = model_of(pos, rot, scl, nm);
        Instance in;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col) in.row[row][col] = model.m[col * 4 + row];
        in.color[0] = c.r, in.color[1] = c.g, in.color[2] = c.b, in.color[3] = c.a;
        // Box, sphere, capsule and cylinder are closed: from outside their back faces are hidden by
        // their front, so opaque ones skip them. Mirrored ones (an odd number of negative scales)
        // are wound the other way round and keep both sides, as do planes and quads.
        const bool closed = kind <= 3 && scl.x * scl.y * scl.z > 0;
        const DrawItem item{kind, texture, dot(pos - eye, look), uint32_t(staged_.size()), closed && !translucent};
        staged_.push_back(in);
        (translucent ? ordered_ : opaque_).push_back(item);
    };
    for (MeshRenderer* r : MeshRenderer::live()) {
        const GameObject& o = r->game_object();
        const auto kind = uint32_t(std::clamp(int(r->mesh), 0, 5));
        const Material* m = r->material_asset();
        const uint32_t tex = m && !m->mainTexture.name.empty() ? sprite_texture(m->mainTexture.name) : 0;
        const Color c = r->overrideColor ? r->color : m ? m->color : Color{1, 1, 1, 1};
        add(kind, o.position(), o.rotation(), o.lossy_scale(), c, tex, c.a < 1.0f);
    }
    const size_t translucent_meshes = ordered_.size();

    // Active checkpoints: a glowing, gently pulsing column the player can see from afar, fading out
    // as the camera comes close so that it never fills the view.
    const float pulse = 0.5f + 0.5f * float(std::sin(time * 3.0));
    for (const Ref<GameObject>& ref : world.find_all_with_tag(find_tag("CP"))) {
        const GameObject* o = ref.try_get();
        if (!o) continue;
        const Vec3 p = o->position();
        const float seen = marker_visibility(eye, p);
        if (seen > 0)
            add(3, p + Vec3{0, 2.0f, 0}, Quat::identity(), {2.4f, 4.0f, 2.4f},
                {1.0f, 0.85f, 0.1f, (0.25f + 0.15f * pulse) * seen}, 0, true);
        // The ring on the ground stays: it shows where to stand.
        add(3, p + Vec3{0, 0.05f, 0}, Quat::identity(), {3.0f, 0.1f, 3.0f}, {1.0f, 0.95f, 0.3f, 0.6f}, 0, true);
    }

    std::sort(opaque_.begin(), opaque_.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.cull != b.cull) return a.cull;
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.texture != b.texture) return a.texture < b.texture;
        return a.depth < b.depth;
    });
    // The instance buffer in draw order, so that every run of items is one range of it.
    instances_.clear();
    for (std::vector<DrawItem>* list : {&opaque_, &ordered_})
        for (DrawItem& item : *list) {
            instances_.push_back(staged_[item.instance]);
            item.instance = uint32_t(instances_.size() - 1);
        }
    upload_instances();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Seen from outside, the built-in meshes' triangles run clockwise on screen (the view is
    // left-handed: x right, y up, z forward).
    glFrontFace(GL_CW);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    apply_lights(vp.m);  // picks the mesh programs the lights need
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    draw_items(opaque_.data(), opaque_.data() + opaque_.size());
    if (gradient) draw_sky(sky_top, sky_bottom, true);
    glEnable(GL_BLEND);
    draw_items(ordered_.data(), ordered_.data() + translucent_meshes);
    set_unlit(true);
    glDepthMask(GL_FALSE);
    draw_items(ordered_.data() + translucent_meshes, ordered_.data() + ordered_.size());

    // Particles: camera-facing squares, one draw per system in the system's start colour (what every
    // particle is emitted with).
    const Quat cam_rot = co.rotation();
    const Vec3 right = cam_rot * Vec3::right(), up = cam_rot * Vec3::up();
    const Vec3 back = -(cam_rot * Vec3::forward());
    // Their vertices are in world space: the instance attributes hold an identity model matrix.
    glVertexAttrib4f(3, 1, 0, 0, 0);
    glVertexAttrib4f(4, 0, 1, 0, 0);
    glVertexAttrib4f(5, 0, 0, 1, 0);
    use_mesh_program(false);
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
            glVertexAttrib4f(6, c.r, c.g, c.b, c.a);
            glBindVertexArray(particle_vao_);
            glBindBuffer(GL_ARRAY_BUFFER, particle_vbo_);
            upload_to_bound_buffer(particle_capacity_, particle_verts_.data(),
                                   particle_verts_.size() * sizeof(Vertex3), GL_DYNAMIC_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(particle_verts_.size()));
        }
        for (const GameObject* child : o.children()) self(self, *child);
    };
    for (const GameObject* root : world.roots()) visit(visit, *root);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
}

}  // namespace lifesim::gl
