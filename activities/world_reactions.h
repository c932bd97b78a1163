// Small scripted behaviours that level scenes place on their objects to react to the level being
// played.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/game_object.h"

namespace lifesim {

// Picks the content of the selected level in the single level scene: when its object is created it
// activates entry (level number - 1) of `lvls`, the level number being `key` when `UseMyKey` is set,
// else the selected level of the preferences (whose entry name it logs). A number with no entry
// activates nothing.
class lvl : public Behaviour {
public:
    std::vector<Ref<GameObject>> lvls;
    bool UseMyKey = false;
    int32_t key = 0;

    void awake() override;
    static void describe(ClassBuilder<lvl>& c);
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
