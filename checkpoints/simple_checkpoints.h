// Small behaviours placed beside the checkpoint chains: two plain chain links that hand over only
// when told to, a garage door that opens while the player is near it in the right mode, four doors
// driven by contacts or by a hand button (the locked one completes an objective), a key pick-up
// zone, and an arrow that always faces the current checkpoint.
#pragma once

#include <cstdint>
#include <string>

#include "engine/animator.h"
#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/ui.h"

#include "checkpoints/checkpoint_types.h"

namespace lifesim {

class LevelManager;

// A chain link that hands over to the next link when ActivateNext is called (a button, a dialogue's
// end, a scene event) and ignores contacts. The link that hands over is its parent's first child,
// the next one is the child at index 1, as in the checkpoint chain.
class SimpleCheckpoint : public Behaviour {
public:
    TriggerType triggerType = TriggerType::Enter;  // not read
    Ref<LevelManager> LM;                          // found on start; not used afterwards

    void start() override;
    void ActivateNext();
    static void describe(ClassBuilder<SimpleCheckpoint>& c);
};

// The same link with an objective name kept for the scene's reader; it reports nothing.
class ObjectiveComplete : public Behaviour {
public:
    Ref<LevelManager> LM;
    std::string ObjectiveName;                     // not read
    TriggerType triggerType = TriggerType::Enter;  // not read

    void start() override;
    void ActivateNext();
    static void describe(ClassBuilder<ObjectiveComplete>& c);
};

// Holds the garage door's animator integer "door" at 1 while the player is inside the volume on
// foot, or the player's vehicle while riding, and sets it back to 0 when that body leaves.
class GarageDoorController : public Behaviour {
public:
    Ref<GameObject> GarageDoor;
    Ref<Animator> anim;
    Ref<LevelManager> LM;

    void start() override;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_stay(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    static void describe(ClassBuilder<GarageDoorController>& c);

private:
    // Renews the level manager when it is lost, then tells whether `other` is the body of the
    // player's current mode.
    bool in_right_mode(const Collider& other);
};

// Fires the trigger "close" of the door's animator when the player walks in.
class doorclose : public Behaviour {
public:
    Ref<GameObject> doorToOpen;

    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<doorclose>& c);
};

// A door that opens with the key: the player walking in with the key shows the hand button; the
// press opens the door, plays its sound for 5 s, uses the key up, reveals the spear and reports the
// objective. Every press repeats the whole opening.
class lockeddoor : public Behaviour {
public:
    Ref<GameObject> doorToOpen;
    Ref<Button> hand;
    Ref<Button> keypanelbtn;
    Ref<GameObject> dooropensound;
    Ref<GameObject> key1;
    std::string ObjectiveName;

    void on_trigger_enter(Collider& other) override;
    void actionbtndoor();
    static void describe(ClassBuilder<lockeddoor>& c);

private:
    Sequence doorsound();
};

// Shows the key pick-up object when the player reaches the key.
class keypick : public Behaviour {
public:
    Ref<GameObject> pickkey1;

    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<keypick>& c);
};

// A door that any body opens: entering sets the animator integer "MainDoor" to `value`, and every
// leave sets it back to 0 three seconds later (those closings are not cancelled by later entries).
class MainDoor : public Behaviour {
public:
    Ref<Animator> MainDoorAnim;
    int32_t value = 0;

    void start() override;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    static void describe(ClassBuilder<MainDoor>& c);

private:
    Sequence closing();
};

// The morgue door: the player walking in shows the hand button, any other body hides it; the press
// opens the door, plays its sound for 5 s, then fires "close" on the morgue bed's animator.
class morduedoor : public Behaviour {
public:
    Ref<GameObject> doorToOpen;
    Ref<GameObject> morguebed;
    Ref<Button> hand;
    Ref<GameObject> dooropensound;

    void on_trigger_enter(Collider& other) override;
    void actionbtndoor();
    static void describe(ClassBuilder<morduedoor>& c);

private:
    Sequence opening();
};

// Turns its object every frame to face the object tagged "CP" (the current checkpoint), with the
// world's up as up; with no such object it keeps its last direction.
class ArrowPointer : public Behaviour {
public:
    void update() override;
    static void describe(ClassBuilder<ArrowPointer>& c);
};

}  // namespace lifesim
