// A trigger checkpoint of a level's chain. The chain is one parent object whose children are its
// checkpoints in order, only the first one active. When the right body touches the checkpoint's
// trigger volume in the right way the checkpoint is triggered: it acts at once or offers the HUD's
// action button, then performs the action of its kind (plain position, objective task, cutscene,
// dialogue, activation changes, character animation, screen fade, pause). When the action is over it
// hands over: it activates the next child of its chain and destroys itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/physics.h"
#include "engine/ui.h"

#include "checkpoints/checkpoint_types.h"

namespace lifesim {

class HUD_PopupManager;
class LevelManager;
class ScreenFader;
class Joystick;

// One activation change of a SetActive checkpoint.
struct SetActiveObjects {
    Ref<GameObject> gameObject;
    bool state = false;
    static void describe(RecordBuilder<SetActiveObjects>& r);
};

class CheckPointSystem : public Behaviour {
public:
    // One line of a dialogue checkpoint.
    struct Dilouges {
        std::string dialoguestrng;
        float dialoguetime = 0;
        Ref<GameObject> Speaker;
        static void describe(RecordBuilder<Dilouges>& r);
    };

    static inline Ref<CheckPointSystem> instance{"CheckPointSystem.instance"};

    // CheckPoint Setting
    Trigger trigger = Trigger::Player;
    TriggerType triggerType = TriggerType::Enter;
    CheckPoint checkPointType = CheckPoint::Simple;
    bool AutoAction = false;
    Ref<Button> ActionTriggerButton;  // run time: the HUD's action button
    Ref<LevelManager> LM;             // run time

    // for ObjectiveTask
    std::string ObjectiveName;
    ObjectiveTaskType objectiveTaskType = ObjectiveTaskType::None;
    bool PostionToCheckpoint = false;
    bool RotationToCheckpoint = false;
    Ref<GameObject> BeforeActionObject;
    Ref<GameObject> AfterActionObject;
    float ActionDelay = 0;
    TemplateRef ActionParticle;
    std::string ActionAnimationName;
    Ref<Animator> PlayerAnimator;  // run time: the player's animator
    float ObjectiveCompletionDelay = 0;
    Ref<GameObject> mapMarker;  // carries the map-marker component; nothing here reads it

    // for Cutscene
    Ref<GameObject> ingamecutscene;
    int32_t waittime = 0;

    // for Dialogue
    bool usetimer = false;
    Ref<GameObject> dialougeposimage;
    Ref<GameObject> Tasskbarr;
    Ref<Text> diolugeopos;
    bool isskipsilougue = false;
    std::vector<Dilouges> dilogues;

    // for SetActive
    std::vector<SetActiveObjects> Objects;
    Ref<Collider> otherTrigger;  // run time: the collider last accepted as the triggering body

    // for functions (nothing reads them)
    std::string funcionname;
    std::vector<Ref<GameObject>> objects;

    // for animations
    int32_t layerno = 0;
    std::string animationname;
    int32_t timebeforeanim = 0;
    int32_t timeafteranim = 0;

    // for animations Parameter
    bool val = false;
    std::string paraname;

    // for waiting
    float waittimeval = 0;

    void Triggered();
    void PerformAction();
    void ActivateNextCheckPoint();
    void OnSetActiveObjects();
    void TaskOK();
    void function1();

    // The timed actions that the public operations and scene wiring may start.
    Sequence startdialogue();
    Sequence playcutscene();
    Sequence onanimplay();

    void start() override;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_stay(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    static void describe(ClassBuilder<CheckPointSystem>& c);
    // `lifesim --check`: a trigger volume on the checkpoint, and an objective name its level's
    // objective table has (checkpoint_wiring.cpp).
    static void check_wiring(const CheckPointSystem& cp, WiringCheck& w);

private:
    // The name of TaskOK as an operation, for its delayed call.
    static constexpr const char* kTaskOKCall = "TaskOK";

    bool CheckTriggerType(Collider& other);
    void changescene();

    Sequence poscheck();
    Sequence ObjectiveCompletion();
    Sequence fade();
    Sequence wait();

    // Scene-callable forms that run the public sequences.
    void run_startdialogue() { start_sequence(startdialogue()); }
    void run_playcutscene() { start_sequence(playcutscene()); }
    void run_onanimplay() { start_sequence(onanimplay()); }

    // "rotated", the body's rotation, three spaces, the checkpoint's rotation.
    void log_rotation();
    // The HUD as the level manager's game manager holds it.
    HUD_PopupManager& game_hud();
    // The screen fader of the HUD on the game manager's object.
    ScreenFader& screen_fader();
    // The walking controls' joystick, on the controls object of the HUD's single instance.
    Joystick& joystick();
};

}  // namespace lifesim
