/*
 * Switches the level's on-screen controls and fills the message line and the objective list. At
 * start it publishes itself through Instance, hides the HUD and settles on a screen fader, which
 * LevelManager's intro sequences then use for their fades. The choice between walking and driving
 * controls comes from the player state held by LevelManager; it is read only when onshowcontrol
 * runs, so a change of mode needs another call to show.
 */
#include "core/hud_popup_manager.h"

#include "core/audio_manager.h"
#include "core/game_manager.h"
#include "core/level_manager.h"
#include "engine/engine.h"
#include "engine/joystick.h"
#include "engine/registry.h"

namespace lifesim {

namespace {

// The name of HideMessage as an operation, for its delayed call.
constexpr const char* kHideMessageCall = "HideMessage";

Joystick& joystick_on(const Ref<GameObject>& controls) {
    Ref<Joystick> stick{"Joystick on HUD_PopupManager.controlss"};
    stick = controls->get_component<Joystick>();
    return stick.get();
}

}  // namespace

void HUD_PopupManager::start() {
    Instance = this;
    onHideHUD();  // hidden through the intro
    Ref<ScreenFader> found = world().find_object_of_type<ScreenFader>();
    if (!found && !faderPrefab.empty())
        if (GameObject* made = instantiate(faderPrefab, Vec3{}, Quat::identity())) found = made->get_component<ScreenFader>();
    // Also catches a prefab that was instantiated but carries no ScreenFader, since found is still
    // empty then.
    if (!found) found = ScreenFader::find_or_create();
    fader = found;
    fader->fade_out(1);  // the scene is uncovered as it starts
}

// Toggles only the canvas, so each widget keeps its own active flag while the HUD is hidden.
void HUD_PopupManager::onShowHUD() { HUD->set_enabled(true); }

void HUD_PopupManager::onHideHUD() { HUD->set_enabled(false); }

void HUD_PopupManager::onhideControl() {
    PauseButton->game_object().set_active(false);
    PlayerControls->set_enabled(false);
    Joystick& stick = joystick_on(controlss);
    // Despite its name, domove is true while walking is off; onshowcontrol clears it on foot.
    stick.domove = true;
    stick.abc();  // walking input drops to zero at once
    VehicleCanvas->set_enabled(false);
    input().set_touches_as_mouse(true);
}

// Only the controls of the player's mode show: walking on foot, driving in the vehicle. The pause
// button comes back in both modes, so the player can always pause while in control.
void HUD_PopupManager::onshowcontrol() {
    Ref<GameManager> gm{"GameManager on the HUD's object"};
    gm = game_object().get_component<GameManager>();
    if (gm->levelManager->getPlayerState() == PlayerState::onFoot) {
        PauseButton->game_object().set_active(true);
        PlayerControls->set_enabled(true);
        input().set_touches_as_mouse(true);
        joystick_on(controlss).domove = false;
        // onhideControl only disables the canvas, so this matters when the object itself was
        // inactive.
        PlayerControls->game_object().set_active(true);
        VehicleCanvas->set_enabled(false);
    } else {
        VehicleCanvas->set_enabled(true);
        PauseButton->game_object().set_active(true);
        PlayerControls->set_enabled(false);
        Joystick& stick = joystick_on(controlss);
        stick.domove = true;
        stick.abc();  // no walking input left over from before the ride
    }
}

// A later message does not cancel an earlier call's HideMessage.
void HUD_PopupManager::ShowMessage(const std::string& Message, float time) {
    SpecialMessage->text = Message;
    SpecialMessage->game_object().set_active(true);
    // The delay counts from this call. With a 5 s message at 0 s and another at 3 s, the first
    // call's hide at 5 s leaves the second only 2 s on screen.
    invoke(kHideMessageCall, time);
}

// Changes the text alone: a hidden line stays hidden, and a pending HideMessage still applies.
void HUD_PopupManager::ShowMessage(const std::string& Message) { SpecialMessage->text = Message; }

void HUD_PopupManager::HideMessage() { SpecialMessage->game_object().set_active(false); }

// Replaces the old options before selecting, because Val is an index into the new list.
// LevelManager passes 0 and adds one per completed objective except the last, so three objectives
// select 0, 1, 2.
void HUD_PopupManager::setObjectiveList(const std::vector<std::string>& l, int32_t Val) {
    Dropdown& list = ObjectiveList.get();
    list.clear_options();
    list.add_options(l);
    list.set_value(Val);
}

// ShowMessage is overloaded, so the cast picks the text-only form for the operation. HideMessage
// is registered under the same constant that the timed ShowMessage passes to invoke, which keeps
// the two names matched.
void HUD_PopupManager::describe(ClassBuilder<HUD_PopupManager>& c) {
    using Self = HUD_PopupManager;
    c.field("controlss", &Self::controlss)
        .field("HUD", &Self::HUD)
        .field("VehicleCanvas", &Self::VehicleCanvas)
        .field("PlayerControls", &Self::PlayerControls)
        .field("Minimap", &Self::Minimap)
        .field("ScoreText", &Self::ScoreText)
        .field("TimeText", &Self::TimeText)
        .field("SpecialMessage", &Self::SpecialMessage)
        .field("PauseButton", &Self::PauseButton)
        .field("SitInCar", &Self::SitInCar)
        .field("GetOutOfCar", &Self::GetOutOfCar)
        .field("ActionButton", &Self::ActionButton)
        .field("PopCanvas", &Self::PopCanvas)
        .field("PausePopup", &Self::PausePopup)
        .field("LevelUpPopup", &Self::LevelUpPopup)
        .field("LevelFailPopup", &Self::LevelFailPopup)
        .field("RateUsPopup", &Self::RateUsPopup)
        .field("StartOKButton", &Self::StartOKButton)
        .field("LevelDescptionT", &Self::LevelDescptionT)
        .field("LD", &Self::LD)
        .field("faderPrefab", &Self::faderPrefab)
        .state("fader", &Self::fader)
        .state("AM", &Self::AM)
        .field("ObjectiveList", &Self::ObjectiveList)
        .state("ml", &Self::ml)
        .field("CutSceneSkip", &Self::CutSceneSkip)
        .op("onShowHUD", &Self::onShowHUD)
        .op("onHideHUD", &Self::onHideHUD)
        .op("onshowcontrol", &Self::onshowcontrol)
        .op("onhideControl", &Self::onhideControl)
        .op("ShowMessage", static_cast<void (Self::*)(const std::string&)>(&Self::ShowMessage))
        .op(kHideMessageCall, &Self::HideMessage);
}

}  // namespace lifesim
