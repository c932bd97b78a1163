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
// else the selected level of the preferences (whose entry name it logs). A number with no entry
// activates nothing.
class lvl : public Behaviour {
public:
    std::vector<Ref<GameObject>> lvls;
    bool UseMyKey = false;
    int32_t key = 0;

    void awake() override;
    static void describe(ClassBuilder<lvl>& c);
    static void check_wiring(const lvl& l, WiringCheck& w);
};

}  // namespace lifesim
