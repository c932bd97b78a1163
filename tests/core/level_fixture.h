// A whole level rig built in code: the game manager, HUD and sound player on the object tagged
// "GameManager", the level manager and its objective table on the object tagged "LevelManager",
// every widget the HUD names, the player with its rigid body, the vehicle, the player's camera rig, the
// event camera and the start cutscene camera. Nothing has started until begin() runs the first frame,
// so a test can change any field first.
//
// The data folder holds empty scenes for the road out of a level ("Menu", "levelselecion", "Loading",
// "Scene-Mobile 1") and a fader template, so scene requests can be followed to their end.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ads/ad_requests.h"
#include "core/audio_manager.h"
#include "core/game_classes.h"
#include "core/game_manager.h"
#include "core/hud_popup_manager.h"
#include "core/level_manager.h"
#include "core/level_start_cutscene.h"
#include "core/objective_manager.h"
#include "core/scene_names.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/joystick.h"
#include "engine/nav_hud.h"
#include "engine/physics.h"
#include "engine/screen_fader.h"
#include "engine/ui.h"
#include "engine/ui_layout.h"
#include "engine/ui_widgets.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace lifesim::test {

// Counts the interstitial requests that reach the (fake) started ad manager.
struct AdCounter : ads::AdRequests {
    int shown = 0;
    void showinterstialad() override { ++shown; }
};

// An animator state with only a name (the rest at its defaults).
inline AnimatorState named_state(const char* name) {
    AnimatorState s;
    s.name = name;
    return s;
}

inline const std::string& level_data_dir() {
    static const TempDir dir("core-scenes");
    static const bool written = [] {
        const char* empty = R"({"objects": []})";
        for (const char* name : {kMenuScene, kLevelSelectScene, kLoadingScene, kLevelScene})
            dir.write(std::string(name) + ".json", empty);
        dir.write("templates/LevelFader.json",
                  R"({"components": [{"type": "ScreenFader", "fields": {"initialCover": 1}}]})");
        dir.write("templates/ScreenFader.json", R"({"components": [{"type": "ScreenFader"}]})");
        return true;
    }();
    (void)written;
    static const std::string path = dir.str();
    return path;
}

class LevelTest : public EngineTest {
protected:
    LevelTest() : EngineTest(level_data_dir()) {
        register_game_classes();
        ads::set_started(&ads);
        audio_recording().clear();
        build();
    }
    ~LevelTest() override { ads::set_started(nullptr); }

    using Objective = ObjectiveManager::Objectives;

    void build() {
        GameObject& manager = w().create("GameManager");
        manager.set_tag(kGameManagerTag);
        gm = &manager.add_component<GameManager>();
        hud = &manager.add_component<HUD_PopupManager>();
        audio = &manager.add_component<AudioManager>();
        source = &manager.add_component<AudioSource>();
        audio->SoundManagerSource = source;
        audio->Click.name = "Click";
        audio->Win.name = "Win";
        audio->Lose.name = "Lose";
        audio->popUpSound.name = "popUpSound";
        audio->TaskSound.name = "TaskSound";

        GameObject& level = w().create("Level");
        level.set_tag("LevelManager");
        lm = &level.add_component<LevelManager>();
        table = &level.add_component<ObjectiveManager>();
        table->objectives = {{"a", "reach a", 30, false}, {"b", "reach b", 40, false}, {"c", "reach c", 50, false}};

        GameObject& root = w().create("Canvas");
        root.add_component<Canvas>();
        // The HUD with the timer display, the pause button, the minimap and the objective list.
        GameObject& hud_layer = w().create("HUD", &root);
        hud->HUD = &hud_layer.add_component<Canvas>();
        timer_frame = &w().create("TimerFrame", &hud_layer);
        hud->TimeText = &w().create("TimeText", timer_frame).add_component<Text>();
        hud->PauseButton = &w().create("PauseButton", &hud_layer).add_component<Button>();
        GameObject& minimap = w().create("Minimap", &hud_layer);
        nav = &minimap.add_component<NavigationHud>();
        hud->Minimap = &minimap;
        hud->ObjectiveList = &w().create("ObjectiveList", &hud_layer).add_component<Dropdown>();
        // The controls.
        hud->VehicleCanvas = &w().create("VehicleCanvas", &root).add_component<Canvas>();
        GameObject& walking = w().create("PlayerControls", &root);
        hud->PlayerControls = &walking.add_component<Canvas>();
        GameObject& controls = w().create("controlss", &walking);
        controls.add_component<RectTransform>();
        stick = &controls.add_component<Joystick>();
        w().create("Knob", &controls).add_component<RectTransform>();
        hud->controlss = &controls;
        GameObject& message = w().create("Message", &root);
        hud->SpecialMessage = &message.add_component<Text>();
        message.set_active(false);
        hud->CutSceneSkip = &hidden("CutSceneSkip", &root).add_component<Button>();
        // The popup canvas with the description panel, the start button and the popups.
        GameObject& popups = w().create("PopCanvas", &root);
        hud->PopCanvas = &popups.add_component<Canvas>();
        hud->LD = &hidden("LD", &popups);
        hud->LevelDescptionT = &hidden("LevelDescptionT", &popups).add_component<Text>();
        hud->StartOKButton = &hidden("StartOKButton", &popups).add_component<Button>();
        hud->PausePopup = &hidden("PausePopup", &popups);
        hud->LevelUpPopup = &hidden("LevelUpPopup", &popups);
        hud->LevelFailPopup = &hidden("LevelFailPopup", &popups);
        gm->star1 = &hidden("star1", hud->LevelUpPopup.try_get());
        gm->star2 = &hidden("star2", hud->LevelUpPopup.try_get());
        gm->star3 = &hidden("star3", hud->LevelUpPopup.try_get());
        // The game manager's own widgets.
        gm->newcont = &w().create("newcont", &root).add_component<Canvas>();
        GameObject& countdown = hidden("Countdown", &root);
        gm->timerrset = &countdown;
        gm->countdowntext = &countdown.add_component<Text>();
        GameObject& music_button = w().create("MusicButton", &root);
        gm->muscbutn = &music_button.add_component<Button>();
        music_button.add_component<Image>();
        gm->mon.name = "music_on";
        gm->moff.name = "music_off";
        gm->musicc = &w().create("Music");
        fader = &w().create("Fader").add_component<ScreenFader>();

        // The world.
        player = &w().create("Player");
        player->set_tag("Player");
        body = &player->add_component<Rigidbody>();
        body->useGravity = false;
        vehicle = &w().create("Car");
        player_camera = &w().create("PlayerCamera");
        eye = &w().create("Eye", player_camera);
        eye->add_component<Camera>();
        event_camera = &hidden("EventCamera", nullptr);
        GameObject& cut = hidden("CutsceneCamera", nullptr);
        cutscene = &cut.add_component<LevelStartCutscene>();
        player_start = &w().create("PlayerStart");
        player_start->set_position({1, 2, 3});
        player_start->set_euler_angles({0, 90, 0});
        vehicle_start = &w().create("VehicleStart");
        vehicle_start->set_position({7, 0, -4});
        vehicle_start->set_euler_angles({0, 180, 0});

        gm->hudPopupManager = hud;
        gm->AudioManager = audio;
        lm->gameManager = gm;
        lm->objectiveManager = table;
        lm->hudPopupManager = hud;
        lm->AudioManager = audio;
        lm->Player = player;
        lm->Playervehicle = vehicle;
        lm->PlayerInitialPosition = player_start;
        lm->VehicleInitialPosition = vehicle_start;
        lm->PlayerCamera = player_camera;
        lm->EventCamera = event_camera;
        lm->LevelStartCutsceneCamera = &cut;
        lm->LevelDescription = "Go";
        lm->LDTime = 3;
    }

    GameObject& hidden(const char* name, GameObject* parent) {
        GameObject& o = w().create(name, parent);
        o.set_active(false);
        return o;
    }

    // The first frame: every behaviour of the rig starts.
    void begin() { frames(1); }
    void run_for(double s) { frames(static_cast<int>(std::ceil(s * 60 - 1e-6))); }
    double now() { return e().time().time; }
    static size_t plays(const char* clip) { return audio_recording().plays(clip); }
    int stars() {
        return int(gm->star1->active_self()) + int(gm->star2->active_self()) + int(gm->star3->active_self());
    }

    AdCounter ads;
    GameManager* gm = nullptr;
    HUD_PopupManager* hud = nullptr;
    AudioManager* audio = nullptr;
    AudioSource* source = nullptr;
    LevelManager* lm = nullptr;
    ObjectiveManager* table = nullptr;
    NavigationHud* nav = nullptr;
    Joystick* stick = nullptr;
    ScreenFader* fader = nullptr;
    GameObject* timer_frame = nullptr;
    GameObject* player = nullptr;
    Rigidbody* body = nullptr;
    GameObject* vehicle = nullptr;
    GameObject* player_camera = nullptr;
    GameObject* eye = nullptr;
    GameObject* event_camera = nullptr;
    LevelStartCutscene* cutscene = nullptr;
    GameObject* player_start = nullptr;
    GameObject* vehicle_start = nullptr;
};

}  // namespace lifesim::test
