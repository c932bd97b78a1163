// Keeps the GET IN and GET OUT buttons true to the player's situation. A level offers them by
// activating either (or both) when a vehicle becomes available; from then on GET IN shows only while
// the player is on foot and GET OUT only while riding, never both, and neither while the player's
// controls are hidden (cutscenes, dialogues, an action offer, the intro and the end).
#pragma once

#include "engine/behaviour.h"
#include "engine/ui.h"

namespace lifesim {

class HUD_PopupManager;

class VehicleButtons : public Behaviour {
public:
    Ref<HUD_PopupManager> hud;
    Ref<Button> SitInCar;
    Ref<Button> GetOutOfCar;

    // True once the level offered the buttons.
    bool offered() const { return offered_; }

    void late_update() override;
    static void describe(ClassBuilder<VehicleButtons>& c);

private:
    bool offered_ = false;
};

}  // namespace lifesim
