/*
 * Fills the shared registry with the play core's enumerations, its one record and its behaviour
 * classes, each under a text name. The sequence of calls matters twice: the record precedes the
 * table that uses it, and the classes are added in the order they update.
 */
#include "core/core_classes.h"

#include "core/audio_manager.h"
#include "core/game_manager.h"
#include "core/hud_popup_manager.h"
#include "core/level_manager.h"
#include "core/driving_controls.h"
#include "core/vehicle_buttons.h"
#include "core/level_start_cutscene.h"
#include "core/objective_manager.h"
#include "core/player_state.h"
#include "engine/registry.h"
#include "frontend/levelmanager.h"

namespace lifesim {

void register_core_classes() {
    Registry& r = Registry::get();
    // Names and numbers are written out by hand, so a change to either enumeration has to be
    // repeated here.
    r.enumeration<PlayerState>("PlayerState", {{"onFoot", 0}, {"onRide", 1}});
    r.enumeration<CutSceneType>("CutSceneType", {{"none", 0},
                                                 {"lerpFwd", 1},
                                                 {"lerpBwd", 2},
                                                 {"slerp", 3},
                                                 {"rotateAround", 4},
                                                 {"Animated", 5}});
    // Records first: the objective table's field names its type.
    r.record<ObjectiveManager::Objectives>("Objectives", &ObjectiveManager::Objectives::describe);

    // The order is the update order: the game manager's frame step (music, start countdown, developer
    // keys) runs before the level manager's objective countdown.
    r.add<AudioManager>("AudioManager", &AudioManager::describe);
    r.add<HUD_PopupManager>("HUD_PopupManager", &HUD_PopupManager::describe);
    r.add<ObjectiveManager>("ObjectiveManager", &ObjectiveManager::describe);
    // Placed ahead of both managers, so the start cutscene's step comes before theirs in a frame.
    r.add<LevelStartCutscene>("LevelStartCutscene", &LevelStartCutscene::describe);
    r.add<GameManager>("GameManager", &GameManager::describe);
    r.add<LevelManager>("LevelManager", &LevelManager::describe);
    r.add<Level1>("Level1", &Level1::describe);
    r.add<VehicleButtons>("VehicleButtons", &VehicleButtons::describe);
    r.add<DrivingControls>("DrivingControls", &DrivingControls::describe);
    // This is the front end's class, distinct from LevelManager above; the two names differ in
    // case alone.
    r.add<levelmanager>("levelmanager", &levelmanager::describe);
}

}  // namespace lifesim
