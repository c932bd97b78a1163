#include "core/game_manager.h"

#include <charconv>
#include <cmath>

#include "ads/ad_requests.h"
#include "core/audio_manager.h"
#include "core/hud_popup_manager.h"
#include "core/level_manager.h"
#include "core/sound_settings.h"
#include "core/scene_names.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/platform_bridge.h"
#include "engine/registry.h"
#include "frontend/levelmanager.h"

namespace lifesim {

namespace {

constexpr float kStartCountdownSeconds = 4;
constexpr float kEndPopupDelay = 2;
constexpr float kBrakedDrag = 10;
constexpr float kPlayDrag = 0.01f;
constexpr float kNoLevelSeconds = 3;  // the "not ready" notice before the level select

// Star thresholds on the time left: below 5 one star, 5..10 two, 10..150 three; the exact
// boundaries and anything from 150 up give none.
constexpr float kTwoStars = 5, kThreeStars = 10, kNoStars = 150;

}  // namespace

void GameManager::start() {
    timerIsRunning = false;
    newcont->set_enabled(false);
    musicon = sound_settings::music_on();
    musicc->set_active(musicon);  // at once: music switched off never starts playing
    start_sequence(checklevel());
    gamestart = false;
    game_time().time_scale = 1;
    engine().set_orientation(ScreenOrientation::LandscapeLeft);
    Instance = this;
}

// The level content switches on as the scene wakes and its level manager hands itself over on start,
// so one frame later a scene without it has no level to play: the player is told and taken back.
Sequence GameManager::checklevel() {
    co_await next_frame();
    if (levelManager) co_return;
    log::error("no level content for level " + std::to_string(levelmanager::GetLevel()) + " in " +
               engine().scenes().active_scene());
    hudPopupManager->PopCanvas->set_enabled(true);
    hudPopupManager->LD->set_active(true);
    hudPopupManager->LevelDescptionT->game_object().set_active(true);
    hudPopupManager->LevelDescptionT->text = noLevelText;
    co_await seconds(kNoLevelSeconds);
    engine().scenes().load(kLevelSelectScene);
}

void GameManager::update() {
    // The back key opens the pause popup while the level is played and closes it again.
    if (input().get_key_down(Key::Escape)) {
        if (hudPopupManager->PausePopup->active_self())
            OnResume();
        else if (gamestart)
            OnPause();
    }

    // The music switch is applied every frame, so musiconoff() shows on the next one; it follows
    // the stored switch, which the settings may change too.
    musicon = sound_settings::music_on();
    musicc->set_active(musicon);
    Ref<Image> face{"Image on GameManager.muscbutn"};
    face = muscbutn->game_object().get_component<Image>();
    const SpriteRef& wanted = musicon ? mon : moff;
    if (face->sprite.name != wanted.name) face->sprite.name.assign(wanted.name);

    if (timerIsRunning) {
        if (timeRemaining > 0) {
            timeRemaining -= game_time().delta;
            // Whole seconds, halves away from zero.
            char digits[16];
            const long shown = std::lround(timeRemaining);
            auto end = std::to_chars(digits, digits + sizeof digits, shown).ptr;
            countdowntext->text.assign(digits, end);
        } else {
            timerrset->set_active(false);
            log::info("Time has run out!");
            timeRemaining = 0;
            timerIsRunning = false;
        }
    }

    // Developer shortcuts, in developer runs only: 0 loses, 1 wins.
    if (!engine().developer_run()) return;
    if (input().get_key_up(Key::Alpha0)) {
        onFail();
        return;
    }
    if (input().get_key_up(Key::Alpha1)) onSuccess();
}

void GameManager::set_player_drag(float drag) {
    Ref<Rigidbody> body{"Rigidbody on LevelManager.Player"};
    body = LevelManager::instance->Player->get_component<Rigidbody>();
    body->drag = drag;
}

void GameManager::StartOK() {
    ads::showinterstialad();
    gamestart = true;
    game_time().time_scale = 1;
    hudPopupManager->StartOKButton->game_object().set_active(false);
    hudPopupManager->LD->set_active(false);  // the mission stayed up until the press
    hudPopupManager->LevelDescptionT->game_object().set_active(false);
    hudPopupManager->PopCanvas->set_enabled(false);
    AudioManager->PlaySound(AudioManager->Click);
    timerIsRunning = true;
    timerrset->set_active(true);
    start_sequence(timerstart());
}

Sequence GameManager::timerstart() {
    co_await seconds(kStartCountdownSeconds);
    hudPopupManager->onShowHUD();
    // The controls of the player's mode: walking on foot, driving in the vehicle, never both.
    HUD_PopupManager::Instance->onshowcontrol();
    set_player_drag(kPlayDrag);
    LevelManager& lm = LevelManager::instance.get();
    if (lm.isTimeTrial) {
        lm.UseTimer = true;
    } else {
        // An untimed level hides the timer label and its frame for good.
        Ref<GameObject> display{"parent of HUD_PopupManager.TimeText"};
        display = hudPopupManager->TimeText->game_object().parent();
        display->set_active(false);
    }
}

void GameManager::show_pause_texts() {
    const LevelManager* lm = levelManager.try_get();
    if (!lm) return;
    const int32_t now = lm->ObjectiveCompleted;
    if (Text* line = pauseObjective.try_get()) {
        line->text = "Now: ";
        if (now >= 0 && size_t(now) < lm->AllDescriptions.size()) line->text += lm->AllDescriptions[size_t(now)];
    }
    if (Text* mission = pauseMission.try_get()) mission->text = lm->LevelDescription;
}

// Besides showing the pause popup, the pause stops the world: countdowns, sequences, delayed calls
// and physics stand still until OnResume().
void GameManager::OnPause() {
    gamestart = false;
    set_player_drag(kBrakedDrag);
    hudPopupManager->PopCanvas->set_enabled(true);
    hudPopupManager->onHideHUD();
    hudPopupManager->PausePopup->set_active(true);
    show_pause_texts();
    game_time().time_scale = 0;
    AudioManager->PlaySound(AudioManager->popUpSound);
    newcont->set_enabled(false);
    start_sequence(waittt());
}

Sequence GameManager::waittt() { co_await seconds(2); }

void GameManager::OnResume() {
    set_player_drag(kPlayDrag);
    gamestart = true;
    game_time().time_scale = 1;
    ads::showinterstialad();
    AudioManager->PlaySound(AudioManager->Click);
    hudPopupManager->PopCanvas->set_enabled(false);
    hudPopupManager->onShowHUD();
    newcont->set_enabled(true);
    hudPopupManager->PausePopup->set_active(false);
}

// Repeated calls are fine: each runs its own sequence with the same steps.
void GameManager::onSuccess() {
    ads::showinterstialad();
    start_sequence(Success());
}

Sequence GameManager::Success() {
    hudPopupManager->onHideHUD();
    levelmanager::UpdateLevel(levelManager->getLevelNumber() + 1);
    co_await seconds(kEndPopupDelay);
    hudPopupManager->LevelUpPopup->set_active(true);
    hudPopupManager->PopCanvas->set_enabled(true);
    newcont->set_enabled(false);
    gamestart = false;

    const LevelManager& lm = LevelManager::instance.get();
    if (!lm.isTimeTrial) {
        // No rating in an untimed level: the popup says the level is complete, without empty stars.
        for (const Ref<GameObject>& slot : starSlots)
            if (GameObject* o = slot.try_get()) o->set_active(false);
        if (Text* title = successTitle.try_get()) title->text = untimedTitle;
        co_return;
    }
    // The countdown stopped with the last objective, so this is the time that was left for it.
    const float t = lm.ObjectiveTimer;
    int32_t stars = 0;
    if (t < kTwoStars) {
        star1->set_active(true);
        stars = 1;
    } else if (t > kTwoStars && t < kThreeStars) {
        star1->set_active(true);
        star2->set_active(true);
        stars = 2;
    } else if (t > kThreeStars && t < kNoStars) {
        star1->set_active(true);
        star2->set_active(true);
        star3->set_active(true);
        stars = 3;
    }
    levelmanager::RecordStars(lm.getLevelNumber(), stars);
}

// Some activities report a failure in every frame while it holds. One failure ending is enough: while
// one is under way or its popup is up, further calls change nothing (no second ad, popup or sound).
// Once the popup is closed (a pursuer lets the player resume), the next failure ends the level again.
void GameManager::onFail() {
    if (is_running(failing_)) return;
    if (HUD_PopupManager* hud = hudPopupManager.try_get())
        if (GameObject* popup = hud->LevelFailPopup.try_get(); popup && popup->active_self()) return;
    ads::showinterstialad();
    failing_ = start_sequence(failed());
}

Sequence GameManager::failed() {
    set_player_drag(kBrakedDrag);
    hudPopupManager->onHideHUD();
    co_await seconds(kEndPopupDelay);
    hudPopupManager->LevelFailPopup->set_active(true);
    hudPopupManager->PopCanvas->set_enabled(true);
    newcont->set_enabled(false);
    gamestart = false;
}

void GameManager::musiconoff() {
    musicon = !musicon;
    sound_settings::set_music_on(musicon);
}

// Restart and Retry: the next start of the level skips its cutscene and waits for the start press
// at once.
void GameManager::onReload() {
    AudioManager->PlaySound(AudioManager->Click);
    LevelManager::request_quick_restart();
    engine().scenes().load(levelManager->LevelName);
}

void GameManager::onHome() {
    AudioManager->PlaySound(AudioManager->Click);
    engine().scenes().load(kMenuScene);
}

void GameManager::onHomeSuccess() {
    AudioManager->PlaySound(AudioManager->Click);
    engine().scenes().load(kMenuScene);
}

void GameManager::onNextLevel() {
    AudioManager->PlaySound(AudioManager->Click);
    ggggg();
}

// setLevel stores the next level and asks for "Loading"; the level select request that follows in the
// same frame is the one the scene manager keeps, so the player lands on the level select screen with
// the next level selected.
void GameManager::ggggg() {
    levelmanager::setLevel(levelManager->getLevelNumber() + 1);
    engine().scenes().load(kLevelSelectScene);
}

// The rate-us popup's Rate button opens the store page, as the main menu's Rate us does.
void GameManager::onRateUs() {
    AudioManager->PlaySound(AudioManager->Click);
    open_url(LIFESIM_STORE_LINK);
}

void GameManager::OnRateUsLater() { AudioManager->PlaySound(AudioManager->Click); }

void GameManager::onVideoSkip() {
    AudioManager->PlaySound(AudioManager->Click);
    ads::showinterstialad();
}

void GameManager::onHideObjective() {
    hudPopupManager->PopCanvas->set_enabled(false);
    hudPopupManager->ObjectiveList->hide();
}

void GameManager::describe(ClassBuilder<GameManager>& c) {
    using Self = GameManager;
    c.field("hudPopupManager", &Self::hudPopupManager)
        .field("AudioManager", &Self::AudioManager)
        .field("levelManager", &Self::levelManager)
        .field("carss", &Self::carss)
        .field("star1", &Self::star1)
        .field("star2", &Self::star2)
        .field("star3", &Self::star3)
        .field("newcont", &Self::newcont)
        .field("timeRemaining", &Self::timeRemaining)
        .state("timerIsRunning", &Self::timerIsRunning)
        .field("countdowntext", &Self::countdowntext)
        .field("timerrset", &Self::timerrset)
        .state("gamestart", &Self::gamestart)
        .field("musicc", &Self::musicc)
        .field("muscbutn", &Self::muscbutn)
        .field("mon", &Self::mon)
        .field("moff", &Self::moff)
        .state("musicon", &Self::musicon)
        .field("starSlots", &Self::starSlots)
        .field("successTitle", &Self::successTitle)
        .field("untimedTitle", &Self::untimedTitle)
        .field("pauseObjective", &Self::pauseObjective)
        .field("pauseMission", &Self::pauseMission)
        .field("noLevelText", &Self::noLevelText)
        .op("onSuccess", &Self::onSuccess)
        .op("onFail", &Self::onFail)
        .op("StartOK", &Self::StartOK)
        .op("OnPause", &Self::OnPause)
        .op("OnResume", &Self::OnResume)
        .op("musiconoff", &Self::musiconoff)
        .op("onReload", &Self::onReload)
        .op("onHome", &Self::onHome)
        .op("onHomeSuccess", &Self::onHomeSuccess)
        .op("onNextLevel", &Self::onNextLevel)
        .op("ggggg", &Self::ggggg)
        .op("onRateUs", &Self::onRateUs)
        .op("OnRateUsLater", &Self::OnRateUsLater)
        .op("onVideoSkip", &Self::onVideoSkip)
        .op("onHideObjective", &Self::onHideObjective);
}

}  // namespace lifesim
