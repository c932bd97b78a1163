/*
 * Holds an input axis at a set value while the button is pressed, and returns it to 0 on pointer
 * up or on disable. held_ limits the reset to one per accepted press.
 */
#include "engine/axis_button.h"

#include "engine/engine.h"
#include "engine/registry.h"

namespace lifesim {

void AxisButton::on_pointer_down(Vec2) {
    if (!is_interactable()) return;
    held_ = true;
    input().set_axis(axis, value);
}

void AxisButton::release() {
    if (!held_) return;
    held_ = false;
    input().set_axis(axis, 0);
}

void AxisButton::on_pointer_up() { release(); }

void AxisButton::on_disable() { release(); }

void AxisButton::describe(ClassBuilder<AxisButton>& c) {
    c.field("interactable", &AxisButton::interactable)
        .field("axis", &AxisButton::axis)
        .field("value", &AxisButton::value);
}

}  // namespace lifesim
