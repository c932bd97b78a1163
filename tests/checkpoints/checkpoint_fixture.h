// A small level for checkpoint tests: a level manager on an object tagged "LevelManager", a HUD with
// its action button, message line, walking controls (a joystick on `controlss`) and screen fader, a
// chain of three checkpoints, the player on foot (tagged "Player", with an animator), the player's
// vehicle (tagged "PlayerVehicle") and a stray body with no tag.
//
// The level manager, game manager and HUD are wired by hand and left disabled, so that the level's
// own intro does not run; the checkpoints only call their operations.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/joystick.h"
#include "engine/physics.h"
#include "engine/screen_fader.h"
#include "engine/ui.h"
#include "engine/ui_layout.h"
#include "engine/ui_widgets.h"

#include "checkpoints/checkpoint_system.h"
#include "core/audio_manager.h"
#include "core/game_classes.h"
#include "core/game_manager.h"
#include "core/hud_popup_manager.h"
#include "core/level_manager.h"
#include "core/objective_manager.h"
#include "support/engine_fixture.h"

namespace lifesim::test {

class CheckpointTest : public EngineTest {
protected:
    CheckpointTest() {
        register_game_classes();
        build_level();
    }

    // A fresh engine and level, for tables of cases that each need their own.
    void restart() {
        cps.clear();
        handles.clear();
        engine_.reset();
        EngineConfig cfg;
        cfg.prefs_file = "memory";
        cfg.data_dir = source_dir() + "/tests/data/scenes";
        engine_ = std::make_unique<Engine>(cfg);
        log::clear_capture();
        build_level();
    }

    // --- The level ----------------------------------------------------------------------------

    void build_level() {
        GameObject& manager = w().create("GameManager");
        manager.set_tag("GameManager");
        gm = &manager.add_component<GameManager>();
        hud = &manager.add_component<HUD_PopupManager>();
        audio = &manager.add_component<AudioManager>();
        audio->SoundManagerSource = &manager.add_component<AudioSource>();
        gm->set_enabled(false);
        hud->set_enabled(false);

        GameObject& canvas = w().create("Canvas");
        canvas.add_component<Canvas>();
        hud->HUD = &w().create("HUD", &canvas).add_component<Canvas>();
        hud->VehicleCanvas = &w().create("VehicleCanvas", &canvas).add_component<Canvas>();
        GameObject& walking = w().create("PlayerControls", &canvas);
        hud->PlayerControls = &walking.add_component<Canvas>();
        GameObject& controls = w().create("controlss", &walking);
        stick = &controls.add_component<Joystick>();
        GameObject& knob = w().create("Knob", &controls);
        knob.add_component<RectTransform>().anchoredPosition = {10, 20};
        hud->controlss = &controls;
        hud->PauseButton = &w().create("PauseButton", &canvas).add_component<Button>();
        GameObject& message = w().create("Message", &canvas);
        hud->SpecialMessage = &message.add_component<Text>();
        message.set_active(false);
        GameObject& action = w().create("ActionButton", &canvas);
        button = &action.add_component<Button>();
        hud->ActionButton = button;
        action.set_active(false);
        hud->ObjectiveList = &w().create("ObjectiveList", &canvas).add_component<Dropdown>();
        fader = &w().create("Fader").add_component<ScreenFader>();
        hud->fader = fader;
        HUD_PopupManager::Instance = hud;
        gm->hudPopupManager = hud;
        gm->AudioManager = audio;

        GameObject& level = w().create("Level");
        level.set_tag("LevelManager");
        lm = &level.add_component<LevelManager>();
        lm->set_enabled(false);
        objectives = &level.add_component<ObjectiveManager>();
        for (const char* name : {"first", "second", "third"})
            objectives->objectives.push_back({name, std::string("reach ") + name, 60, false});
        lm->objectiveManager = objectives;
        lm->gameManager = gm;
        lm->hudPopupManager = hud;
        lm->AudioManager = audio;
        lm->ObjectiveCount = 3;
        lm->CurrentObjectiveCount = 0;
        lm->GetObjective();  // "first" is the current objective
        gm->levelManager = lm;
        LevelManager::instance = lm;
        LevelManager::Instance = lm;

        player_camera = &w().create("PlayerCamera");
        lm->PlayerCamera = player_camera;

        player = &body("Player", "Player", {0, 1, -20});
        player->set_active(false);  // the animator compiles its controller when it wakes
        animator = &player->add_component<Animator>();
        animator->controller = player_controller();
        player->set_active(true);
        lm->Player = player;
        lm->PlayerAnimator = animator;
        vehicle = &body("Car", "PlayerVehicle", {5, 0.5f, -20});
        stray = &body("Dog", "", {-5, 0.2f, -20});

        chain = &w().create("Chain");
        for (int i = 0; i < 3; ++i) cps.push_back(&checkpoint(i));
    }

    // A trigger checkpoint at (0, 0, 10 i) turned 90° about y, with a marker child; only the first
    // one is active.
    CheckPointSystem& checkpoint(int i) {
        GameObject& o = w().create("CP" + std::to_string(i), chain);
        o.set_position({0, 0, 10.0f * float(i)});
        o.set_euler_angles({0, 90, 0});
        auto& volume = o.add_component<BoxCollider>();
        volume.isTrigger = true;
        volume.size = {4, 4, 4};
        w().create("Marker", &o);
        auto& cp = o.add_component<CheckPointSystem>();
        if (i > 0) o.set_active(false);
        return cp;
    }

    GameObject& body(const char* name, const char* tag, Vec3 at) {
        GameObject& o = w().create(name);
        o.set_tag(tag);
        o.set_position(at);
        o.add_component<BoxCollider>();
        return o;
    }

    static AnimatorController player_controller() {
        AnimatorController c;
        c.parameters.push_back({"sit", AnimatorParameterType::Bool, false, 0, 0});
        for (int layer = 0; layer < 6; ++layer) {
            AnimatorLayer l;
            l.name = "Layer" + std::to_string(layer);
            l.states = {{"Idle", 1, true, 1, {}}, {"Pick", 1, true, 1, {}}, {"Wave", 1, true, 1, {}}};
            c.layers.push_back(std::move(l));
        }
        return c;
    }

    // --- Helpers ------------------------------------------------------------------------------

    static Collider& collider(GameObject* o) { return o->get_component<Collider>().get(); }
    CheckPointSystem& cp(int i) { return *cps[size_t(i)]; }
    // Whether the checkpoint is still there (its object is swept at the end of the frame it was
    // destroyed in).
    bool alive(int i) const {
        auto* o = static_cast<GameObject*>(object_table::lookup(handles[size_t(i)]));
        return o && !o->destroy_pending();
    }
    // The first frame starts the active checkpoint (and records the checkpoints' handles).
    void begin() {
        for (auto* c : cps) handles.push_back(c->game_object().handle());
        frames(1);
    }
    double now() { return e().time().time; }
    // Frames until `done` holds (at most `limit` seconds); returns the game time it took.
    template <class F>
    double run_until(F done, double limit = 10) {
        const double from = now();
        while (!done() && now() - from < limit) frames(1);
        return now() - from;
    }
    bool controls_shown() { return hud->PlayerControls->enabled() && !stick->domove; }
    bool controls_hidden() { return !hud->PlayerControls->enabled() && stick->domove; }
    const std::string& message_text() { return hud->SpecialMessage->text; }
    bool message_shown() { return hud->SpecialMessage->game_object().active_self(); }

    GameManager* gm = nullptr;
    HUD_PopupManager* hud = nullptr;
    AudioManager* audio = nullptr;
    LevelManager* lm = nullptr;
    ObjectiveManager* objectives = nullptr;
    Joystick* stick = nullptr;
    Button* button = nullptr;
    ScreenFader* fader = nullptr;
    GameObject* player_camera = nullptr;
    GameObject* player = nullptr;
    GameObject* vehicle = nullptr;
    GameObject* stray = nullptr;
    Animator* animator = nullptr;
    GameObject* chain = nullptr;
    std::vector<CheckPointSystem*> cps;
    std::vector<Handle> handles;
};

}  // namespace lifesim::test
