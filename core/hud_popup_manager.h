// The level's heads-up display and popups: references to every widget the level switches, and the
// few operations the rest of the level needs (show or hide the HUD, the controls for the player's
// mode, a timed message line, the objective list). It also owns the screen fader of the level.
#pragma once

#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/screen_fader.h"
#include "engine/ui.h"
#include "engine/ui_layout.h"
#include "engine/ui_widgets.h"

namespace lifesim {

class AudioManager;

class HUD_PopupManager : public Behaviour {
public:
    Ref<GameObject> controlss;   // carries the walking controls' touch joystick
    Ref<Canvas> HUD;
    Ref<Canvas> VehicleCanvas;   // the driving controls
    Ref<Canvas> PlayerControls;  // the walking controls
    Ref<GameObject> Minimap;     // carries the navigation HUD
    Ref<Text> ScoreText;         // nothing uses it
    Ref<Text> TimeText;          // the objective timer; its parent is the timer display
    Ref<Text> SpecialMessage;    // the message line
    Ref<Button> PauseButton;
    Ref<Button> SitInCar;     // wired in the scene only
    Ref<Button> GetOutOfCar;  // wired in the scene only
    Ref<Button> ActionButton;
    Ref<Canvas> PopCanvas;
    Ref<GameObject> PausePopup;
    Ref<GameObject> LevelUpPopup;
    Ref<GameObject> LevelFailPopup;
    Ref<GameObject> RateUsPopup;
    Ref<Button> StartOKButton;
    Ref<Text> LevelDescptionT;
    Ref<GameObject> LD;
    TemplateRef faderPrefab;
    Ref<ScreenFader> fader;          // run time: the fader in use, set on start
    Ref<AudioManager> AM;            // never set
    Ref<Dropdown> ObjectiveList;
    std::vector<std::string> ml;     // never set
    Ref<Button> CutSceneSkip;
    static inline Ref<HUD_PopupManager> Instance{"HUD_PopupManager.Instance"};

    void onShowHUD();
    void onHideHUD();
    void onshowcontrol();
    void onhideControl();
    void ShowMessage(const std::string& Message, float time);
    void ShowMessage(const std::string& Message);
    void HideMessage();
    void setObjectiveList(const std::vector<std::string>& l, int32_t Val);

    void start() override;
    static void describe(ClassBuilder<HUD_PopupManager>& c);
};

}  // namespace lifesim
