/*
 * Runs the main menu and a few small popup and pointer helpers. The exit button and the back key
 * both lead to menu::exit(), which shows the confirmation popup; from there exityes() quits and
 * exitno() starts a sequence that hides the popup after a delay. The popup's own active state is
 * the only record of whether the question is open.
 */
#include "frontend/menu.h"

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/platform_bridge.h"
#include "engine/registry.h"

#include "ads/ad_requests.h"
#include "core/scene_names.h"

namespace lifesim {

namespace {
constexpr float kExitPopupCloseDelay = 1;
}  // namespace

// --- menu ------------------------------------------------------------------------------------

void menu::start() {
    ads::Showbanerad();
    game_time().time_scale = 1;
    engine().set_orientation(ScreenOrientation::LandscapeLeft);
}

void menu::play() {
    ads::showinterstialad();
    engine().scenes().load(kLevelSelectScene);
}

void menu::rateus() { open_url(LIFESIM_STORE_LINK); }

// The back key (Escape, the phone's back button) asks before leaving, as the exit button does.
void menu::update() {
    // The active test keeps a second press from requesting another rewarded video while the popup
    // is up.
    if (input().get_key_down(Key::Escape) && !exitpopup->active_self()) exit();
}

void menu::exit() {
    ads::ShowVideoRewardAd();
    exitpopup->set_active(true);
}

void menu::exityes() { engine().quit(); }

void menu::exitno() { start_sequence(closeexit()); }

Sequence menu::closeexit() {
    // The popup stays active during this wait, so the back key is still ignored until it is
    // hidden.
    co_await seconds(kExitPopupCloseDelay);
    exitpopup->set_active(false);
}

void menu::describe(ClassBuilder<menu>& c) {
    c.field("exitpopup", &menu::exitpopup)
        .op("play", &menu::play)
        .op("rateus", &menu::rateus)
        .op("exit", &menu::exit)
        .op("exityes", &menu::exityes)
        .op("exitno", &menu::exitno);
}

// --- exit, exit1 -----------------------------------------------------------------------------

void exit::exitt() { game_object().set_active(false); }

void exit::describe(ClassBuilder<exit>& c) { c.op("exitt", &exit::exitt); }

void exit1::exitt() {
    // Use this class only where the popup stopped time: it sets the scale to 1 whatever it was
    // before.
    game_object().set_active(false);
    game_time().time_scale = 1;
}

void exit1::describe(ClassBuilder<exit1>& c) { c.op("exitt", &exit1::exitt); }

// --- CursorLockHide --------------------------------------------------------------------------

void CursorLockHide::start() { input().set_cursor_visible(false); }

// The lock is set again on every update, so a lock released elsewhere returns while this behaviour
// runs.
void CursorLockHide::update() { input().set_cursor_lock(CursorLock::Locked); }

void CursorLockHide::describe(ClassBuilder<CursorLockHide>&) {}

}  // namespace lifesim
