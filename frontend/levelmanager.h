// The level select screen's behaviour and the game's progress: the highest unlocked level
// ("openlevel") and the selected level ("key") in the persistent preferences. The class-level
// operations need no instance, so a level can use them where no level select screen exists.
#pragma once

#include <cstdint>

#include "engine/behaviour.h"

namespace lifesim {

class levelmanager : public Behaviour {
public:
    // Preference keys of the game's progress.
    static constexpr const char* kOpenLevelKey = "openlevel";
    static constexpr const char* kSelectedLevelKey = "key";

    // Stores `selectedLevel` as the selected level and loads "Loading" when it is not above
    // "openlevel" (zero and negative numbers included); otherwise does nothing.
    static void setLevel(int32_t selectedLevel);
    // Raises "openlevel" to `levelNo` (and logs the number) when it is lower; never lowers it.
    static void UpdateLevel(int32_t levelNo);
    // The selected level, "key" (0 when missing).
    static int32_t GetLevel();

    static void describe(ClassBuilder<levelmanager>& c);
};

}  // namespace lifesim
