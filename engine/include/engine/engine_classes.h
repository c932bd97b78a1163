// Registers the engine's own components (UI widgets, ...) with the class registry. Call once at
// start-up, before the game's classes, so that engine components update first.
#pragma once

namespace lifesim {
void register_engine_classes();
}
