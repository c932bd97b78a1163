// The enumerations of the checkpoint chain and the tags its behaviours compare.
#pragma once

#include <cstdint>

namespace lifesim {

// The kind of action a checkpoint performs once triggered.
enum class CheckPoint : int32_t {
    Simple = 0,
    ObjectiveTask = 1,
    Cutscene = 2,
    Dialogue = 3,
    SetActive = 4,
    animation = 5,
    fader = 6,
    waiting = 7,
};

// The sub-kind of an objective task checkpoint.
enum class ObjectiveTaskType : int32_t { None = 0, PickORPlace = 1, OnlyAnimation = 2, CallAFunction = 3 };

// The contact event that can trigger a trigger volume.
enum class TriggerType : int32_t { Enter = 0, Stay = 1, Exit = 2 };

// The body that can trigger a trigger volume.
enum class Trigger : int32_t { Player = 0, Vehicle = 1 };

// Tags of the player's bodies, of the level manager's object and of the current checkpoint.
inline constexpr const char* kPlayerTag = "Player";
inline constexpr const char* kPlayerVehicleTag = "PlayerVehicle";
inline constexpr const char* kLevelManagerTag = "LevelManager";
inline constexpr const char* kCurrentCheckpointTag = "CP";

// Registers the four enumerations with the class registry.
void register_checkpoint_enumerations();

}  // namespace lifesim
