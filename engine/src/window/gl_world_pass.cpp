// The world pass: the sky, every mesh renderer through the current camera, the glowing columns of
// the active checkpoints and the particles.
#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/particles.h"
#include "engine/render_components.h"
#include "engine/world.h"
#include "window/gl_internal.h"
#include "window/gl_renderer.h"

namespace lifesim::gl {

void Renderer::draw_sky(Color top, Color bottom) {
    glDisable(GL_DEPTH_TEST);
    glUseProgram(sky_program_);
    glUniform4f(u_sky_top_, top.r, top.g, top.b, 1);
    glUniform4f(u_sky_bottom_, bottom.r, bottom.g, bottom.b, 1);
    glBindVertexArray(sky_vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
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
    apply_lights();  // binds the mesh program the lights need
    glUniform1i(u_unlit_, 0);
    glActiveTexture(GL_TEXTURE0);

    auto draw_mesh = [&](const Mesh& mesh, Vec3 pos, Quat rot, Vec3 scl, Color c, uint32_t texture) {
        float nm[9];
        const Mat4 model = model_of(pos, rot, scl, nm);
        const Mat4 mvp = mul(vp, model);
        glUniformMatrix4fv(u_mvp_, 1, GL_FALSE, mvp.m);
        glUniformMatrix4fv(u_model_, 1, GL_FALSE, model.m);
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
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(u_model_, 1, GL_FALSE, identity);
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

}  // namespace lifesim::gl
