// The player's mode, kept by the level manager and read by the HUD and the garage door.
#pragma once

#include <cstdint>

namespace lifesim {

enum class PlayerState : int32_t { onFoot = 0, onRide = 1 };

}  // namespace lifesim
