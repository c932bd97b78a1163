// Shows a character walking while its navigation agent moves: every frame, after the agents have
// stepped, it sets the bool `walkingParameter` of the animator on its object to whether the agent's
// speed is above `minSpeed`, and the animator's own transitions switch between its idle and walk
// states. It also counts a character that game code slides along (its object moved since the last
// frame), so a guard walking straight at the player off the mesh still walks.
#pragma once

#include <string>

#include "engine/animator.h"
#include "engine/behaviour.h"
#include "engine/math.h"
#include "engine/navigation.h"

namespace lifesim {

class AgentWalkAnimation : public Behaviour {
public:
    std::string walkingParameter = "Walking";
    float minSpeed = 0.1f;  // m/s

    bool walking() const { return walking_; }

    void start() override;
    void late_update() override;
    static void describe(ClassBuilder<AgentWalkAnimation>& c);

private:
    Ref<NavMeshAgent> agent_;
    Ref<Animator> anim_;
    Vec3 last_position_;
    bool walking_ = false;
};

void register_walk_animation_classes();

}  // namespace lifesim
