// What `lifesim --check` asks of a checkpoint before the level runs (docs/scene-format.md, "Level
// wiring"): a trigger volume to be reached through, and, for an objective task, an objective name that
// its level's objective table has (LevelManager.TaskCompleted compares the names exactly).
#include <algorithm>

#include "engine/scene_check.h"

#include "checkpoints/checkpoint_system.h"
#include "core/level_manager.h"
#include "core/objective_manager.h"

namespace lifesim {

namespace {

// The level manager of the level `o` belongs to: the first one below the nearest ancestor that has one.
const LevelManager* level_of(const GameObject& o) {
    for (const GameObject* a = &o; a; a = a->parent())
        if (auto* lm =
                static_cast<const LevelManager*>(WiringCheck::find_below(*a, class_of<LevelManager>())))
            return lm;
    return nullptr;
}

}  // namespace

void CheckPointSystem::check_wiring(const CheckPointSystem& cp, WiringCheck& w) {
    if (!WiringCheck::has_trigger_volume(cp.game_object()))
        w.warning(
            "the checkpoint has no trigger volume (a collider with \"isTrigger\": true) on its object, "
            "so the player can never reach it");
    // Every objective task but CallAFunction reports its objective name when it is done.
    if (cp.checkPointType != CheckPoint::ObjectiveTask ||
        cp.objectiveTaskType == ObjectiveTaskType::CallAFunction)
        return;
    const LevelManager* lm = level_of(cp.game_object());
    const ObjectiveManager* table = lm ? w.target(lm->objectiveManager) : nullptr;
    if (!table) return;  // the level manager's own checks report a missing table
    const auto& rows = table->objectives;
    if (std::none_of(rows.begin(), rows.end(), [&](const ObjectiveManager::Objectives& r) {
            return r.ObjectiveName == cp.ObjectiveName;
        })) {
        std::string names;
        for (auto& r : rows) names += (names.empty() ? "\"" : ", \"") + r.ObjectiveName + "\"";
        w.warning("objective \"" + cp.ObjectiveName + "\" is not in the objective table of \"" +
                  lm->game_object().path() + "\" (" +
                  (names.empty() ? std::string("it is empty") : "it has " + names) +
                  "), so completing it never counts");
    }
}

}  // namespace lifesim
