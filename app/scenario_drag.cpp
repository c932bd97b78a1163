/*
 * Drags one widget onto another with a simulated pointer, between the centres of their rectangles
 * on the screen. What would stop the drag from starting is checked first and returned as a
 * message; an empty string means the gesture was made, not that the target took the drop.
 */
#include "app/scenario_drag.h"

#include "engine/ui_drag.h"
#include "engine/ui_layout.h"
#include "engine/world.h"

#include "app/text_util.h"

namespace lifesim::app {

std::string drag_to(World& world, const std::string& item, const std::string& to) {
    GameObject* o = world.find(item).try_get();
    if (!o) return "no object at " + in_quotes(item);
    GameObject* target = world.find(to).try_get();
    if (!target) return "no object at " + in_quotes(to);
    Draggable* d = o->get_component<Draggable>().try_get();
    if (!d) return in_quotes(item) + " has no Draggable";
    if (!ui_visible(*o)) return in_quotes(item) + " is not shown";
    if (!d->is_interactable()) return "the Draggable on " + in_quotes(item) + " is not interactable";

    UiLayout layout;
    layout.update(world);
    const Vec2 from = ui_rect_on_screen(*o).center();
    const Vec2 dest = ui_rect_on_screen(*target).center();
    if (layout.hit_test(from).target != d) return in_quotes(item) + " is covered by another widget";
    UiPointer pointer;
    pointer.press(layout, from);
    constexpr int kMoves = 4;  // a few pointer moves along the way, as a hand makes them
    // Goes 1/4, 2/4, 3/4 and then all of the way, so the last move ends on dest.
    for (int i = 1; i <= kMoves; ++i) pointer.move(from + (dest - from) * (float(i) / kMoves));
    // Refreshed because widgets may have moved during the drag, and the release is given this
    // layout.
    layout.update(world);
    pointer.release(layout, dest);
    return {};
}

}  // namespace lifesim::app
