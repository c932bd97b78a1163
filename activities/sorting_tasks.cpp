/*
 * Turns button presses, drop-slot results and trigger volume entries into steps of small
 * activities, with timed sequences that show and hide scene objects. A handler updates its
 * counters first and then starts a sequence, and the sequence reads those members again after each
 * wait, so the order of counting and starting matters. Sorting is the one activity that judges its
 * end every frame; the stranger lesson and the police call report straight from a handler or a
 * sequence, and the ordering and bath activities report nothing to the game manager. Each describe
 * function registers the members and operations by name.
 */
#include "activities/sorting_tasks.h"

#include <algorithm>
#include <string>

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/screen_fader.h"

#include "core/game_manager.h"
#include "core/hud_popup_manager.h"
#include "core/level_manager.h"
#include "core/scene_names.h"

namespace lifesim {

namespace {

// Sorting waits this long twice per presentation, before showing the new object and again before
// hiding the old one; ordering waits once and does both together.
constexpr float kShowSeconds = 0.5f;   // between presenting steps
constexpr float kFeedbackSeconds = 1;  // the right / wrong image

// Looks the Button up on each call instead of keeping it. The holder must carry a Button, because
// the result is used at once.
void set_pressable(GameObject& holder, bool pressable) {
    Ref<Button> button{"Button on an OnclickBoutton item"};
    button = holder.get_component<Button>();
    button->interactable = pressable;
}

}  // namespace

// =============================================================================================
// [Sorting]
// =============================================================================================

void ClassificationActivity::start() {
    RightDecisions = 0;
    WrongDecision = 0;
    currentIndex = 0;
    const int32_t n = static_cast<int32_t>(Draggables.size());
    // Zero marks a free place. It lies outside 1..n, so the search below can only match numbers
    // that have already been placed.
    list.assign(size_t(n), 0);
    log::info(std::to_string(n));
    for (int32_t i = 0; i < n; ++i) {
        do {
            // Draws again until the number is unused. With n = 3 and list {2, 0, 0}, a draw of 2
            // is rejected and a draw of 3 gives {2, 3, 0}. The loop can end because at place i
            // there are still n - i unused numbers; with no draggables it is not entered.
            Rand = engine().random().range_int(1, n + 1);
        } while (std::find(list.begin(), list.end(), Rand) != list.end());
        list[size_t(i)] = Rand;
        log::info(std::to_string(Rand));
    }
}

void ClassificationActivity::update() { check_end(); }

void ClassificationActivity::check_end() {
    // The comparison is exact, so onSuccess repeats on each check while the count is 8 and a ninth
    // right placement would end the repeats. Slotted adds one at a time, so the count cannot jump
    // over 8.
    if (RightDecisions == kRightToWin) {
        gm->onSuccess();
        // The branch runs again every frame while the count holds, so this flag keeps the sound to
        // a single play.
        if (!e) {
            AM->PlaySound(AudioManager::instance->Win);
            e = true;
        }
    }
    if (WrongDecision == kWrongToLose) {
        gm->onFail();
        if (!d) {
            AM->PlaySound(AudioManager::instance->Lose);
            d = true;
        }
    }
}

// Converts a number from `list` to an index: 3 gives Draggables[2]. The filler value 0 and numbers
// above the size give nullptr, which callers must test. The lower bound is checked first, so
// number - 1 is not negative when it is used as an index.
GameObject* ClassificationActivity::draggable(int32_t number) const {
    if (number < 1 || static_cast<size_t>(number) > Draggables.size()) return nullptr;
    return &Draggables[size_t(number - 1)].get();
}

void ClassificationActivity::TaptooStart() {
    // currentIndex is still 0 after start, so this presents the first object of the drawn order.
    // Hiding the button keeps the same press from starting a second presentation.
    start_sequence(NewActivity());
    TaptoStart->game_object().set_active(false);
}

// Shows the current object half a second before hiding the previous one, so the two overlap
// briefly. With list {3, 1, 2} and currentIndex 1, Draggables[0] appears after 0.5 s and
// Draggables[2] goes off after 1 s. currentIndex is read after each wait, not captured when the
// sequence starts.
Sequence ClassificationActivity::NewActivity() {
    log::info(std::to_string(currentIndex));
    co_await seconds(kShowSeconds);
    if (currentIndex >= 0 && static_cast<size_t>(currentIndex) < list.size())
        if (GameObject* shown = draggable(list[size_t(currentIndex)])) shown->set_active(true);
    co_await seconds(kShowSeconds);
    // This test looks one place back, so currentIndex may equal the list size here, while 0 means
    // there is no earlier object to hide.
    if (currentIndex >= 1 && static_cast<size_t>(currentIndex) <= list.size())
        if (GameObject* before = draggable(list[size_t(currentIndex - 1)])) before->set_active(false);
}

Sequence ClassificationActivity::rightco() {
    RightImage->set_active(true);
    co_await seconds(kFeedbackSeconds);
    RightImage->set_active(false);
}

Sequence ClassificationActivity::wrongco() {
    wrongimage->set_active(true);
    co_await seconds(kFeedbackSeconds);
    wrongimage->set_active(false);
}

// Counts the placement and moves currentIndex on before NewActivity starts, since that sequence
// uses currentIndex to find both the new object and the one just placed. With eight objects the
// eighth call makes currentIndex 8, which is no longer below the size, so the activity completes
// instead.
void ClassificationActivity::Slotted() {
    AM->PlaySound(AudioManager::instance->correct);
    start_sequence(rightco());
    ++RightDecisions;
    ++currentIndex;
    if (static_cast<size_t>(currentIndex) < Draggables.size()) {
        start_sequence(NewActivity());
    } else {
        ActivityCompleted();
    }
}

// Leaves currentIndex alone, so no new presentation starts. The loss is not reported here:
// check_end finds it on a later update, once the count is 2.
void ClassificationActivity::NotSlotted() {
    ++WrongDecision;
    AM->PlaySound(AudioManager::instance->wrong);
    start_sequence(wrongco());
}

void ClassificationActivity::ActivityCompleted() {
    log::info(game_object().name() + " is completed");
    // Switching off stops the per-frame checks; without this last one, a placement that both wins
    // and completes (eight objects, the eighth right) would never be counted.
    check_end();
    game_object().set_active(false);
}

void ClassificationActivity::describe(ClassBuilder<ClassificationActivity>& c) {
    using Self = ClassificationActivity;
    // References supplied by the scene are registered as fields, and values worked out while
    // running as state. The scene binds buttons and drop slots to the operations, so a changed
    // name has to be changed in those bindings too.
    c.field("AM", &Self::AM)
        .field("RightImage", &Self::RightImage)
        .field("wrongimage", &Self::wrongimage)
        .field("gm", &Self::gm)
        .field("Draggables", &Self::Draggables)
        .field("TaptoStart", &Self::TaptoStart)
        .state("RightDecisions", &Self::RightDecisions)
        .state("WrongDecision", &Self::WrongDecision)
        .state("Rand", &Self::Rand)
        .state("currentIndex", &Self::currentIndex)
        .state("list", &Self::list)
        .state("d", &Self::d)
        .state("e", &Self::e)
        .op("TaptooStart", &Self::TaptooStart)
        .op("Slotted", &Self::Slotted)
        .op("NotSlotted", &Self::NotSlotted)
        .op("ActivityCompleted", &Self::ActivityCompleted);
}

// =============================================================================================
// [Ordering]
// =============================================================================================

void PlaceInOrder::start() {
    RightDecisions = 0;
    WrongDecision = 0;
}

void PlaceInOrder::TaptooStart() {
    start_sequence(NewActivity());
    TaptoStart->game_object().set_active(false);
}

// Swaps stages after a single wait: with OrderIndex 1, Order[1] goes on and Order[0] goes off in
// the same step. For the first stage OrderIndex is 0 and nothing is hidden.
Sequence PlaceInOrder::NewActivity() {
    co_await seconds(kShowSeconds);
    if (OrderIndex >= 0 && static_cast<size_t>(OrderIndex) < Order.size())
        Order[size_t(OrderIndex)]->set_active(true);
    if (OrderIndex >= 1 && static_cast<size_t>(OrderIndex) <= Order.size())
        Order[size_t(OrderIndex - 1)]->set_active(false);
}

// currentIndex counts within a stage and is reset at its end, while RightDecisions runs on across
// stages. With two stages of three slots, the third call resets currentIndex and presents
// Order[1]; the sixth makes OrderIndex 2 and completes the activity. A slot length of 0 or 1 makes
// each call finish a stage.
void PlaceInOrder::Slotted() {
    ++currentIndex;
    ++RightDecisions;
    if (currentIndex < OrderSlotLength) return;
    currentIndex = 0;
    ++OrderIndex;
    if (static_cast<size_t>(OrderIndex) < Order.size()) {
        start_sequence(NewActivity());
    } else {
        ActivityCompleted();
    }
}

void PlaceInOrder::NotSlotted() { ++WrongDecision; }

void PlaceInOrder::ActivityCompleted() {
    log::info(game_object().name() + " is completed");
    // The next object is switched on before this one goes off, so the handover is done while this
    // activity is still active.
    NextObject->set_active(true);
    game_object().set_active(false);
}

void PlaceInOrder::describe(ClassBuilder<PlaceInOrder>& c) {
    using Self = PlaceInOrder;
    c.field("Order", &Self::Order)
        .field("OrderSlotLength", &Self::OrderSlotLength)
        .field("TaptoStart", &Self::TaptoStart)
        .field("NextObject", &Self::NextObject)
        .state("RightDecisions", &Self::RightDecisions)
        .state("WrongDecision", &Self::WrongDecision)
        .state("currentIndex", &Self::currentIndex)
        .state("OrderIndex", &Self::OrderIndex)
        .op("TaptooStart", &Self::TaptooStart)
        .op("Slotted", &Self::Slotted)
        .op("NotSlotted", &Self::NotSlotted)
        .op("ActivityCompleted", &Self::ActivityCompleted);
}

// =============================================================================================
// [Bath]
// =============================================================================================

void OnclickBoutton::start() { InstanceClick = this; }

// Derives all three buttons from `checker` each frame, so a pick only has to change the step. The
// exact comparisons work although `checker` is a float, because the picks store just 0, 1 and 2,
// which a float holds exactly. Any other value leaves the buttons as they were.
void OnclickBoutton::update() {
    if (checker == 0) {
        set_pressable(ShampoBtn.get(), true);
        set_pressable(SoapBtn.get(), false);
        set_pressable(TowelBtn.get(), false);
    } else if (checker == 1) {
        set_pressable(SoapBtn.get(), true);
        set_pressable(ShampoBtn.get(), false);
        set_pressable(TowelBtn.get(), false);
    } else if (checker == 2) {
        set_pressable(TowelBtn.get(), true);
        set_pressable(SoapBtn.get(), false);
        set_pressable(ShampoBtn.get(), false);
    }
}

// The else branches matter: each pick changes `checker`, so with separate ifs one press at step 0
// would run through shampoo, soap and towel in turn.
void OnclickBoutton::Onclick1() {
    if (checker == 0) {
        PickShmpo();
    } else if (checker == 1) {
        PickSoap();
    } else if (checker == 2) {
        PickTowel();
    }
}

// The picks do not test the current step themselves. Calling one directly sets `checker`, and the
// routine continues from there: after this one, soap is next whatever the step was before.
void OnclickBoutton::PickShmpo() {
    log::info("pick");
    Shampo->set_active(true);
    BtnMenuPanel->set_active(false);
    checker = 1;
}

void OnclickBoutton::PickSoap() {
    Shampo->set_active(false);
    Soap->set_active(true);
    BtnMenuPanel->set_active(false);
    checker = 2;
}

void OnclickBoutton::PickTowel() {
    Towel->set_active(true);
    BtnMenuPanel->set_active(false);
    checker = 0;
}

void OnclickBoutton::describe(ClassBuilder<OnclickBoutton>& c) {
    using Self = OnclickBoutton;
    c.field("Soap", &Self::Soap)
        .field("Shampo", &Self::Shampo)
        .field("Towel", &Self::Towel)
        .field("BtnMenuPanel", &Self::BtnMenuPanel)
        .field("SoapBtn", &Self::SoapBtn)
        .field("ShampoBtn", &Self::ShampoBtn)
        .field("TowelBtn", &Self::TowelBtn)
        .field("checker", &Self::checker)
        .op("Onclick1", &Self::Onclick1)
        .op("PickShmpo", &Self::PickShmpo)
        .op("PickSoap", &Self::PickSoap)
        .op("PickTowel", &Self::PickTowel);
}

// =============================================================================================
// [Stranger lesson]
// =============================================================================================

void pedofilesidentify::start() { canvass->set_active(true); }

// Other colliders can enter the volume too, so the tag test keeps them from showing the button;
// the exit handler needs the same test so that they cannot hide it while the player is inside.
void pedofilesidentify::on_trigger_enter(Collider& other) {
    if (other.game_object().compare_tag("Player")) btn->game_object().set_active(true);
}

void pedofilesidentify::on_trigger_exit(Collider& other) {
    if (other.game_object().compare_tag("Player")) btn->game_object().set_active(false);
}

void pedofilesidentify::wrongbtn() { GameManager::Instance->onFail(); }

// Uses the shared level and game managers instead of references of its own, so both must be set
// before the button can be pressed.
void pedofilesidentify::rightbtn() {
    moralimage->set_active(true);
    LevelManager::instance->EventCamera->set_active(true);
    GameManager::Instance->onSuccess();
}

void pedofilesidentify::Tipp() { start_sequence(mytipp()); }

// Calls run independently and do not extend each other: if Tipp is called at 0 s and again at 4 s,
// the tip goes off at 10 s, and the second sequence switches it off again at 14 s.
Sequence pedofilesidentify::mytipp() {
    Tip->set_active(true);
    co_await seconds(kTipSeconds);
    Tip->set_active(false);
}

void pedofilesidentify::describe(ClassBuilder<pedofilesidentify>& c) {
    using Self = pedofilesidentify;
    c.field("btn", &Self::btn)
        .field("Tip", &Self::Tip)
        .field("canvass", &Self::canvass)
        .field("moralimage", &Self::moralimage)
        .op("wrongbtn", &Self::wrongbtn)
        .op("rightbtn", &Self::rightbtn)
        .op("Tipp", &Self::Tipp);
}

// =============================================================================================
// [Police call]
// =============================================================================================

void followeroff::on_trigger_enter(Collider& other) {
    if (other.game_object().compare_tag("Player")) policebtn->game_object().set_active(true);
}

void followeroff::on_trigger_exit(Collider& other) {
    if (other.game_object().compare_tag("Player")) policebtn->game_object().set_active(false);
}

// Only the sound change and the hiding of the button happen at once; everything after that is left
// to pedorunn.
void followeroff::policesound() {
    gameplaymusic->set_active(false);
    policesoundobj->set_active(true);
    start_sequence(pedorunn());
    policebtn->game_object().set_active(false);
}

// The waits add up, so the steps come 3, 6 and 9 seconds after the call.
Sequence followeroff::pedorunn() {
    co_await seconds(kStepSeconds);
    pedosit->set_active(false);
    pedorun->set_active(true);
    // Stopped here and not at the end, so that the level timer does not run during the 6 seconds
    // left before the win is reported.
    LevelManager::instance->UseTimer = false;
    co_await seconds(kStepSeconds);
    Ref<Animator> dance{"Animator on followeroff.myplayer"};
    dance = myplayer->get_component<Animator>();
    // The state is addressed by name, so the player's animator must have a state with exactly this
    // name.
    dance->play("SkiDanceLoop");
    co_await seconds(kStepSeconds);
    moral->set_active(true);
    GameManager::Instance->onSuccess();
}

void followeroff::describe(ClassBuilder<followeroff>& c) {
    using Self = followeroff;
    c.field("policebtn", &Self::policebtn)
        .field("policesoundobj", &Self::policesoundobj)
        .field("gameplaymusic", &Self::gameplaymusic)
        .field("pedosit", &Self::pedosit)
        .field("pedorun", &Self::pedorun)
        .field("myplayer", &Self::myplayer)
        .field("moral", &Self::moral)
        .op("policesound", &Self::policesound);
}

// =============================================================================================
// [Teleport point]
// =============================================================================================

namespace {

// The level manager of the running level, else the last one that started.
LevelManager* find_level_manager() {
    if (LevelManager* lm = find_running_level_manager()) return lm;
    return LevelManager::instance.try_get();
}

}  // namespace

// An empty result is not final, because Transpond searches again when LM is missing.
void Transponder::start() { LM = find_level_manager(); }

void Transponder::on_trigger_enter(Collider& other) {
    if (!other.game_object().compare_tag("Player")) return;
    // Hands over a reference to the object that entered, not the collider, because the sequence
    // still needs it after its first wait.
    start_sequence(Transpond(Ref<GameObject>(&other.game_object())));
}

// The fade is not awaited, so the waits count from entry: the player is moved at 0.5 s, and the
// next point is switched on and the fade-out begins at 1 s.
Sequence Transponder::Transpond(Ref<GameObject> body) {
    if (LM.is_missing()) LM = find_level_manager();
    LM->hudPopupManager->fader->fade_in(kFadeSeconds);
    co_await seconds(kHalfWait);
    body->set_position(TargetLocation->position());
    body->set_rotation(TargetLocation->rotation());
    GameObject& old_env = OldEnv.get();
    GameObject& new_env = NewEnv.get();
    // Swaps only when exactly one of the two is on; if both are on or both are off, they stay as
    // they are. The second branch lets a point that remains in place swap back on its next use. It
    // must be an else, or it would undo the swap just made.
    if (!new_env.active_self() && old_env.active_self()) {
        new_env.set_active(true);
        old_env.set_active(false);
    } else if (new_env.active_self() && !old_env.active_self()) {
        new_env.set_active(false);
        old_env.set_active(true);
    }
    co_await seconds(kHalfWait);
    ActivateNext();
    LM->hudPopupManager->fader->fade_out(kFadeSeconds);
}

// Takes child 1 as the next point, which relies on this one being child 0. With siblings A, B and
// C, using A switches on B and removes A, which leaves B first and C second. The last point has no
// second sibling, so it returns early and stays, as does a point without a parent.
void Transponder::ActivateNext() {
    GameObject* parent = game_object().parent();
    if (!parent || parent->child_count() < 2) return;
    parent->child(1)->set_active(true);
    world().destroy(&game_object());
}

void Transponder::describe(ClassBuilder<Transponder>& c) {
    using Self = Transponder;
    c.field("TargetLocation", &Self::TargetLocation)
        .state("LM", &Self::LM)
        .field("OldEnv", &Self::OldEnv)
        .field("NewEnv", &Self::NewEnv)
        .op("ActivateNext", &Self::ActivateNext);
}

}  // namespace lifesim
