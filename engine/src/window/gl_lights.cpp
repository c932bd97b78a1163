// The lights of the world pass: the sun (the first live directional light, or the default one), the
// ambient share, and the first point and spot lights, written to the mesh programs' uniforms.
#include "engine/game_object.h"
#include "engine/lights.h"

#include "window/gl_internal.h"
#include "window/gl_renderer.h"

namespace lifesim::gl {

namespace {

// The look of a scene with no directional light: soft white from above, 45 % ambient.
constexpr Vec3 kDefaultSunDirection{0.35f, -0.8f, 0.45f};
constexpr float kDefaultSun = 0.55f;
constexpr float kDefaultAmbient = 0.45f;

Vec3 rgb(Color c, float intensity) { return {c.r * intensity, c.g * intensity, c.b * intensity}; }

}  // namespace

void Renderer::apply_lights(const float vp[16]) {
    // Which program: the one with point and spot lights only when the scene has some.
    Vec3 sun_dir = kDefaultSunDirection.normalized();
    Vec3 sun{kDefaultSun, kDefaultSun, kDefaultSun};
    Vec3 ambient{kDefaultAmbient, kDefaultAmbient, kDefaultAmbient};
    if (const Light* d = Light::first_live(LightType::Directional)) {
        sun_dir = d->game_object().forward().normalized();
        sun = rgb(d->color, d->intensity);
        ambient = rgb(d->ambient, 1);
    }
    bool local = false;  // any point or spot light to add
    for (const Light* l : Light::live()) local = local || l->type != LightType::Directional;
    lights_ = local ? 1 : 0;

    float point_pos[4 * kMaxPointLights] = {}, point_color[3 * kMaxPointLights] = {};
    float spot_pos[4 * kMaxSpotLights] = {}, spot_dir[4 * kMaxSpotLights] = {},
                       spot_color[3 * kMaxSpotLights] = {};
    int points = 0, spots = 0;
    for (const Light* l : Light::live()) {
        const GameObject& o = l->game_object();
        const Vec3 p = o.position(), c = rgb(l->color, l->intensity);
        if (l->type == LightType::Point && points < kMaxPointLights) {
            float* pp = point_pos + 4 * points;
            pp[0] = p.x, pp[1] = p.y, pp[2] = p.z, pp[3] = l->range;
            float* pc = point_color + 3 * points++;
            pc[0] = c.x, pc[1] = c.y, pc[2] = c.z;
        } else if (l->type == LightType::Spot && spots < kMaxSpotLights) {
            const Vec3 f = o.forward().normalized();
            float* sp = spot_pos + 4 * spots;
            sp[0] = p.x, sp[1] = p.y, sp[2] = p.z, sp[3] = l->range;
            float* sd = spot_dir + 4 * spots;
            sd[0] = f.x, sd[1] = f.y, sd[2] = f.z, sd[3] = std::cos(l->spotAngle * 0.5f * kDegToRad);
            float* sc = spot_color + 3 * spots++;
            sc[0] = c.x, sc[1] = c.y, sc[2] = c.z;
        }
    }
    for (const MeshProgram& p : mesh_[lights_]) {
        glUseProgram(p.id);
        glUniformMatrix4fv(p.vp, 1, GL_FALSE, vp);
        glUniform1i(p.unlit, 0);
        glUniform3f(p.light, sun_dir.x, sun_dir.y, sun_dir.z);
        glUniform3f(p.sun_color, sun.x, sun.y, sun.z);
        glUniform3f(p.ambient, ambient.x, ambient.y, ambient.z);
        if (!local) continue;
        glUniform1i(p.point_count, points);
        glUniform4fv(p.point_pos, kMaxPointLights, point_pos);
        glUniform3fv(p.point_color, kMaxPointLights, point_color);
        glUniform1i(p.spot_count, spots);
        glUniform4fv(p.spot_pos, kMaxSpotLights, spot_pos);
        glUniform4fv(p.spot_dir, kMaxSpotLights, spot_dir);
        glUniform3fv(p.spot_color, kMaxSpotLights, spot_color);
    }
}

}  // namespace lifesim::gl
