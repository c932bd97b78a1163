// Small scripted behaviours that level scenes place on their objects to react to the level being
// played.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/physics.h"

namespace lifesim {

// Picks the content of the selected level in the single level scene: when its object is created it
// activates entry (level number - 1) of `lvls`, the level number being `key` when `UseMyKey` is set,
// else the selected level of the preferences (whose entry name it logs). A number with no entry, or
// with an empty one (a level whose content is not in the scene), activates nothing and warns.
class lvl : public Behaviour {
public:
    std::vector<Ref<GameObject>> lvls;
    bool UseMyKey = false;
    int32_t key = 0;

    void awake() override;
    static void describe(ClassBuilder<lvl>& c);
};

// ---- Classroom and crossing reactions ----------------------------------------------------------

// The flag ceremony in the yard: on start it enables the animator of `flaganimator` and, 12 seconds
// later, `win` calls onSuccess on the GameManager of `gamemanager`, whatever the player does.
class Lvl4scr : public Behaviour {
public:
    static constexpr float kCeremonySeconds = 12;

    Ref<GameObject> gamemanager;
    Ref<GameObject> flaganimator;

    void win();

    void start() override;
    static void describe(ClassBuilder<Lvl4scr>& c);
};

// Stops walkers at its trigger volume: an object tagged "ped" that enters has its NM_MoveToDes
// disabled and its animator switched to the state "HumanoidIdle". The agent itself is left alone.
class stop_kids : public Behaviour {
public:
    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<stop_kids>& c);
};

// --- Driving levels: projectiles, a moving platform, obstacles that damage the truck -------------

// A projectile: removed `lifeTime` seconds after it starts, or at once when it hits a solid.
class Bullet : public Behaviour {
public:
    float lifeTime = 3;

    void start() override;
    void on_collision_enter(Collision& collision) override;
    static void describe(ClassBuilder<Bullet>& c);
};

// Moves its object towards `uppos` at 2 m/s (stopping exactly on it). On start `uppos` is placed at
// the world position (-12, -12.28, 8): the platform sinks there whatever the scene put. `downpos` is
// not read.
class elevator : public Behaviour {
public:
    Ref<GameObject> uppos;
    Ref<GameObject> downpos;

    void start() override;
    void update() override;
    static void describe(ClassBuilder<elevator>& c);
};

// An obstacle that damages the truck: a collider tagged "Player" entering it turns this object's own
// mesh to the colour `mat` and lowers the truck's damage bar (truckhealth's single instance) by 0.5.
class playerdetection : public Behaviour {
public:
    Color mat;

    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<playerdetection>& c);
};

// --- Night level: the world switched to night, and the fail zone ------------------------------

// Switches the world at the start: activates `env` and deactivates `preenv` (for example the night
// sky and lights in place of the day's).
class envchange : public Behaviour {
public:
    Ref<GameObject> env, preenv;

    void start() override;
    static void describe(ClassBuilder<envchange>& c);
};

// The player (on foot or in the car) walking in switches `env1` off half a second later.
class changeenv : public Behaviour {
public:
    std::string tagname;          // not used
    Ref<GameObject> env1, env2;   // only env1 is used

    void on_trigger_enter(Collider& other) override;
    void st();
    static void describe(ClassBuilder<changeenv>& c);
};

// Logs every body that enters; a body tagged "Item" fails the level's way: shows `levelfail` and
// takes the `controls` away.
class fail : public Behaviour {
public:
    Ref<GameObject> levelfail, controls;

    void on_trigger_enter(Collider& other) override;
    static void describe(ClassBuilder<fail>& c);
};

}  // namespace lifesim
