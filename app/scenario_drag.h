// The scenario verb `drag`: a player's drag of a canvas item onto another object.
#pragma once

#include <string>

namespace lifesim {
class World;
}

namespace lifesim::app {

// Presses the Draggable at `item` in the middle of its rectangle, moves the pointer to the middle of
// the rectangle of `to` (a drop slot, or any object with a rectangle to drop outside every slot) and
// lets go, through the same pointer routing as the window. Returns why it could not be done (the
// item missing, hidden, not a Draggable, not interactable or covered by another widget), or "".
std::string drag_to(World& world, const std::string& item, const std::string& to);

}  // namespace lifesim::app
