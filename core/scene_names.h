// The names of the game's scenes on the road from the main menu into a level and back.
#pragma once

namespace lifesim {

inline constexpr const char* kMenuScene = "Menu";
inline constexpr const char* kLevelSelectScene = "levelselecion";
inline constexpr const char* kLoadingScene = "Loading";
inline constexpr const char* kLevelScene = "Scene-Mobile 1";

// The tag of the object that carries the game manager and the HUD of a level.
inline constexpr const char* kGameManagerTag = "GameManager";

}  // namespace lifesim
