// Registers the level play core: level manager, objective table, start cutscene camera, game
// manager, HUD and sound, and the level-content switch.
#pragma once

namespace lifesim {
void register_core_classes();
}
