/*
 * Drives doors, a key zone, chain links and a pointer arrow from contact callbacks, button
 * operations and frame updates. Doors move by writing animator parameters, either a trigger or an
 * integer, and whatever has to wait runs as a sequence started from those callbacks. The doors
 * with a hand button work in two stages: a contact shows the button, then the button's operation
 * does the opening. Both chain links share one hand-over routine, which relies on the order of the
 * parent's children.
 */
#include "checkpoints/simple_checkpoints.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/world.h"

#include "activities/inventory.h"
#include "core/level_manager.h"

namespace lifesim {

namespace {

// The same trigger opens doors and moves the morgue bed; what it does to the object is up to the
// animator that receives it.
constexpr const char* kCloseTrigger = "close";
constexpr const char* kGarageDoorParameter = "door";
constexpr const char* kMainDoorParameter = "MainDoor";
constexpr float kDoorSoundSeconds = 5.0f;
constexpr float kMainDoorCloseSeconds = 3.0f;

// The level manager of the object tagged `tag`, or none.
Ref<LevelManager> level_manager_on(const char* tag) {
    // No object with the tag gives an empty reference, which makes in_right_mode search again at
    // the next contact.
    Ref<GameObject> o = world().find_with_tag(tag);
    if (GameObject* g = o.try_get()) return g->get_component<LevelManager>();
    return {};
}

// The level manager for a chain link: the running level's (see find_running_level_manager).
Ref<LevelManager> find_link_level_manager() { return Ref<LevelManager>(find_running_level_manager()); }

// Hands over from the link on `self`: activates the parent's child at index 1 and destroys `self`,
// when the parent has at least two children.
void hand_over(GameObject& self) {
    GameObject* parent = self.parent();
    // A link without a successor stays in place and is not destroyed, so the end of a chain
    // survives the call.
    if (!parent || parent->child_count() < 2) return;
    // Index 1 is the successor only while this link is child 0. With children A, B and C, A
    // activates B and is destroyed; B then becomes child 0, and its own hand-over finds C at index
    // 1. Inserting another child in front breaks this.
    parent->child(1)->set_active(true);
    world().destroy(&self);
}

void fire_close(const Ref<GameObject>& door) { door->get_component<Animator>()->set_trigger(kCloseTrigger); }

}  // namespace

// --- SimpleCheckpoint / ObjectiveComplete ---------------------------------------------------------

void SimpleCheckpoint::start() { LM = find_link_level_manager(); }
void SimpleCheckpoint::ActivateNext() { hand_over(game_object()); }

void SimpleCheckpoint::describe(ClassBuilder<SimpleCheckpoint>& c) {
    c.field("triggerType", &SimpleCheckpoint::triggerType)
        .state("LM", &SimpleCheckpoint::LM)
        .op("ActivateNext", &SimpleCheckpoint::ActivateNext);
}

void ObjectiveComplete::start() { LM = find_link_level_manager(); }
void ObjectiveComplete::ActivateNext() { hand_over(game_object()); }

void ObjectiveComplete::describe(ClassBuilder<ObjectiveComplete>& c) {
    c.state("LM", &ObjectiveComplete::LM)
        .field("ObjectiveName", &ObjectiveComplete::ObjectiveName)
        .field("triggerType", &ObjectiveComplete::triggerType)
        .op("ActivateNext", &ObjectiveComplete::ActivateNext);
}

// --- GarageDoorController -------------------------------------------------------------------------

void GarageDoorController::start() {
    anim = GarageDoor->get_component<Animator>();
    LM = level_manager_on(kLevelManagerTag);
}

bool GarageDoorController::in_right_mode(const Collider& other) {
    if (!LM) LM = level_manager_on(kLevelManagerTag);
    const GameObject& body = other.game_object();
    const PlayerState mode = LM->getPlayerState();
    // Body and mode have to agree: an empty vehicle in the volume while the player is on foot
    // fails both pairs, and so does the player's body while riding.
    return (body.compare_tag(kPlayerTag) && mode == PlayerState::onFoot) ||
           (body.compare_tag(kPlayerVehicleTag) && mode == PlayerState::onRide);
}

void GarageDoorController::on_trigger_enter(Collider& other) {
    if (!in_right_mode(other)) return;
    // The test limits the write and the log line to real changes, so entering at an already open
    // door does nothing.
    if (anim->get_integer(kGarageDoorParameter) != 1) {
        anim->set_integer(kGarageDoorParameter, 1);
        log::info("enter");
    }
}

void GarageDoorController::on_trigger_stay(Collider& other) {
    if (!in_right_mode(other)) return;
    // Covers a change of mode inside the volume: a vehicle that was already there when the player
    // got in has no new enter event, but its next stay passes the mode test and opens the door.
    anim->set_integer(kGarageDoorParameter, 1);
    log::info("stay");
}

void GarageDoorController::on_trigger_exit(Collider& other) {
    // The mode counts as it is at the moment of leaving, not as it was on entry.
    if (!in_right_mode(other)) return;
    if (anim->get_integer(kGarageDoorParameter) != 0) {
        anim->set_integer(kGarageDoorParameter, 0);
        log::info("exit");
    }
}

void GarageDoorController::describe(ClassBuilder<GarageDoorController>& c) {
    c.field("GarageDoor", &GarageDoorController::GarageDoor)
        .state("anim", &GarageDoorController::anim)
        .state("LM", &GarageDoorController::LM);
}

// --- doorclose ------------------------------------------------------------------------------------

void doorclose::on_trigger_enter(Collider& other) {
    if (other.game_object().compare_tag(kPlayerTag)) fire_close(doorToOpen);
}

void doorclose::describe(ClassBuilder<doorclose>& c) { c.field("doorToOpen", &doorclose::doorToOpen); }

// --- lockeddoor -----------------------------------------------------------------------------------

void lockeddoor::on_trigger_enter(Collider& other) {
    // An active key1 is the proof of having the key. An inactive parent counts as no key too,
    // because the whole hierarchy is tested.
    if (other.game_object().compare_tag(kPlayerTag) && key1->active_in_hierarchy())
        hand->game_object().set_active(true);
}

void lockeddoor::actionbtndoor() {
    inventory::instamce->spear->set_active(true);
    fire_close(doorToOpen);
    hand->game_object().set_active(false);
    // The five-second wait lives in its own sequence, so using up the key and reporting the
    // objective below do not wait for the sound.
    start_sequence(doorsound());
    keypanelbtn->interactable = false;
    // This is what uses the key up: on_trigger_enter tests the same object, so the hand button is
    // not shown again until something reactivates it.
    key1->set_active(false);
    // The name has to equal the one in the level's objective table exactly, or the completion does
    // not count.
    LevelManager::instance->TaskCompleted(ObjectiveName);
}

Sequence lockeddoor::doorsound() {
    dooropensound->set_active(true);
    // Sequences stand still while the game is paused, so a pause here keeps the sound object
    // active for longer than five real seconds.
    co_await seconds(kDoorSoundSeconds);
    dooropensound->set_active(false);
}

void lockeddoor::describe(ClassBuilder<lockeddoor>& c) {
    c.field("doorToOpen", &lockeddoor::doorToOpen)
        .field("hand", &lockeddoor::hand)
        .field("keypanelbtn", &lockeddoor::keypanelbtn)
        .field("dooropensound", &lockeddoor::dooropensound)
        .field("key1", &lockeddoor::key1)
        .field("ObjectiveName", &lockeddoor::ObjectiveName)
        .op("actionbtndoor", &lockeddoor::actionbtndoor);
}

// --- keypick --------------------------------------------------------------------------------------

void keypick::on_trigger_enter(Collider& other) {
    if (other.game_object().compare_tag(kPlayerTag)) pickkey1->set_active(true);
}

void keypick::describe(ClassBuilder<keypick>& c) { c.field("pickkey1", &keypick::pickkey1); }

// --- MainDoor -------------------------------------------------------------------------------------

void MainDoor::start() { MainDoorAnim = game_object().get_component_in_parent<Animator>(); }

void MainDoor::on_trigger_enter(Collider& /*other*/) { MainDoorAnim->set_integer(kMainDoorParameter, value); }

// Each leave starts a separate timer: bodies leaving at 0 s and 1 s set the integer to 0 at 3 s
// and again at 4 s.
void MainDoor::on_trigger_exit(Collider& /*other*/) { start_sequence(closing()); }

Sequence MainDoor::closing() {
    co_await seconds(kMainDoorCloseSeconds);
    MainDoorAnim->set_integer(kMainDoorParameter, 0);
}

void MainDoor::describe(ClassBuilder<MainDoor>& c) {
    c.state("MainDoorAnim", &MainDoor::MainDoorAnim).field("value", &MainDoor::value);
}

// --- morduedoor -----------------------------------------------------------------------------------

void morduedoor::on_trigger_enter(Collider& other) {
    hand->game_object().set_active(other.game_object().compare_tag(kPlayerTag));
}

void morduedoor::actionbtndoor() { start_sequence(opening()); }

Sequence morduedoor::opening() {
    // Hidden before the wait, so the button is gone while the door opens, unless the player walks
    // in again.
    hand->game_object().set_active(false);
    fire_close(doorToOpen);
    dooropensound->set_active(true);
    co_await seconds(kDoorSoundSeconds);
    dooropensound->set_active(false);
    // The bed follows once the sound object is off, five seconds of game time after the door's
    // trigger.
    fire_close(morguebed);
}

void morduedoor::describe(ClassBuilder<morduedoor>& c) {
    c.field("doorToOpen", &morduedoor::doorToOpen)
        .field("morguebed", &morduedoor::morguebed)
        .field("hand", &morduedoor::hand)
        .field("dooropensound", &morduedoor::dooropensound)
        .op("actionbtndoor", &morduedoor::actionbtndoor);
}

// --- ArrowPointer ---------------------------------------------------------------------------------

// Two lookups by tag a frame (one to test, one to read the position); nothing is kept between frames.
void ArrowPointer::update() {
    if (!world().find_with_tag(kCurrentCheckpointTag)) return;
    const Vec3 target = world().find_with_tag(kCurrentCheckpointTag)->position();
    // Closer than 0.0001 units there is no usable direction to face, so the arrow keeps its
    // rotation for that frame.
    if ((target - game_object().position()).length() > 1e-4f) game_object().look_at(target, Vec3::up());
}

void ArrowPointer::describe(ClassBuilder<ArrowPointer>&) {}

}  // namespace lifesim
