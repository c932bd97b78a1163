/*
 * Takes a checkpoint from a physics contact to its hand-over. The trigger callbacks filter the
 * touching body through CheckTriggerType, which stores it in otherTrigger; Triggered then acts at
 * once or puts a listener on the HUD's shared action button, and both ways lead to PerformAction.
 * That starts the sequence for the checkpoint's kind, or applies activation changes directly, and
 * the work ends in ActivateNextCheckPoint. start must have run before any of this, since it
 * fetches the level manager, button and animator that the other methods use.
 */
#include "checkpoints/checkpoint_system.h"

#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/scene_check.h"
#include "engine/text_form.h"

#include "core/game_manager.h"
#include "core/hud_popup_manager.h"
#include "core/level_manager.h"

namespace lifesim {

namespace {

// Kept as strings: the wrong-body messages can go out on every physics step while a body stays.
const std::string kNeedOutOfVehicle = "you need to be out of your vehicle";
const std::string kNeedInVehicle = "you need to be in the vehicle";
constexpr float kMessageSeconds = 2.0f;

constexpr const char* kSelectMapScene = "select_map";

}  // namespace

void SetActiveObjects::describe(RecordBuilder<SetActiveObjects>& r) {
    r.field("gameObject", &SetActiveObjects::gameObject).field("state", &SetActiveObjects::state);
}

// The time is in seconds: startdialogue waits that long on each line before it clears the text.
void CheckPointSystem::Dilouges::describe(RecordBuilder<Dilouges>& r) {
    r.heading("DIALOGUE THINGS")
        .field("dialoguestrng", &Dilouges::dialoguestrng)
        .field("dialoguetime", &Dilouges::dialoguetime)
        .field("Speaker", &Dilouges::Speaker);
}

// The order matters: LM is found through its tagged object first, and the animator and the button
// are then read through it. instance ends up naming whichever checkpoint started last.
void CheckPointSystem::start() {
    instance = this;
    Ref<GameObject> holder{"object tagged \"LevelManager\""};
    holder = world().find_with_tag(kLevelManagerTag);
    LM = holder->get_component<LevelManager>();
    PlayerAnimator = LM->PlayerAnimator;
    ActionTriggerButton = LM->hudPopupManager->ActionButton;
    game_object().set_tag(kCurrentCheckpointTag);
}

// Accepts a body by its tag and has side effects either way. A match stores the collider in
// otherTrigger, which the later moves and rotations act on; a mismatch leaves the earlier
// otherTrigger in place. With trigger set to Vehicle, a body tagged as the player on foot gets the
// "in the vehicle" message for 2 seconds and false. A body with neither tag gets false and no
// message.
bool CheckPointSystem::CheckTriggerType(Collider& other) {
    const GameObject& body = other.game_object();
    const bool on_foot = body.compare_tag(kPlayerTag);
    const bool in_vehicle = body.compare_tag(kPlayerVehicleTag);
    if ((trigger == Trigger::Player && on_foot) || (trigger == Trigger::Vehicle && in_vehicle)) {
        otherTrigger = &other;
        return true;
    }
    if (trigger == Trigger::Player && in_vehicle)
        LM->hudPopupManager->ShowMessage(kNeedOutOfVehicle, kMessageSeconds);
    if (trigger == Trigger::Vehicle && on_foot)
        LM->hudPopupManager->ShowMessage(kNeedInVehicle, kMessageSeconds);
    return false;
}

void CheckPointSystem::on_trigger_enter(Collider& other) {
    log::info("In Trigger Enter" + other.game_object().name());
    // The type is tested first, so a checkpoint of another trigger type neither records the body
    // nor shows a message here.
    if (triggerType == TriggerType::Enter && CheckTriggerType(other)) {
        log::info("In Trigger Enter with right player" + otherTrigger->game_object().name());
        Triggered();
    }
}

// A staying body is recorded (or told it is the wrong one) but never triggers the checkpoint.
void CheckPointSystem::on_trigger_stay(Collider& other) {
    if (triggerType == TriggerType::Stay) CheckTriggerType(other);
}

// Leaving has two meanings: it fires an Exit checkpoint, and it withdraws the standing offer of an
// Enter checkpoint. In the second case the active button is the sign that an offer is open; once
// PerformAction has hidden it, walking out does not disturb the running action. The tag check runs
// here too, so a wrong body that leaves is told so and withdraws nothing.
void CheckPointSystem::on_trigger_exit(Collider& other) {
    log::info("trig");
    if (triggerType == TriggerType::Exit && CheckTriggerType(other)) {
        log::info("triging");
        Triggered();
    } else if (triggerType == TriggerType::Enter && CheckTriggerType(other) &&
               ActionTriggerButton->is_active_and_enabled()) {
        // The body left an armed checkpoint: take the offer back, listener included.
        ActionTriggerButton->game_object().set_active(false);
        ActionTriggerButton->onClick.remove_listeners(this);
        HUD_PopupManager::Instance->onshowcontrol();
        LM->hudPopupManager->onshowcontrol();
        log::info("controls");
    }
}

// Needs otherTrigger to be set. Triggered calls it before any turn, so the two rotations may
// differ there; after a set_rotation they should agree.
void CheckPointSystem::log_rotation() {
    log::info("rotated" + quat_text(otherTrigger->game_object().rotation()) + "   " +
              quat_text(game_object().rotation()));
}

// When RotationToCheckpoint is set this reads otherTrigger, which the trigger callbacks fill in
// before they call it.
void CheckPointSystem::Triggered() {
    if (RotationToCheckpoint) log_rotation();
    if (AutoAction) {
        PerformAction();
        return;
    }
    ActionTriggerButton->game_object().set_active(true);
    LM->hudPopupManager->onhideControl();
    // The player still has control while the offer stands, so the pause button stays reachable.
    LM->hudPopupManager->PauseButton->game_object().set_active(true);
    // One offer per checkpoint on the shared button: arming again replaces it, and a press or a
    // take-back withdraws it, so an old offer never fires for a later checkpoint.
    ActionTriggerButton->onClick.remove_listeners(this);
    // The listener is registered with this checkpoint as its owner, which is what lets
    // remove_listeners(this) take back this offer and leave those of other owners.
    ActionTriggerButton->onClick.add_listener(this, [this] { PerformAction(); });
}

// Reached from the button or straight from Triggered. The offer is cleared first in both cases, so
// a second press cannot start the action again while its sequence is waiting.
void CheckPointSystem::PerformAction() {
    ActionTriggerButton->game_object().set_active(false);
    ActionTriggerButton->onClick.remove_listeners(this);
    switch (checkPointType) {
        case CheckPoint::Simple:
            start_sequence(poscheck());
            break;
        case CheckPoint::ObjectiveTask:
            start_sequence(ObjectiveCompletion());
            break;
        case CheckPoint::Cutscene:
            start_sequence(playcutscene());
            break;
        case CheckPoint::Dialogue:
            start_sequence(startdialogue());
            break;
        case CheckPoint::SetActive:
            // The only kind that finishes within this call; the others run as sequences, most of
            // them with timed waits.
            OnSetActiveObjects();
            break;
        case CheckPoint::animation:
            start_sequence(onanimplay());
            break;
        case CheckPoint::fader:
            start_sequence(fade());
            break;
        case CheckPoint::waiting:
            start_sequence(wait());
            break;
    }
}

// Every kind of action ends here, either from its sequence or through TaskOK. With no later
// sibling left the method returns before the turn and the removal, so the last checkpoint neither
// rotates the body here nor destroys itself.
void CheckPointSystem::ActivateNextCheckPoint() {
    Ref<GameObject> chain{"CheckPointSystem chain (the checkpoint's parent)"};
    chain = game_object().parent();
    // The next checkpoint is the first sibling after this one that is not already on its way out.
    // Normally that is the chain's second child; when the previous checkpoint handed over earlier in
    // this same frame it still sits in front (it is removed at the end of the frame), and taking the
    // second child blindly would pick this checkpoint itself and stall the chain.
    GameObject* next = nullptr;
    // Starting after its own index keeps the checkpoint from choosing itself. With children A
    // (going), B (this one) and C, B has index 1, so the search starts at 2 and finds C.
    for (size_t i = game_object().sibling_index() + 1; i < chain->child_count() && !next; ++i)
        if (!chain->child(i)->destroy_pending()) next = chain->child(i);
    // The last checkpoint of a chain stays where it is.
    if (!next) return;
    // The body may have moved or turned while the action ran, so it is aligned once more just
    // before the hand-over.
    if (RotationToCheckpoint) {
        otherTrigger->game_object().set_rotation(game_object().rotation());
        log_rotation();
    }
    next->set_active(true);
    // Removal waits for the end of the frame, so callers such as TaskOK can still use LM after
    // this returns.
    world().destroy(&game_object());
}

// Applies the changes in list order within one frame, so if an object is listed twice the later
// state stands. An empty list simply hands over.
void CheckPointSystem::OnSetActiveObjects() {
    for (size_t i = 0; i < Objects.size(); ++i) {
        const SetActiveObjects& change = Objects[i];
        change.gameObject->set_active(change.state);
    }
    ActivateNextCheckPoint();
    LM->gameManager->hudPopupManager->onshowcontrol();
}

// Reports the objective by name before handing over, then gives the controls back.
// ObjectiveCompletion calls it directly for a task of type None and by delayed call for the two
// animated types.
void CheckPointSystem::TaskOK() {
    LM->TaskCompleted(ObjectiveName);
    ActivateNextCheckPoint();
    LM->hudPopupManager->onshowcontrol();
}

// Run by a CallAFunction task, which hands over right after it.
void CheckPointSystem::function1() {
    log::info("it's my function");
    HUD_PopupManager::Instance->onhideControl();
}

void CheckPointSystem::changescene() {
    engine().set_orientation(ScreenOrientation::Portrait);
    engine().scenes().load(kSelectMapScene);
}

// Binds members to the names that scenes and delayed calls use. Entries made with state are filled
// in at run time by start or CheckTriggerType, while field entries hold the settings. TaskOK must
// stay registered under kTaskOKCall, the name its delayed call uses. The dialogue, cutscene and
// animation operations go through the run_ forms, because a sequence has to be passed to
// start_sequence.
void CheckPointSystem::describe(ClassBuilder<CheckPointSystem>& c) {
    c.heading("CheckPoint Setting")
        .field("trigger", &CheckPointSystem::trigger)
        .field("triggerType", &CheckPointSystem::triggerType)
        .field("checkPointType", &CheckPointSystem::checkPointType)
        .field("AutoAction", &CheckPointSystem::AutoAction)
        .state("ActionTriggerButton", &CheckPointSystem::ActionTriggerButton)
        .state("LM", &CheckPointSystem::LM)
        .heading(" for ObjectiveTask ")
        .field("ObjectiveName", &CheckPointSystem::ObjectiveName)
        .field("objectiveTaskType", &CheckPointSystem::objectiveTaskType)
        .field("PostionToCheckpoint", &CheckPointSystem::PostionToCheckpoint)
        .field("RotationToCheckpoint", &CheckPointSystem::RotationToCheckpoint)
        .field("BeforeActionObject", &CheckPointSystem::BeforeActionObject)
        .field("AfterActionObject", &CheckPointSystem::AfterActionObject)
        .field("ActionDelay", &CheckPointSystem::ActionDelay)
        .field("ActionParticle", &CheckPointSystem::ActionParticle)
        .field("ActionAnimationName", &CheckPointSystem::ActionAnimationName)
        .state("PlayerAnimator", &CheckPointSystem::PlayerAnimator)
        .field("ObjectiveCompletionDelay", &CheckPointSystem::ObjectiveCompletionDelay)
        .field("mapMarker", &CheckPointSystem::mapMarker)
        .heading("for Cutscene")
        .field("ingamecutscene", &CheckPointSystem::ingamecutscene)
        .field("waittime", &CheckPointSystem::waittime)
        .heading("for Dialogue")
        .field("usetimer", &CheckPointSystem::usetimer)
        .field("dialougeposimage", &CheckPointSystem::dialougeposimage)
        .field("Tasskbarr", &CheckPointSystem::Tasskbarr)
        .field("diolugeopos", &CheckPointSystem::diolugeopos)
        .field("isskipsilougue", &CheckPointSystem::isskipsilougue)
        .field("dilogues", &CheckPointSystem::dilogues)
        .heading("for SetActive")
        .field("Objects", &CheckPointSystem::Objects)
        .state("otherTrigger", &CheckPointSystem::otherTrigger)
        .heading("for functions")
        .field("funcionname", &CheckPointSystem::funcionname)
        .field("objects", &CheckPointSystem::objects)
        .heading("for animations")
        .field("layerno", &CheckPointSystem::layerno)
        .field("animationname", &CheckPointSystem::animationname)
        .field("timebeforeanim", &CheckPointSystem::timebeforeanim)
        .field("timeafteranim", &CheckPointSystem::timeafteranim)
        .heading("for animations Parameter")
        .field("val", &CheckPointSystem::val)
        .field("paraname", &CheckPointSystem::paraname)
        .heading("for waiting")
        .field("waittimeval", &CheckPointSystem::waittimeval)
        .op("Triggered", &CheckPointSystem::Triggered)
        .op("PerformAction", &CheckPointSystem::PerformAction)
        .op("ActivateNextCheckPoint", &CheckPointSystem::ActivateNextCheckPoint)
        .op("OnSetActiveObjects", &CheckPointSystem::OnSetActiveObjects)
        .op(kTaskOKCall, &CheckPointSystem::TaskOK)
        .op("function1", &CheckPointSystem::function1)
        .op("changescene", &CheckPointSystem::changescene)
        .op("startdialogue", &CheckPointSystem::run_startdialogue)
        .op("playcutscene", &CheckPointSystem::run_playcutscene)
        .op("onanimplay", &CheckPointSystem::run_onanimplay)
        .needs_tag("LevelManager")
        .check(&CheckPointSystem::check_wiring);
}

}  // namespace lifesim
