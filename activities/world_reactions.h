// Small scripted behaviours that level scenes place on their objects to react to the level being
// played.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/behaviour.h"
#include "engine/game_object.h"

namespace lifesim {

// Picks the content of the selected level in the single level scene: when its object is created it
// activates entry (level number - 1) of `lvls`, the level number being `key` when `UseMyKey` is set,
// else the selected level of the preferences (whose entry name it logs). A number with no entry, or
// with an empty one, activates nothing.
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

}  // namespace lifesim
