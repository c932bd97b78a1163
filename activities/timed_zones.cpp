/*
 * Runs a survival countdown and a footprint trail, two behaviours that do not depend on each
 * other. In the countdown, physics callbacks just lower the stamina bar, while update() reads the
 * bar and the clock once a frame and decides the outcome. The trail is driven by a repeating timer
 * set up in start(); its trigger callbacks record presence and nothing more.
 */
#include "activities/timed_zones.h"

#include <charconv>

#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/registry.h"

#include "core/game_manager.h"
#include "core/hud_popup_manager.h"
#include "core/level_manager.h"

namespace lifesim {

void catchplayer::start() {
    HUD_PopupManager::Instance->PauseButton->game_object().set_active(false);
    progresBarr->set_active(true);
    timeeText->set_active(true);
    timerIsRunning = true;
    Mask->set_fill_amount(1);
}

void catchplayer::update() {
    char digits[32];
    // to_chars writes no terminating zero, so the returned pointer marks where the text ends;
    // 59.987 gives "59.99".
    const auto end =
        std::to_chars(digits, digits + sizeof digits, timeRemaining, std::chars_format::fixed, 2).ptr;
    label_.assign(digits, end);
    if (timeText->text != label_) timeText->text = label_;

    // Tested ahead of the clock, so a frame that finds both an empty bar and no time left counts
    // as a loss.
    if (Mask->fill_amount() <= 0) {
        // Caught for good: the countdown stops here, so the lost level can never run out into a win.
        timerIsRunning = false;
        GameManager::Instance->onFail();
        return;
    }
    if (!timerIsRunning) return;
    if (timeRemaining > 0) {
        timeRemaining -= game_time().delta;
        return;
    }
    log::info("Time has run out!");
    timeRemaining = 0;
    timerIsRunning = false;
    moral->set_active(true);
    GameManager::Instance->onSuccess();
    Mask->set_fill_amount(1);
    LevelManager::instance->EventCamera->set_active(true);
    if (!d) {
        AM->PlaySound(AudioManager::instance->Win);
        d = true;
    }
}

// Both contact callbacks end here, so a contact reported as trigger and as collision is charged
// twice. At a delta of 0.02 s one touch costs 0.2002 and five cost 1.001, more than a full bar.
void catchplayer::touched(const GameObject& other) {
    if (!other.compare_tag("Player")) return;
    Mask->set_fill_amount(Mask->fill_amount() - (kTouchCost + game_time().delta / 100));
}

void catchplayer::on_trigger_enter(Collider& other) { touched(other.game_object()); }

void catchplayer::on_collision_enter(Collision& collision) { touched(collision.game_object()); }

void catchplayer::describe(ClassBuilder<catchplayer>& c) {
    using Self = catchplayer;
    c.state("timerIsRunning", &Self::timerIsRunning)
        .field("timeRemaining", &Self::timeRemaining)
        .field("timeText", &Self::timeText)
        .field("Mask", &Self::Mask)
        .field("AM", &Self::AM)
        .field("progresBarr", &Self::progresBarr)
        .field("moral", &Self::moral)
        .field("timeeText", &Self::timeeText)
        .state("d", &Self::d);
}

// The string repeats the operation name registered in describe(), so the two have to be renamed
// together.
void footstepsinitiate::start() { invoke_repeating("myf", kFirstStep, kStepPeriod); }

void footstepsinitiate::myf() {
    GameObject* step = instantiate(footprint, feetposition->position(), feetrot->rotation());
    // Copies appear at 10, 13, 16 and 19 seconds, and the first is removed at 20, ahead of the
    // next one at 22.
    if (step) world().destroy(step, kLifetime);
}

void footstepsinitiate::on_trigger_enter(Collider& other) {
    if (other.game_object().compare_tag("Player")) playerin = true;
}

void footstepsinitiate::on_trigger_exit(Collider& other) {
    if (!other.game_object().compare_tag("Player")) return;
    playerin = false;
    log::info("player is Exit");
}

void footstepsinitiate::describe(ClassBuilder<footstepsinitiate>& c) {
    using Self = footstepsinitiate;
    c.field("footprint", &Self::footprint)
        .field("feetposition", &Self::feetposition)
        .field("feetrot", &Self::feetrot)
        .state("playerin", &Self::playerin)
        .op("myf", &Self::myf);
}

}  // namespace lifesim
