/*
 * Runs button-driven exercises in which taps change state and the frame step judges it. joging and
 * gyn share the TapBar arithmetic: taps raise an image's fill, while update drains it and then
 * tests the level. gyn adds a countdown that gym5 starts and gym5fail stops, and forcePT runs a
 * repeating sequence that lights one button at a time while update pays for earlier taps. Failures
 * go to a GameManager, and so do wins, unless joging or gyn has a wired event that takes the
 * report's place. levelthingsworking has no frame step and moves only when tapped.
 */
#include "activities/exercise_routines.h"

#include <cstdio>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/text_form.h"
#include "engine/time.h"

#include "activities/activity_refs.h"
#include "core/audio_manager.h"
#include "core/game_manager.h"
#include "core/hud_popup_manager.h"
#include "core/level_manager.h"

namespace lifesim {

// =============================================================================================
// The tap bar
// =============================================================================================

void TapBar::drain(Image& bar, float delta) {
    // The delta part drains 0.01 a second at any frame rate, but the constant is taken once per
    // frame. The total is therefore about 0.013 a second at 60 frames per second and 0.0115 at 30.
    bar.set_fill_amount(bar.fill_amount() - (delta / 100 + 0.00005f));
}

// The delta part cancels the time-based drain of one frame, which leaves roughly 0.01 gained per
// tap. Five taps a second at 60 frames per second gain about 0.051 and lose 0.013, so going from
// 0.3 to 0.95 takes around 17 seconds.
void TapBar::tap(Image& bar, float delta) { bar.set_fill_amount(bar.fill_amount() + (delta / 100 + 0.01f)); }

namespace {

// One call or one listener is enough for an event to replace the default success report. Invoking
// an event that has neither would reach nobody and the level would not be won, which is why
// callers fall back to the GameManager.
bool has_wiring(const Event& e) { return !e.calls.empty() || e.listener_count() > 0; }

}  // namespace

// =============================================================================================
// joging
// =============================================================================================

void joging::start() {
    HUD_PopupManager::Instance->onhideControl();
    // update treats a bar at 0 as a loss, so the starting level has to be in place before the
    // first frame step.
    Mask->set_fill_amount(TapBar::kStart);
}

void joging::btn() {
    TapBar::tap(Mask.get(), game_time().delta);
    // The pose is chosen once and the flag flips only after all four animators have it, which
    // keeps the group in step. If one animator is missing, the lookup raises before the flip and
    // the next tap sends the same pose again.
    const char* pose = a ? "yoga" : "yoga1";
    animator_on(myPlayer, "Animator on joging.myPlayer").set_trigger(pose);
    animator_on(y1, "Animator on joging.y1").set_trigger(pose);
    animator_on(y2, "Animator on joging.y2").set_trigger(pose);
    animator_on(y3, "Animator on joging.y3").set_trigger(pose);
    a = !a;
}

void joging::update() {
    Image& bar = Mask.get();
    TapBar::drain(bar, game_time().delta);
    // An exact comparison works only because the fill amount stays within 0..1 and stops at 0
    // instead of going below it.
    if (bar.fill_amount() == 0) {
        animator_on(myPlayer, "Animator on joging.myPlayer").set_trigger("Idle");
        component_on<GameManager>(GM, "GameManager on joging.GM").onFail();
        log::info("level fail");
        if (!d) {
            AM->PlaySound(AM->Lose);
            d = true;
        }
    }
    // The cast matters at the edge: 0.95 stored as a float is about 0.94999999, which is below the
    // double 0.95, so a bar holding exactly that float does not yet count as full.
    if (static_cast<double>(bar.fill_amount()) >= TapBar::kFull) {
        animator_on(myPlayer, "Animator on joging.myPlayer").set_trigger("Idle");
        if (has_wiring(onBarFull))
            onBarFull.invoke();
        else
            component_on<GameManager>(GM, "GameManager on joging.GM").onSuccess();
        if (!e) {
            AM->PlaySound(AM->Win);
            e = true;
        }
        log::info("level clear");
    }
}

// Lists what can be reached by name. btn is an operation because a scene button calls it; start
// and update are left out because they are overrides reached through Behaviour.
void joging::describe(ClassBuilder<joging>& c) {
    c.field("AM", &joging::AM)
        .field("myPlayer", &joging::myPlayer)
        .field("y1", &joging::y1)
        .field("y2", &joging::y2)
        .field("y3", &joging::y3)
        .field("GM", &joging::GM)
        .field("Mask", &joging::Mask)
        .field("a", &joging::a)
        .field("d", &joging::d)
        .field("e", &joging::e)
        .field("onBarFull", &joging::onBarFull)
        .op("btn", &joging::btn);
}

// =============================================================================================
// gyn
// =============================================================================================

void gyn::start() {
    HUD_PopupManager::Instance->onhideControl();
    Mask->set_fill_amount(TapBar::kStart);
}

// The bar is raised before the animator is looked up, so a tap still counts when the player has no
// Animator.
void gyn::warm_up(const char* trigger) {
    TapBar::tap(Mask.get(), game_time().delta);
    animator_on(myplayer, "Animator on gyn.myplayer").set_trigger(trigger);
}

void gyn::gym1() { warm_up("gym1"); }
void gyn::gym2() { warm_up("gym2"); }
void gyn::gym4() { warm_up("gym4"); }

void gyn::gym3() {
    // c lets the fade start only on the first call, while weighlong is shown on each one.
    if (c) {
        start_sequence(fadee());
        c = false;
    }
    weighlong->set_active(true);
    warm_up("gym3");
}

// The fader is fetched again after the wait: the level may have been left meanwhile.
Sequence gyn::fadee() {
    // component_on takes a Ref, but the holder here is a plain reference, so the named Ref is
    // built by hand. It gives the same result: a missing HUD_PopupManager is reported under that
    // text.
    auto fader = [this]() -> ScreenFader& {
        GameObject& holder = LM->gameManager->game_object();
        Ref<HUD_PopupManager> hud{"HUD_PopupManager on gyn.LM's game manager"};
        hud = holder.get_component<HUD_PopupManager>();
        return hud->fader.get();
    };
    fader().fade_in(1);
    co_await seconds(1);
    fader().fade_out(1);
}

// timeRemaining is not reset here, so a hold stopped at 6.20 goes on from 6.20. a only turns on
// the countdown text in update.
void gyn::gym5() {
    a = true;
    animator_on(myplayer, "Animator on gyn.myplayer").set_trigger("gym5");
    timerIsRunning = true;
}

void gyn::gym5fail() {
    // A won hold leaves timeRemaining at 0, so letting go afterwards ends here. The same holds in
    // the gap before the win is noticed: 0.010 less a frame of 0.017 leaves -0.007, the release is
    // ignored, and the next update reports the win.
    if (!(timeRemaining > 0)) return;
    AM->PlaySound(AM->Lose);
    timerIsRunning = false;
    GM->onFail();
    timeText->game_object().set_active(false);
    btn->set_active(false);
}

void gyn::update() {
    if (a) {
        // Written every frame: format into a fixed buffer so the label's string keeps its storage.
        std::snprintf(shown_, sizeof shown_, "%.2f", static_cast<double>(timeRemaining));
        // The label is written only when the two-decimal text differs, so a stopped countdown
        // causes no further writes.
        if (timeText->text != shown_) timeText->text.assign(shown_);
    }
    Image& bar = Mask.get();
    TapBar::drain(bar, game_time().delta);
    if (static_cast<double>(bar.fill_amount()) >= TapBar::kFull) {
        animator_on(myplayer, "Animator on gyn.myplayer").set_trigger("Idle");
        btn1->set_active(false);
    }
    // The bar must be handled before this return, since the warm-up taps happen while the timer is
    // off.
    if (!timerIsRunning) return;
    // The value is tested before it is reduced, so the win comes one frame after the time is used
    // up. With frames of 0.25 s, forty of them take 10 down to 0 and the forty-first wins.
    if (timeRemaining <= 0) {
        animator_on(myplayer, "Animator on gyn.myplayer").set_trigger("Idle");
        log::info("Time has run out!");
        // The hold is closed before the event or the report runs, so whatever they call already
        // sees a stopped timer at 0. Clearing timerIsRunning also keeps this branch from repeating
        // on the next frame.
        timeRemaining = 0;
        timerIsRunning = false;
        if (has_wiring(onHoldWon))
            onHoldWon.invoke();
        else
            GM->onSuccess();
        LevelManager::instance->EventCamera->set_active(true);
        if (!d) {
            AM->PlaySound(AM->Win);
            d = true;
        }
    } else {
        timeRemaining -= game_time().delta;
    }
}

void gyn::describe(ClassBuilder<gyn>& c) {
    c.field("LM", &gyn::LM)
        .field("timeRemaining", &gyn::timeRemaining)
        .field("timeText", &gyn::timeText)
        .field("GM", &gyn::GM)
        .field("Mask", &gyn::Mask)
        .field("myplayer", &gyn::myplayer)
        .field("btn", &gyn::btn)
        .field("btn1", &gyn::btn1)
        .field("AM", &gyn::AM)
        .field("weighlong", &gyn::weighlong)
        .field("c", &gyn::c)
        .field("a", &gyn::a)
        .field("timerIsRunning", &gyn::timerIsRunning)
        .field("d", &gyn::d)
        .field("onHoldWon", &gyn::onHoldWon)
        .op("gym1", &gyn::gym1)
        .op("gym2", &gyn::gym2)
        .op("gym3", &gyn::gym3)
        .op("gym4", &gyn::gym4)
        .op("gym5", &gyn::gym5)
        .op("gym5fail", &gyn::gym5fail);
}

// =============================================================================================
// btnjog
// =============================================================================================

void btnjog::pointerDown() {
    animator_on(myplayer, "Animator on btnjog.myplayer").set_trigger("gym5");
    pressed = true;
}

// The release reports failure however long the button was held; the measured time is not
// consulted.
void btnjog::pointerUp() {
    pressed = false;
    timeMouseDown = 0;
    GameManager::Instance->onFail();
}

void btnjog::update() {
    // pressed belongs to the class, so while one button is held each btnjog that updates adds to
    // its own timeMouseDown. A release zeroes only the instance that received it.
    if (pressed) timeMouseDown += game_time().delta;
}

void btnjog::describe(ClassBuilder<btnjog>& c) {
    c.field("myplayer", &btnjog::myplayer)
        .state("timeMouseDown", &btnjog::timeMouseDown)
        .op("pointerDown", &btnjog::pointerDown)
        .op("pointerUp", &btnjog::pointerUp);
}

// =============================================================================================
// forcePT
// =============================================================================================

namespace {
// btns needs at least this many entries, and kCases must have a text for each index.
constexpr int kDrillButtons = 4;
constexpr int32_t kPointsPerTap = 10;
// The win test is an equality, so the points per tap must land on this value exactly. Tens do,
// from 0 in ten payments; steps of 15 would go from 90 to 105 and miss it.
constexpr int32_t kDrillWin = 100;
constexpr float kLightDelay = 4, kLitTime = 2;
}  // namespace

void forcePT::start() {
    HUD_PopupManager::Instance->onhideControl();
    controlss->set_active(false);
}

// Sixteen characters hold any 32-bit score: the longest, -2147483648, needs eleven and the
// terminator.
void forcePT::show_score() {
    std::snprintf(shown_, sizeof shown_, "%d", static_cast<int>(scorevalue));
    Text& label = score.get();
    if (label.text != shown_) label.text.assign(shown_);
}

void forcePT::update() {
    // Tested before the payment loop, so the payment that brings 90 to 100 is acted on in the
    // following frame.
    if (scorevalue == kDrillWin) {
        show_score();
        component_on<GameManager>(GM, "GameManager on forcePT.GM").onSuccess();
        log::info("200");
        log::info("Mission Clear");
        btnsss->set_active(false);
    }
    for (int i = 0; i < kDrillButtons; ++i) {
        // a is clear from a tap until its points are paid. Setting it inside the loop limits a
        // frame to one payment, even if several buttons are pressable.
        if (entry(btns, size_t(i), "forcePT.btns").interactable && !a) {
            log::info("Button 1 pressed 1 time");
            a = true;
            scorevalue += kPointsPerTap;
            show_score();
        }
    }
    // btnchk clears this flag before its first wait and sets it after its last one. Without that,
    // a new cycle would start on every frame and several would fight over the buttons.
    if (IsActiveNot) start_sequence(btnchk());
}

Sequence forcePT::btnchk() {
    IsActiveNot = false;
    // k has to stay within 0..3 because it also indexes kCases after the waits.
    const int k = engine().random().range_int(0, kDrillButtons);
    co_await seconds(kLightDelay);
    // Writes all four buttons, so any other one left pressable is shut as well. With k = 2 only
    // btns[2] ends up pressable.
    for (int i = 0; i < kDrillButtons; ++i) entry(btns, size_t(i), "forcePT.btns").interactable = i == k;
    co_await seconds(kLitTime);
    for (int i = 0; i < kDrillButtons; ++i) entry(btns, size_t(i), "forcePT.btns").interactable = false;
    IsActiveNot = true;
    static const char* const kCases[kDrillButtons] = {"case0", "case1", "case2", "case3"};
    log::info(kCases[k]);
}

// The listed numbers are indices into btns. The trigger is sent only when the previous tap has
// been paid for, and clearing a is what makes update owe the next ten points.
void forcePT::exercise(const char* trigger, std::initializer_list<int> listeners) {
    controlss->set_active(false);
    if (a) {
        for (Ref<Animator>& an : anim) an->set_trigger(trigger);
        a = false;
    }
    // Added on every tap; they pile up, which is harmless since clickk only makes buttons unpressable.
    for (int i : listeners) entry(btns, size_t(i), "forcePT.btns").onClick.add_listener(this, [this] { clickk(); });
}

// The lists decide which buttons will shut the whole set when clicked: situps arms button 0, push
// arms button 1, and the other two arm 1, 2 and 3.
void forcePT::situpss() { exercise("situps", {0}); }
void forcePT::pushups() { exercise("push", {1}); }
void forcePT::circless() { exercise("circle", {1, 2, 3}); }
void forcePT::bellys() { exercise("Belly", {1, 2, 3}); }

// Ends the lit window early for all four buttons, but btnchk still waits out its full time, so a
// quick tap does not bring the next cycle forward.
void forcePT::clickk() {
    for (int i = 0; i < kDrillButtons; ++i) entry(btns, size_t(i), "forcePT.btns").interactable = false;
}

void forcePT::describe(ClassBuilder<forcePT>& c) {
    c.field("anim", &forcePT::anim)
        .field("btns", &forcePT::btns)
        .field("IsActiveNot", &forcePT::IsActiveNot)
        .field("a", &forcePT::a)
        .field("scorevalue", &forcePT::scorevalue)
        .field("score", &forcePT::score)
        .field("GM", &forcePT::GM)
        .field("btnsss", &forcePT::btnsss)
        .field("controlss", &forcePT::controlss)
        .op("situpss", &forcePT::situpss)
        .op("pushups", &forcePT::pushups)
        .op("circless", &forcePT::circless)
        .op("bellys", &forcePT::bellys)
        .op("clickk", &forcePT::clickk);
}

// =============================================================================================
// levelthingsworking
// =============================================================================================

void levelthingsworking::starttask() {
    // a is a plain on/off switch here, as nothing in this class changes it.
    if (a && currentValue != 1) {
        currentValue += 0.05f;
        HUD_PopupManager::Instance->onhideControl();
        slide->set_value(currentValue);
    }
    // The sum ends slightly above 1, so the test must be >=. An equality test would miss the end
    // and leave the controls hidden, since each advancing tap hides them, the last one included.
    if (currentValue >= 1) {
        HUD_PopupManager::Instance->onshowcontrol();
        playtask->game_object().set_active(false);
        slide->game_object().set_active(false);
        workinganim->set_active(false);
    }
    log::info(float_text(currentValue));
    log::info(float_text(slide->value()));
}

void levelthingsworking::describe(ClassBuilder<levelthingsworking>& c) {
    c.field("workinganim", &levelthingsworking::workinganim)
        .field("playtask", &levelthingsworking::playtask)
        .field("slide", &levelthingsworking::slide)
        .field("currentValue", &levelthingsworking::currentValue)
        .field("a", &levelthingsworking::a)
        .op("starttask", &levelthingsworking::starttask);
}

}  // namespace lifesim
