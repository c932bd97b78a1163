// The timed actions of a checkpoint. Each runs as a sequence of the checkpoint and ends by handing
// over, itself or through the objective report; destroying the checkpoint ends it early. References
// to objects are fetched again after every wait, since the scene may change meanwhile.
#include <cstddef>

#include "engine/engine.h"
#include "engine/joystick.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/screen_fader.h"

#include "checkpoints/checkpoint_system.h"
#include "core/game_manager.h"
#include "core/hud_popup_manager.h"
#include "core/level_manager.h"

namespace lifesim {

namespace {

constexpr const char* kMoveLog = "rotation";
constexpr float kMoveSettleSeconds = 0.1f;     // after each move of a plain checkpoint
constexpr float kActionSettleSeconds = 0.35f;  // after each move of a pick-or-place task
constexpr int kObjectiveAnimationLayer = 5;    // the player's animator layer of objective tasks
constexpr float kCrossFadeSeconds = 0.1f;
constexpr float kFadeSeconds = 1.0f;

}  // namespace

HUD_PopupManager& CheckPointSystem::game_hud() { return LM->gameManager->hudPopupManager.get(); }

ScreenFader& CheckPointSystem::screen_fader() {
    Ref<HUD_PopupManager> hud{"HUD_PopupManager on the game manager's object"};
    hud = LM->gameManager->game_object().get_component<HUD_PopupManager>();
    return hud->fader.get();
}

Joystick& CheckPointSystem::joystick() {
    Ref<Joystick> stick{"Joystick on HUD_PopupManager.controlss"};
    stick = HUD_PopupManager::Instance->controlss->get_component<Joystick>();
    return stick.get();
}

Sequence CheckPointSystem::poscheck() {
    if (PostionToCheckpoint) {
        log::info(kMoveLog);
        GameObject& body = otherTrigger->game_object();
        const Vec3 to = game_object().position();
        body.set_position({to.x, body.position().y, to.z});  // the body keeps its height
        co_await seconds(kMoveSettleSeconds);
    }
    if (RotationToCheckpoint) {
        otherTrigger->game_object().set_rotation(game_object().rotation());
        log_rotation();
        co_await seconds(kMoveSettleSeconds);
    }
    ActivateNextCheckPoint();
}

Sequence CheckPointSystem::ObjectiveCompletion() {
    Ref<GameObject> marker{"CheckPointSystem first child (the task's marker)"};
    marker = game_object().child(0);
    world().destroy(&marker.get());

    switch (objectiveTaskType) {
        case ObjectiveTaskType::None:
            TaskOK();
            co_return;
        case ObjectiveTaskType::PickORPlace: {
            const GameObject& body = otherTrigger->game_object();
            if (!body.compare_tag(kPlayerTag)) co_return;
            log::info(body.name());
            invoke(kTaskOKCall, ObjectiveCompletionDelay);
            break;  // the moves, the animation and the swap follow
        }
        case ObjectiveTaskType::OnlyAnimation: {
            GameObject& body = otherTrigger->game_object();
            if (!body.compare_tag(kPlayerTag)) co_return;
            invoke(kTaskOKCall, ObjectiveCompletionDelay);
            if (PostionToCheckpoint) log::info(kMoveLog);
            body.set_position(game_object().position());  // whatever PostionToCheckpoint says
            if (RotationToCheckpoint) body.set_rotation(game_object().rotation());
            PlayerAnimator->cross_fade(ActionAnimationName, kCrossFadeSeconds, kObjectiveAnimationLayer);
            co_return;
        }
        case ObjectiveTaskType::CallAFunction:
            log::info("its function");
            function1();
            ActivateNextCheckPoint();
            co_return;
        default:
            co_return;
    }

    // Pick or place. The delayed report may hand over (and so end this sequence) before the swap.
    if (PostionToCheckpoint) {
        log::info(kMoveLog);
        otherTrigger->game_object().set_position(game_object().position());
        co_await seconds(kActionSettleSeconds);
    }
    if (RotationToCheckpoint) {
        otherTrigger->game_object().set_rotation(game_object().rotation());
        log_rotation();
        co_await seconds(kActionSettleSeconds);
    }
    PlayerAnimator->play(ActionAnimationName, kObjectiveAnimationLayer);
    co_await seconds(ActionDelay);

    if (AfterActionObject) AfterActionObject->set_active(true);
    if (!ActionParticle.empty()) {
        Ref<GameObject> copy{"CheckPointSystem.ActionParticle copy"};
        copy = instantiate(ActionParticle, AfterActionObject->position(), BeforeActionObject->rotation());
        Ref<ParticleSystem> particles{"ParticleSystem on CheckPointSystem.ActionParticle"};
        particles = copy->get_component<ParticleSystem>();
        world().destroy(&copy.get(), particles->duration);
    }
    if (BeforeActionObject) BeforeActionObject->set_active(false);
}

Sequence CheckPointSystem::playcutscene() {
    game_hud().onhideControl();
    ingamecutscene->set_active(true);
    LevelManager::instance->PlayerCamera->set_active(false);
    co_await seconds(static_cast<float>(waittime));
    ingamecutscene->set_active(false);
    LevelManager::instance->PlayerCamera->set_active(true);
    game_hud().onshowcontrol();
    ActivateNextCheckPoint();
}

Sequence CheckPointSystem::startdialogue() {
    game_hud().onhideControl();
    Tasskbarr->set_active(false);
    for (size_t i = 0; i < dilogues.size(); ++i) {
        diolugeopos->game_object().set_active(false);
        dialougeposimage->set_active(false);
        diolugeopos->text = dilogues.at(i).dialoguestrng;
        dilogues.at(i).Speaker->set_active(true);
        dialougeposimage->set_active(true);
        diolugeopos->game_object().set_active(true);
        // A skip request shortens the line that begins after it; the zero stays in the line.
        if (isskipsilougue) {
            dilogues.at(i).dialoguetime = 0;
            isskipsilougue = false;
        }
        co_await seconds(dilogues.at(i).dialoguetime);
        diolugeopos->text.clear();
        dilogues.at(i).Speaker->set_active(false);
        dialougeposimage->set_active(false);
    }
    if (!usetimer) LM->UseTimer = true;
    game_hud().onshowcontrol();
    Tasskbarr->set_active(true);
    ActivateNextCheckPoint();
}

Sequence CheckPointSystem::onanimplay() {
    game_hud().onhideControl();
    co_await seconds(static_cast<float>(timebeforeanim));
    if (!paraname.empty()) PlayerAnimator->set_bool(paraname, val);
    PlayerAnimator->cross_fade(animationname, kCrossFadeSeconds, layerno);
    co_await seconds(static_cast<float>(timeafteranim));
    if (!paraname.empty()) PlayerAnimator->set_bool(paraname, val);
    ActivateNextCheckPoint();
    game_hud().onshowcontrol();
}

Sequence CheckPointSystem::fade() {
    Joystick& stick = joystick();
    stick.domove = true;  // drags are ignored and the knob goes back to rest: the player stops
    stick.abc();
    screen_fader().fade_in(kFadeSeconds);
    co_await seconds(kFadeSeconds);
    // Queued behind the cover, so the screen clears during the second after the hand-over.
    screen_fader().fade_out(kFadeSeconds);
    joystick().domove = false;
    ActivateNextCheckPoint();
}

Sequence CheckPointSystem::wait() {
    co_await seconds(waittimeval);
    ActivateNextCheckPoint();
}

}  // namespace lifesim
