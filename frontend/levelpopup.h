// A popup that belongs to one level button of the level select screen (the difficulty choice of
// the funfair level): it opens only while that level is unlocked, so a locked button refuses like
// any other and the popup's buttons can never start a locked level.
#pragma once

#include <cstdint>

#include "engine/behaviour.h"
#include "engine/game_object.h"

namespace lifesim {

class levelpopup : public Behaviour {
public:
    int32_t levelNo = 1;    // the level the popup belongs to
    Ref<GameObject> popup;  // shown by open() while the level is unlocked and has content

    // Shows `popup` when `levelNo` is not above "openlevel"; otherwise does nothing.
    void open();
    static void describe(ClassBuilder<levelpopup>& c);
};

}  // namespace lifesim
