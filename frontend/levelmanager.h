// The level select screen's behaviour and the game's progress: the highest unlocked level
// ("openlevel") and the selected level ("key") in the persistent preferences. The class-level
// operations need no instance, so a level can use them where no level select screen exists.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/assets.h"
#include "engine/behaviour.h"
#include "engine/game_object.h"

namespace lifesim {

class levelmanager : public Behaviour {
public:
    // Preference keys of the game's progress.
    static constexpr const char* kOpenLevelKey = "openlevel";
    static constexpr const char* kSelectedLevelKey = "key";

    int32_t level = 1;                  // the selected level, copied from "key" on start
    std::vector<SpriteRef> levelIcons;  // unlocked picture of each button, by button index
    Ref<GameObject> container;          // parent of the level buttons: child i is level i + 1
    std::vector<SpriteRef> lockImage;   // locked picture of each button, by button index

    // Stores `selectedLevel` as the selected level and loads "Loading" when it is not above
    // "openlevel" (zero and negative numbers included); otherwise does nothing.
    static void setLevel(int32_t selectedLevel);
    // Raises "openlevel" to `levelNo` (and logs the number) when it is lower; never lowers it.
    static void UpdateLevel(int32_t levelNo);
    // The selected level, "key" (0 when missing).
    static int32_t GetLevel();

    // setLevel for the screen's buttons, each wired with its level number.
    void setupLevel(int32_t selectedLevel);

    // Makes sure the progress keys exist, then paints every level button unlocked or locked.
    void start() override;
    // The back key held down returns to the main menu.
    void update() override;
    static void describe(ClassBuilder<levelmanager>& c);
};

}  // namespace lifesim
