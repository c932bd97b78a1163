/*
 * Each frame, derives which of the two buttons shows from the HUD's state and the level manager's
 * player state, once a level has offered them.
 */
#include "core/vehicle_buttons.h"

#include "engine/registry.h"

#include "core/hud_popup_manager.h"
#include "core/level_manager.h"

namespace lifesim {

void VehicleButtons::late_update() {
    GameObject& in = SitInCar->game_object();
    GameObject& out = GetOutOfCar->game_object();
    // Latches, because the code below hides both buttons itself and must still be able to bring
    // them back.
    if (!offered_) offered_ = in.active_self() || out.active_self();
    if (!offered_) return;
    const HUD_PopupManager& h = hud.get();
    const bool controls = h.HUD->enabled() && (h.PlayerControls->enabled() || h.VehicleCanvas->enabled());
    const LevelManager* lm = LevelManager::instance.try_get();
    // Without a level manager the player counts as on foot.
    const bool riding = lm && lm->getPlayerState() == PlayerState::onRide;
    if (in.active_self() != (controls && !riding)) in.set_active(controls && !riding);
    if (out.active_self() != (controls && riding)) out.set_active(controls && riding);
}

void VehicleButtons::describe(ClassBuilder<VehicleButtons>& c) {
    c.field("hud", &VehicleButtons::hud)
        .field("SitInCar", &VehicleButtons::SitInCar)
        .field("GetOutOfCar", &VehicleButtons::GetOutOfCar);
}

}  // namespace lifesim
