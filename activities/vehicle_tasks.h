// Small behaviours of the driving levels: parking, the truck's damage and load, the ramming chase,
// the race finish, braking zones, a balloon, a burst tyre and the fuel displays. None drives a
// vehicle; they work through trigger volumes, the linear drag of rigid bodies and the level's
// managers. Bodies are recognised by the tag of the entering collider's object: "Player" (the player,
// or a part of a vehicle the scene tags so), "PlayerVehicle", "criminal", "crate" and "Rival".
//
// Most of them stop a vehicle by raising its body's drag to 10 or 20 and release it with 0.
//
// Sections: [Parking] [Truck] [Chase and race] [Brakes] [Props] [Fuel]
#pragma once

#include <cstdint>
#include <string>

#include "engine/audio.h"
#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "engine/ui_widgets.h"

namespace lifesim {

class LevelManager;

// =============================================================================================
// [Parking]
// =============================================================================================

// The outer parking zone. While a collider tagged "Player" stays in it: shows `greenimage` and sets
// `a`. Any collider leaving (whatever its tag) clears `a` and hides `greenimage`.
class parkhere : public Behaviour {
public:
    bool a = false;
    Ref<GameObject> greenimage;
    static inline Ref<parkhere> instance{"parkhere.instance"};

    void start() override;
    void on_trigger_stay(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    static void describe(ClassBuilder<parkhere>& c);
};

// The exact parking spot and its bar (`mask`, fill 0..1). While a collider tagged "Player" stays in
// it: shows `grenimage`, and when the outer zone's `a` is set also `slider`, and sets `isparked`.
// Any collider leaving hides `grenimage` and clears `isparked`. Every frame: a full bar runs
// lvlscuess; then a parked player raises the bar by time scale / 100 (per frame), anything else
// empties it. At time scale 1 the bar is full after 101 parked frames (a 32-bit sum of 0.01 stays
// just under 1 after 100) and success is reported from the next frame on, every frame while parked.
class parkhere1 : public Behaviour {
public:
    static inline Ref<parkhere1> instance{"parkhere1.instance"};
    bool isparked = false;
    Ref<Image> mask;
    Ref<GameObject> slider;
    Ref<GameObject> grenimage;

    // Hides `slider`, brakes the level's player body (drag 10) and reports success to the game
    // manager's single instance.
    void lvlscuess();

    void start() override;
    void update() override;
    void on_trigger_stay(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    static void describe(ClassBuilder<parkhere1>& c);
};

// =============================================================================================
// [Truck]
// =============================================================================================

// The truck's damage bar (`mask`, 1 = intact; the detection obstacles lower it). While it is exactly
// 0 it empties the parking bar and reports failure to the game manager, every frame.
class truckhealth : public Behaviour {
public:
    Ref<AudioSource> hrn;
    Ref<Image> mask;
    static inline Ref<truckhealth> instance{"truckhealth.instance"};

    // Plays `clip` once on `hrn`, on top of what it plays (for the horn button).
    void playhrn(const std::string& clip);

    void start() override;
    void update() override;
    static void describe(ClassBuilder<truckhealth>& c);
};

// The zone a crate reaches when it falls off the truck. A collider tagged "crate" entering it hides
// the HUD and shows the failure popup at once (no game manager, no delay) and brakes `car` (drag 10).
class truckload : public Behaviour {
public:
    Ref<GameObject> car;

    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<truckload>& c);
};

// =============================================================================================
// [Chase and race]
// =============================================================================================

// A trigger volume on the chasing car. Each entry of a collider tagged "criminal" takes 20 from
// `health` (100 on creation and on start), shows it on `slid` and logs it; the step to exactly 0
// reports success to the game manager on `levelupp` and logs "levelup". Later hits go below 0 and
// report nothing.
class collisionchase : public Behaviour {
public:
    int32_t health = 100;
    Ref<Slider> slid;
    Ref<GameObject> levelupp;

    void start() override;
    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<collisionchase>& c);
};

// The race's finish zone. Every entering collider's object name is logged; a "Rival" entering fails
// the level through `LM` (found on start on the object tagged "LevelManager"), once per entry.
class RaceDestination : public Behaviour {
public:
    Ref<LevelManager> LM;

    void start() override;
    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<RaceDestination>& c);
};

// =============================================================================================
// [Brakes]
// =============================================================================================

// A braking zone: a collider tagged "Player" entering sets `rb`'s drag to 20, logs "jhsgdjh" and one
// second later sets it back to 0. Each entry runs its own release, so a second entry within the
// second is cut short by the first one's release.
class rigi : public Behaviour {
public:
    Ref<Rigidbody> rb;

    // Sets `rb`'s drag to 20 (for scene wiring).
    void stop();

    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<rigi>& c);

private:
    Sequence release();
};

// A car that halts (drag 10 on its own body) while a collider tagged "Player" enters, and drives on
// (drag 0) when any collider leaves its trigger volume.
class carstop : public Behaviour {
public:
    Ref<Rigidbody> carrb{"carstop.carrb"};

    void start() override;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;
    static void describe(ClassBuilder<carstop>& c);
};

// A zone that halts `car` (drag 10) when a collider tagged "PlayerVehicle" enters. Nothing here
// releases it.
class cardrag : public Behaviour {
public:
    Ref<GameObject> car;

    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<cardrag>& c);
};

// Releases the player's brakes: dragzero() sets the drag of the level player's body to 0.01.
class drag0 : public Behaviour {
public:
    void dragzero();
    static void describe(ClassBuilder<drag0>& c);
};

// =============================================================================================
// [Props]
// =============================================================================================

// A balloon: every physics step a force of `thrust` newtons along its own up direction on its own
// body (taken on start).
class balon : public Behaviour {
public:
    float thrust = 1;
    Ref<Rigidbody> rb{"balon.rb"};

    void start() override;
    void fixed_update() override;
    static void describe(ClassBuilder<balon>& c);
};

// A burst tyre: on start its object tilts into the resting pose (1.791, 179.191, -5.095) degrees.
class tyrebrust : public Behaviour {
public:
    void start() override;
    static void describe(ClassBuilder<tyrebrust>& c);
};

// No fields, no work; driving scenes carry it.
class nextvehiclesc : public Behaviour {
public:
    static void describe(ClassBuilder<nextvehiclesc>& c);
};

// =============================================================================================
// [Fuel]
// =============================================================================================

// The fuel gauge, a wrapper of the slider `healthbar`. With a `vehicle` it is that vehicle's tank:
// on start it is filled to `capacity` units, and each `metresPerUnit` metres the vehicle moves over
// the ground take one unit. An empty tank with `failWhenEmpty` fails the level once, through the
// game manager's single instance. Without a vehicle the scene sets it through the operations.
class fuel : public Behaviour {
public:
    Ref<Slider> healthbar;
    Ref<GameObject> vehicle;  // empty: not tied to a vehicle
    int32_t capacity = 100;
    float metresPerUnit = 10;
    bool failWhenEmpty = false;

    // Sets the slider's maximum and value to `health`.
    void SetMaxHealth(int32_t health);
    // Sets the slider's value (kept within its range).
    void sethealth(int32_t health);

    void start() override;
    void update() override;
    static void describe(ClassBuilder<fuel>& c);

private:
    Vec3 last_{};
    float travelled_ = 0;  // metres since the last unit was taken
    bool failed_ = false;
};

// A bar that loses 0.2 every frame (empty after five frames) and, while at 0.1 or below, logs "ghf"
// every frame. It is tied to nothing.
class fuelbar : public Behaviour {
public:
    Ref<Image> health_bar;

    void update() override;
    static void describe(ClassBuilder<fuelbar>& c);
};

}  // namespace lifesim
