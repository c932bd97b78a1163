// The game's answer to the application going to the background (the window minimised or out of
// focus): the level pauses as if the player had pressed the pause button.
#pragma once

namespace lifesim {

class Engine;

// Adds the listener to `engine`'s application pause notices. Call once per engine.
void register_app_pause_listener(Engine& engine);

}  // namespace lifesim
