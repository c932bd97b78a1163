/*
 * Sets a walking flag on the object's Animator from its speed over the ground. start finds the
 * components and stores the first position; late_update measures from there, frame by frame.
 */
#include "engine/walk_animation.h"

#include "engine/engine.h"
#include "engine/registry.h"

namespace lifesim {

void AgentWalkAnimation::start() {
    agent_ = game_object().get_component<NavMeshAgent>();
    anim_ = game_object().get_component<Animator>();
    last_position_ = game_object().position();
}

void AgentWalkAnimation::late_update() {
    const float dt = game_time().delta;
    const Vec3 now = game_object().position();
    Vec3 moved = now - last_position_;
    moved.y = 0;
    // Stored even while paused, so a move made then does not count as a burst of speed later.
    last_position_ = now;
    if (dt <= 0) return;  // paused: keep showing what it was doing
    float speed = moved.length() / dt;
    if (NavMeshAgent* a = agent_.try_get(); a && a->is_active_and_enabled()) {
        Vec3 v = a->velocity();
        v.y = 0;
        // The faster of the two counts: 0.1 units in 0.02 s is 5, even if the agent reports 0.
        speed = std::max(speed, v.length());
    }
    walking_ = speed > minSpeed;
    if (Animator* anim = anim_.try_get()) anim->set_bool(walkingParameter, walking_);
}

void AgentWalkAnimation::describe(ClassBuilder<AgentWalkAnimation>& c) {
    c.field("walkingParameter", &AgentWalkAnimation::walkingParameter)
        .field("minSpeed", &AgentWalkAnimation::minSpeed);
}

void register_walk_animation_classes() {
    Registry::get().add<AgentWalkAnimation>("AgentWalkAnimation", &AgentWalkAnimation::describe);
}

}  // namespace lifesim
