/*
 * Drives a chain of items that are picked up, taken in hand and used. A panel button's
 * interactable flag records that an item is owned, and the active state of the in-hand objects
 * records what is held. Pick-up operations report a task and enable the panel button; the use
 * operations check that flag, let time run again, swap the held object and, from the spear to the
 * fuse, reveal the next item. Trigger classes then look at the in-hand object to offer an action
 * button. bloodbowldrop and lastmission find the inventory through inventory::instamce, so its
 * start must run first.
 */
#include "activities/inventory.h"

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/physics.h"
#include "engine/registry.h"

#include "core/game_manager.h"
#include "core/hud_popup_manager.h"
#include "core/level_manager.h"

namespace lifesim {

namespace {

constexpr const char* kPlayerTag = "Player";
constexpr float kItemShowDelay = 1.5f;

// An unset reference raises at the arrow, which ends the calling operation there. In the handlers
// below, the steps before it have then taken effect and the later ones have not.
void show(const Ref<GameObject>& o) { o->set_active(true); }
void hide(const Ref<GameObject>& o) { o->set_active(false); }
void pressable(const Ref<Button>& b, bool on) { b->interactable = on; }
void report(const std::string& name) { LevelManager::instance->TaskCompleted(name); }
// Zero stops game time, including the wait inside run_cutscene, so an operation that sets it
// relies on another one to set it back to 1.
void set_time_scale(float s) { game_time().time_scale = s; }

// Follows the managers afresh at each call, so run_cutscene holds no HUD reference across its
// wait.
HUD_PopupManager& level_hud() { return LevelManager::instance->gameManager->hudPopupManager.get(); }

// The in-game cutscene: the controls and the player's camera give way to `cutscene` for `wait`
// seconds of game time.
Sequence run_cutscene(Ref<GameObject> cutscene, int32_t wait) {
    // The parameters are by value, so the sequence owns its copies for the whole wait, whatever
    // happens to the caller's fields.
    level_hud().onhideControl();
    cutscene->set_active(true);
    LevelManager::instance->PlayerCamera->set_active(false);
    // Everything switched off above is restored only after this wait. If the sequence were ended
    // early, the controls would stay hidden and the player's camera off.
    co_await seconds(static_cast<float>(wait));
    cutscene->set_active(false);
    LevelManager::instance->PlayerCamera->set_active(true);
    level_hud().onshowcontrol();
}

}  // namespace

// --- inventory ------------------------------------------------------------------------------------

void inventory::start() {
    // The instance that started last is the one the other classes see. Code that reads instamce
    // from its own start may run too early.
    instamce = this;
    lighton = false;
    // The chain brings most of these back: using the spear shows axe, the axe shows firsaidbox,
    // first aid shows fuse, the fuse shows bloodbowl, picking up the bowl shows arow, and dropping
    // it shows blodbownatdropplace. The list holds pointers, so no reference is copied.
    for (auto* o : {&firsaidbox, &spear, &axe, &arow, &blodbownatdropplace, &bloodbowl, &fuse}) hide(*o);
}

// The battery drains while the torch is lit; once empty the torch leaves the hand and the switch-on
// control comes back (repeated every frame until the torch is switched off or recharged).
void inventory::update() {
    if (!lighton) return;
    // At 60 frames per second this takes about 0.0103 a second, so a full battery lasts around 97
    // seconds.
    Mask->set_fill_amount(Mask->fill_amount() - (game_time().delta / 100.0f + 0.000005f));
    if (Mask->fill_amount() <= 0) {
        hide(maintorch);
        show(tourchon);
        hide(tourchoff);
    }
}

// Refills the level but does not bring maintorch back if the empty battery hid it; that takes a
// call to maintourch.
void inventory::batryrecharge() {
    Mask->set_fill_amount(1);
    hide(batrypickbtn);
}

// Two objects are involved: tourch follows the lit state set here and in torchoff, while maintorch
// is the one in hand and is swapped with the other items.
void inventory::torchon() {
    show(batry);
    lighton = true;
    hide(tourchon);
    show(tourchoff);
    show(tourch);
}

// The battery level is kept, so switching on again carries on from where it stopped.
void inventory::torchoff() {
    hide(batry);
    lighton = false;
    show(tourchon);
    hide(tourchoff);
    hide(tourch);
}

void inventory::maintourch() {
    // inventorybtn froze time when it opened the panel, so the operations that take an item from
    // it have to start time again.
    set_time_scale(1);
    show(maintorch);
    for (auto* o : {&spearinhand, &keyinhand, &axeinhand, &firstaidinhandd, &fuseinhand, &bloodbowlinhand})
        hide(*o);
    hide(inventrypanel);
}

void inventory::inventorybtn() {
    show(inventrypanel);
    set_time_scale(0);
}

void inventory::hintbtn() {
    show(hintpanel);
    set_time_scale(0);
}

// Tasks are reported as numbers in text form. The pick-ups use the odd ones from 1 to 11, while 8,
// 12 and 13 are reported when an item is put to use.
void inventory::key1pick() {
    report("1");
    hide(key1);
    // This is the lasting record that the key is owned, and keybtn1 checks it before putting the
    // key in hand.
    pressable(Key1btn, true);
    hide(pickkey1btn);
}

void inventory::keybtn1() {
    // Checking the flag here makes the rule hold for any caller, not just for a click on the
    // button.
    if (!Key1btn->interactable) return;
    show(keyinhand);
    hide(maintorch);
    hide(inventrypanel);
    set_time_scale(1);
}

void inventory::spearpicking() {
    hide(spear);
    pressable(spearpanelbtn, true);
    hide(spearpickbtn);
    report("3");
}

void inventory::speackpickbtn() {
    if (!spearpanelbtn->interactable) return;
    set_time_scale(1);
    // Taking the spear in hand is what makes the axe appear in the world, so the axe cannot be
    // reached before this step.
    show(axe);
    show(spearinhand);
    for (auto* o : {&maintorch, &inventrypanel, &keyinhand}) hide(*o);
}

void inventory::axepicking() {
    report("5");
    hide(axe);
    pressable(axepanelbtn, true);
    hide(axepickbutn);
    // The pick-up also moves the story on: grandmother leaves with the axe, as lady does with the
    // fuse.
    hide(grandmother);
}

void inventory::axepickbtn() {
    if (!axepanelbtn->interactable) return;
    set_time_scale(1);
    show(firsaidbox);
    show(axeinhand);
    for (auto* o : {&maintorch, &spearinhand, &inventrypanel, &keyinhand}) hide(*o);
}

void inventory::firstaidpicking() {
    report("7");
    hide(firsaidbox);
    pressable(firstaidpanelbtn, true);
    hide(firstaidpickbtnn);
}

void inventory::firstaidpickbtn() {
    if (!firstaidpanelbtn->interactable) return;
    set_time_scale(1);
    show(fuse);
    show(firstaidinhandd);
    // The list follows the order of the quest: each use operation from the spear on hides the
    // items that come before its own, so it grows by one every time. A new item has to be added to
    // the lists of those that follow it.
    for (auto* o : {&axeinhand, &maintorch, &spearinhand, &inventrypanel, &keyinhand}) hide(*o);
}

void inventory::fusepicking() {
    hide(lady);
    report("9");
    hide(fuse);
    pressable(fusepanelbtn, true);
    hide(fusepickbtn);
}

void inventory::fuseplacebtn() {
    if (!fusepanelbtn->interactable) return;
    set_time_scale(1);
    show(bloodbowl);
    show(fuseinhand);
    for (auto* o : {&firstaidinhandd, &axeinhand, &maintorch, &spearinhand, &inventrypanel, &keyinhand})
        hide(*o);
}

void inventory::bloodbowlpiicking() {
    report("11");
    show(arow);
    hide(bloodbowl);
    // Despite its name, bloodbowlpanelinhand is the panel button; the held object is
    // bloodbowlinhand.
    pressable(bloodbowlpanelinhand, true);
    hide(bloodbowlpikbtn);
}

void inventory::bloodbowlpanelebtn() {
    if (!bloodbowlpanelinhand->interactable) return;
    set_time_scale(1);
    for (auto* o :
         {&fuseinhand, &firstaidinhandd, &axeinhand, &maintorch, &spearinhand, &inventrypanel, &keyinhand})
        hide(*o);
    // Both the trigger class bloodbowldrop and the operation of that name test this object, so it
    // must be active for the drop to work.
    show(bloodbowlinhand);
}

void inventory::bloodbowldrop() {
    // Hiding the bowl further down makes a repeated press stop here, so task 12 is not reported
    // again for the same drop.
    if (!bloodbowlinhand->active_in_hierarchy()) return;
    show(bro);
    report("12");
    show(blodbownatdropplace);
    hide(bloodbowlinhand);
    // fuseplacebtn would show bloodbowl in the world again, so the fuse's panel button is shut
    // once the bowl has been delivered.
    pressable(fusepanelbtn, false);
    // Only the sequence waits. The lines after this run without waiting for the cutscene to end.
    start_sequence(playcutscene());
    hide(arow);
    hide(blooddropbtn);
    // Only the sound component is switched off, so the radio object itself stays in the scene.
    radio->get_component<AudioSource>()->set_enabled(false);
}

// The cutscene and its length are copied when this is called, so changing the fields later does
// not affect one that is running.
Sequence inventory::playcutscene() { return run_cutscene(ingamecutscene, waittime); }

// The battery, key and first-aid hints all open the same object, hint1.
void inventory::batryhint() { show(hint1); }
void inventory::keyhint() { show(hint1); }
void inventory::firstaidhint() { show(hint1); }
void inventory::spearhint() { show(hint3); }
void inventory::axehint() { show(hint4); }
void inventory::fusehint() { show(hint6); }
void inventory::bloodbowlhint() { show(hint7); }

// The strings are the names used for lookup, odd spellings included, so a renamed member has to
// keep its string. lighton is listed too, but start clears it whatever value was loaded.
void inventory::describe(ClassBuilder<inventory>& c) {
    using I = inventory;
    c.field("tourchon", &I::tourchon)
        .field("tourchoff", &I::tourchoff)
        .field("tourch", &I::tourch)
        .field("batry", &I::batry)
        .field("maintorch", &I::maintorch)
        .field("inventrypanel", &I::inventrypanel)
        .field("key1", &I::key1)
        .field("keyinhand", &I::keyinhand)
        .field("pickkey1btn", &I::pickkey1btn)
        .field("spear", &I::spear)
        .field("spearpickbtn", &I::spearpickbtn)
        .field("spearinhand", &I::spearinhand)
        .field("axe", &I::axe)
        .field("axepickbutn", &I::axepickbutn)
        .field("axeinhand", &I::axeinhand)
        .field("firsaidbox", &I::firsaidbox)
        .field("firstaidpickbtnn", &I::firstaidpickbtnn)
        .field("firstaidinhandd", &I::firstaidinhandd)
        .field("fuse", &I::fuse)
        .field("fusepickbtn", &I::fusepickbtn)
        .field("fuseinhand", &I::fuseinhand)
        .field("bloodbowl", &I::bloodbowl)
        .field("bloodbowlpikbtn", &I::bloodbowlpikbtn)
        .field("bloodbowlinhand", &I::bloodbowlinhand)
        .field("blodbownatdropplace", &I::blodbownatdropplace)
        .field("arow", &I::arow)
        .field("blooddropbtn", &I::blooddropbtn)
        .field("batrypickbtn", &I::batrypickbtn)
        .field("battry", &I::battry)
        .field("hintpanel", &I::hintpanel)
        .field("hint1", &I::hint1)
        .field("hint3", &I::hint3)
        .field("hint4", &I::hint4)
        .field("hint6", &I::hint6)
        .field("hint7", &I::hint7)
        .field("grandmother", &I::grandmother)
        .field("lady", &I::lady)
        .field("radio", &I::radio)
        .field("Mask", &I::Mask)
        .field("Key1btn", &I::Key1btn)
        .field("spearpanelbtn", &I::spearpanelbtn)
        .field("axepanelbtn", &I::axepanelbtn)
        .field("firstaidpanelbtn", &I::firstaidpanelbtn)
        .field("fusepanelbtn", &I::fusepanelbtn)
        .field("bloodbowlpanelinhand", &I::bloodbowlpanelinhand)
        .field("lighton", &I::lighton)
        .field("bro", &I::bro)
        .field("ingamecutscene", &I::ingamecutscene)
        .field("waittime", &I::waittime)
        .op("batryrecharge", &I::batryrecharge)
        .op("torchon", &I::torchon)
        .op("torchoff", &I::torchoff)
        .op("maintourch", &I::maintourch)
        .op("inventorybtn", &I::inventorybtn)
        .op("hintbtn", &I::hintbtn)
        .op("key1pick", &I::key1pick)
        .op("keybtn1", &I::keybtn1)
        .op("spearpicking", &I::spearpicking)
        .op("speackpickbtn", &I::speackpickbtn)
        .op("axepicking", &I::axepicking)
        .op("axepickbtn", &I::axepickbtn)
        .op("firstaidpicking", &I::firstaidpicking)
        .op("firstaidpickbtn", &I::firstaidpickbtn)
        .op("fusepicking", &I::fusepicking)
        .op("fuseplacebtn", &I::fuseplacebtn)
        .op("bloodbowlpiicking", &I::bloodbowlpiicking)
        .op("bloodbowlpanelebtn", &I::bloodbowlpanelebtn)
        .op("bloodbowldrop", &I::bloodbowldrop)
        .op("batryhint", &I::batryhint)
        .op("keyhint", &I::keyhint)
        .op("firstaidhint", &I::firstaidhint)
        .op("spearhint", &I::spearhint)
        .op("axehint", &I::axehint)
        .op("fusehint", &I::fusehint)
        .op("bloodbowlhint", &I::bloodbowlhint);
}

// --- firstaidgive ---------------------------------------------------------------------------------

void firstaidgive::on_trigger_enter(Collider& other) {
    // Tested only on entry. A player who takes the first aid in hand while already inside has to
    // leave and come back to get the button.
    if (other.game_object().compare_tag(kPlayerTag) && firdaidinhand->active_in_hierarchy())
        show(firstaidaction);
}

void firstaidgive::firstaidactionbtnfun() {
    report("8");
    hide(firdaidinhand);
    // Marks the first aid as used up, since inventory::firstaidpickbtn does nothing while this
    // button is off. lastmission turns the inventory's button on again later.
    pressable(firstaidbtninpanel, false);
    show(patient2);
    hide(bloodparticle);
    hide(firstaidaction);
    hide(patient1);
}

void firstaidgive::describe(ClassBuilder<firstaidgive>& c) {
    c.field("firdaidinhand", &firstaidgive::firdaidinhand)
        .field("firstaidaction", &firstaidgive::firstaidaction)
        .field("patient1", &firstaidgive::patient1)
        .field("patient2", &firstaidgive::patient2)
        .field("bloodparticle", &firstaidgive::bloodparticle)
        .field("firstaidbtninpanel", &firstaidgive::firstaidbtninpanel)
        .op("firstaidactionbtnfun", &firstaidgive::firstaidactionbtnfun);
}

// --- fuseplce -------------------------------------------------------------------------------------

void fuseplce::on_trigger_enter(Collider& /*other*/) {
    // The collider is ignored, so any object that enters can bring up the button while the fuse is
    // active.
    if (fuse->active_in_hierarchy()) show(btn);
}

void fuseplce::lightfnn() {
    // Checked again because the held item may have changed between entering the zone and pressing
    // the button.
    if (!fuse->active_in_hierarchy()) return;
    show(lightt);
    report(ObjectiveName);
    hide(btn);
    // Done last, as it switches off the object this behaviour sits on once the light and the
    // report are dealt with.
    game_object().set_active(false);
}

void fuseplce::describe(ClassBuilder<fuseplce>& c) {
    c.field("btn", &fuseplce::btn)
        .field("lightt", &fuseplce::lightt)
        .field("ObjectiveName", &fuseplce::ObjectiveName)
        .field("fuse", &fuseplce::fuse)
        .op("lightfnn", &fuseplce::lightfnn);
}

// --- bloodbowldrop --------------------------------------------------------------------------------

void bloodbowldrop::on_trigger_enter(Collider& /*other*/) {
    // Reads the shared inventory, so it needs one that has started. inventory::bloodbowldrop
    // repeats the same test when the bowl is dropped.
    if (inventory::instamce->bloodbowlinhand->active_in_hierarchy()) show(btn);
}

void bloodbowldrop::describe(ClassBuilder<bloodbowldrop>& c) { c.field("btn", &bloodbowldrop::btn); }

// --- lastmission ----------------------------------------------------------------------------------

void lastmission::start() { instance = this; }

void lastmission::on_trigger_enter(Collider& other) {
    if (!other.game_object().compare_tag(kPlayerTag)) return;
    inventory& inv = inventory::instamce.get();
    // The first aid was spent on the patient, so its panel button is enabled again here. If it is
    // not yet in hand, the player must take it out and enter once more before lastbtn shows.
    pressable(inv.firstaidpanelbtn, true);
    if (inv.firstaidinhandd->active_in_hierarchy()) show(lastbtn);
}

void lastmission::lastbtnn() {
    hide(inventory::instamce->firstaidinhandd);
    hide(bro1);
    show(bro2);
    show(bro3);
    // The win is reported without waiting for the cutscene. waittime seconds later the sequence
    // still switches the player's camera and the controls back on.
    start_sequence(playcutscene());
    show(LevelManager::instance->EventCamera);
    GameManager::Instance->onSuccess();
    report("13");
}

Sequence lastmission::playcutscene() { return run_cutscene(ingamecutscene, waittime); }

void lastmission::describe(ClassBuilder<lastmission>& c) {
    c.field("lastbtn", &lastmission::lastbtn)
        .field("bro1", &lastmission::bro1)
        .field("bro2", &lastmission::bro2)
        .field("bro3", &lastmission::bro3)
        .field("ingamecutscene", &lastmission::ingamecutscene)
        .field("waittime", &lastmission::waittime)
        .op("lastbtnn", &lastmission::lastbtnn);
}

// --- itemson --------------------------------------------------------------------------------------

void itemson::on_enable() { live_for_ = 0; }

void itemson::update() {
    // Counts game time since the last enable, as on_enable resets it, so switching the object off
    // and on restarts the delay.
    live_for_ += game_time().delta;
    // With frames of 0.5 s the item appears on the third one. The test stays true afterwards, so
    // if something else hides myitm while this is enabled, the next frame shows it again.
    if (live_for_ >= kItemShowDelay) show(myitm);
}

void itemson::describe(ClassBuilder<itemson>& c) { c.field("myitm", &itemson::myitm); }

}  // namespace lifesim
