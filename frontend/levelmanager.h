// The level select screen's behaviour and the game's progress: the highest unlocked level
// ("openlevel") and the selected level ("key") in the persistent preferences. The class-level
// operations need no instance, so a level can use them where no level select screen exists.
#pragma once

#include <cstdint>
#include <string>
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
    // "openlevel" and the level scene has content for it (level_catalog.h); otherwise does nothing.
    static void setLevel(int32_t selectedLevel);
    // Raises "openlevel" to `levelNo` (and logs the number) when it is lower; never lowers it.
    static void UpdateLevel(int32_t levelNo);
    // The selected level, "key" (0 when missing).
    static int32_t GetLevel();
    // The preference key of a level's best star rating ("stars" + number), and the rating kept there
    // (0 to 3; 0 when the level was never won with stars).
    static std::string best_stars_key(int32_t levelNo);
    static int32_t BestStars(int32_t levelNo);
    // Keeps `stars` as the level's best rating when it beats the one kept (never lowers it).
    static void RecordStars(int32_t levelNo, int32_t stars);

    // The on-screen back button: the main menu, as the back key does.
    void back();

    // setLevel for the screen's buttons, each wired with its level number.
    void setupLevel(int32_t selectedLevel);

    // Makes sure the progress keys exist, then paints every level button unlocked or locked. A level
    // without content in the level scene looks locked and says "Coming soon"; an open level that was
    // won with stars shows its best rating on the button's "Stars" child, when it has one.
    void start() override;
    // The back key held down returns to the main menu.
    void update() override;
    static void describe(ClassBuilder<levelmanager>& c);
};

}  // namespace lifesim
