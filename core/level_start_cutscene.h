// Moves the level's start cutscene camera while the level manager shows the start cutscene, and
// tells it whether the cutscene may be skipped.
#pragma once

#include <cstdint>

#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/math.h"

namespace lifesim {

enum class CutSceneType : int32_t { none = 0, lerpFwd = 1, lerpBwd = 2, slerp = 3, rotateAround = 4, Animated = 5 };

class LevelStartCutscene : public Behaviour {
public:
    CutSceneType cutSceneType = CutSceneType::none;
    Ref<GameObject> Target;
    float Speed = 1;
    float StopDistance = 0;
    bool UsePlayerTarget = false;
    bool UseLookAt = false;  // nothing reads it
    bool IsSkipAble = false;
    Vec3 offset;             // nothing reads it

    void start() override;
    void update() override;
    static void describe(ClassBuilder<LevelStartCutscene>& c);
};

}  // namespace lifesim
