/*
 * Moves the start cutscene camera by one step per frame, in the way cutSceneType selects. start()
 * settles the target before update() reads it, and in the Animated case switches on the object's
 * Animator, after which update() leaves the camera alone. The lerp and slerp modes cover a
 * fraction of the remaining way each frame, so they slow down as they near the goal.
 */
#include "core/level_start_cutscene.h"

#include <algorithm>
#include <cmath>

#include "checkpoints/checkpoint_types.h"
#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/registry.h"

namespace lifesim {

namespace {

// Spherical interpolation of two positions taken as vectors from the origin: the direction turns by
// the fraction t of the angle between them and the length changes linearly by t.
Vec3 slerp_positions(Vec3 a, Vec3 b, float t) {
    t = clamp01(t);
    const float la = a.length(), lb = b.length();
    // A position at the origin has no direction and the division below would fail, so blend in a
    // straight line.
    if (la < 1e-6f || lb < 1e-6f) return lerp(a, b, t);
    const Vec3 da = a / la, db = b / lb;
    // Rounding can push the product of unit vectors just past 1, where acos gives NaN.
    const float cosine = std::clamp(dot(da, db), -1.0f, 1.0f);
    const float angle = std::acos(cosine);
    const float length = la + (lb - la) * t;
    if (angle < 1e-6f) return da * length;
    Vec3 axis = cross(da, db);
    if (axis.length_squared() < 1e-12f) {
        // Opposite directions: any axis at right angles to them will do.
        axis = cross(da, std::fabs(da.x) < 0.9f ? Vec3::right() : Vec3::up());
    }
    // From (2,0,0) to (0,4,0) with t 0.5, this turns 45 of the 90 degrees and the length becomes
    // 3.
    const Quat turn = Quat::axis_angle(axis.normalized(), angle * t * kRadToDeg);
    return (turn * da) * length;
}

}  // namespace

void LevelStartCutscene::start() {
    Ref<GameObject> player = world().find_with_tag(kPlayerTag);
    // Without a tagged player the Target set in the scene stays.
    if (player && UsePlayerTarget) Target = player;
    if (cutSceneType == CutSceneType::Animated) {
        Ref<Animator> animator{"Animator on the start cutscene camera"};
        animator = game_object().get_component<Animator>();
        animator->set_enabled(true);
    }
}

void LevelStartCutscene::update() {
    const float dt = game_time().delta;
    // Speed 1 at a delta of 0.02 s gives 0.002, so a gap of 10 closes by 0.02 in that frame.
    const float f = Speed * 0.1f * dt;
    GameObject& self = game_object();
    switch (cutSceneType) {
        case CutSceneType::none:
        case CutSceneType::Animated:
            break;
        case CutSceneType::lerpFwd: {
            const Vec3 goal = Target->position();
            if (distance(self.position(), goal) > StopDistance)
                self.set_position(lerp(self.position(), goal, clamp01(f)));
            break;
        }
        case CutSceneType::lerpBwd: {
            // The goal is the camera's own child, and StopDistance plays no part here.
            Ref<GameObject> child{"first child of the start cutscene camera"};
            child = self.child(0);
            self.set_position(lerp(self.position(), child->position(), clamp01(f)));
            break;
        }
        case CutSceneType::slerp: {
            const Vec3 goal = Target->position();
            if (distance(self.position(), goal) > StopDistance)
                self.set_position(slerp_positions(self.position(), goal, f));
            break;
        }
        case CutSceneType::rotateAround: {
            const Vec3 pivot = Target->position();
            // Speed 1 is 10 degrees per second, a full circle in 36 seconds.
            const Quat turn = Quat::axis_angle(Vec3::up(), Speed * 10.0f * dt);
            self.set_position(pivot + turn * (self.position() - pivot));
            self.set_rotation((turn * self.rotation()).normalized());
            break;
        }
    }
}

void LevelStartCutscene::describe(ClassBuilder<LevelStartCutscene>& c) {
    c.field("cutSceneType", &LevelStartCutscene::cutSceneType)
        .field("Target", &LevelStartCutscene::Target)
        .field("Speed", &LevelStartCutscene::Speed)
        .field("StopDistance", &LevelStartCutscene::StopDistance)
        .field("UsePlayerTarget", &LevelStartCutscene::UsePlayerTarget)
        .field("UseLookAt", &LevelStartCutscene::UseLookAt)
        .field("IsSkipAble", &LevelStartCutscene::IsSkipAble)
        .field("offset", &LevelStartCutscene::offset);
}

}  // namespace lifesim
