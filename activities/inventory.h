// The item chain of a search level played by torchlight: the torch and its battery, the inventory
// panel (the game pauses while it is open) and its item slots, pick-ups, hints, and the places where
// items are used (patients, the fuse box, the blood bowl's place). Each pick-up and use completes a
// numbered objective through the level manager; the last use wins the level.
#pragma once

#include <cstdint>
#include <string>

#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/ui.h"

namespace lifesim {

// One per level (single instance `instamce`). Items move world → slot (picked up, the slot becomes
// pressable) → hand (selected from the panel); taking an item into the hand shows the next item of
// the chain in the world.
class inventory : public Behaviour {
public:
    static inline Ref<inventory> instamce{"inventory.instamce"};

    Ref<GameObject> tourchon, tourchoff, tourch, batry, maintorch, inventrypanel;
    Ref<GameObject> key1, keyinhand, pickkey1btn;
    Ref<GameObject> spear, spearpickbtn, spearinhand;
    Ref<GameObject> axe, axepickbutn, axeinhand;
    Ref<GameObject> firsaidbox, firstaidpickbtnn, firstaidinhandd;
    Ref<GameObject> fuse, fusepickbtn, fuseinhand;
    Ref<GameObject> bloodbowl, bloodbowlpikbtn, bloodbowlinhand, blodbownatdropplace, arow, blooddropbtn;
    Ref<GameObject> batrypickbtn;
    Ref<GameObject> battry;  // not used
    Ref<GameObject> hintpanel, hint1, hint3, hint4, hint6, hint7;
    Ref<GameObject> grandmother, lady, radio;
    Ref<Image> Mask;  // the battery charge, fill 0..1
    Ref<Button> Key1btn, spearpanelbtn, axepanelbtn, firstaidpanelbtn, fusepanelbtn, bloodbowlpanelinhand;
    bool lighton = false;
    Ref<GameObject> bro;
    Ref<GameObject> ingamecutscene;
    int32_t waittime = 0;

    void start() override;
    void update() override;

    // Torch and battery.
    void batryrecharge();
    void torchon();
    void torchoff();
    void maintourch();
    // Panels.
    void inventorybtn();
    void hintbtn();
    // Pick-ups (the pick buttons) and slots (the panel's buttons).
    void key1pick();
    void keybtn1();
    void spearpicking();
    void speackpickbtn();
    void axepicking();
    void axepickbtn();
    void firstaidpicking();
    void firstaidpickbtn();
    void fusepicking();
    void fuseplacebtn();
    void bloodbowlpiicking();
    void bloodbowlpanelebtn();
    void bloodbowldrop();
    // Hints.
    void batryhint();
    void keyhint();
    void firstaidhint();
    void spearhint();
    void axehint();
    void fusehint();
    void bloodbowlhint();

    static void describe(ClassBuilder<inventory>& c);

private:
    Sequence playcutscene();
};

// A patient treated with the first-aid box: the player walking in with the box in hand shows the
// treat button; the press reports "8" and swaps the bleeding patient for the treated one.
class firstaidgive : public Behaviour {
public:
    Ref<GameObject> firdaidinhand, firstaidaction, patient1, patient2, bloodparticle;
    Ref<Button> firstaidbtninpanel;

    void on_trigger_enter(Collider& other) override;
    void firstaidactionbtnfun();
    static void describe(ClassBuilder<firstaidgive>& c);
};

// The fuse box: any body walking in while the fuse is in hand shows its button; the press lights the
// lamp, reports `ObjectiveName` and switches the box's zone off.
class fuseplce : public Behaviour {
public:
    Ref<GameObject> btn, lightt;
    std::string ObjectiveName;
    Ref<GameObject> fuse;

    void on_trigger_enter(Collider& other) override;
    void lightfnn();
    static void describe(ClassBuilder<fuseplce>& c);
};

// The blood bowl's place: any body walking in while the bowl is in hand shows the drop button.
class bloodbowldrop : public Behaviour {
public:
    Ref<GameObject> btn;

    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<bloodbowldrop>& c);
};

// The final patient (single instance `instance`): treating them with the first-aid box plays the
// closing cutscene and wins the level.
class lastmission : public Behaviour {
public:
    static inline Ref<lastmission> instance{"lastmission.instance"};

    Ref<GameObject> lastbtn, bro1, bro2, bro3, ingamecutscene;
    int32_t waittime = 0;

    void start() override;
    void on_trigger_enter(Collider& other) override;
    void lastbtnn();
    static void describe(ClassBuilder<lastmission>& c);

private:
    Sequence playcutscene();
};

// Shows `myitm` 1.5 s after it starts, and again each time something hides it while it runs.
class itemson : public Behaviour {
public:
    Ref<GameObject> myitm;

    void on_enable() override;
    void update() override;
    static void describe(ClassBuilder<itemson>& c);

private:
    // Scaled seconds since it last became live. Each frame's 1.5-second wait would end 1.5 s after
    // that frame, so from 1.5 s on the object is shown in every frame; counting time gives the same
    // without a sequence per frame.
    float live_for_ = 0;
};

}  // namespace lifesim
