#include "core/game_classes.h"

#include "engine/registry.h"

namespace lifesim {

// Each subsystem adds its classes here as it lands; the order is the update order of the classes.
void register_game_classes() {}

}  // namespace lifesim
