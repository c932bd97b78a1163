/*
 * Sets all four control groups from one reading of the mode, so repeated calls are harmless and no
 * group keeps its state from an earlier mode.
 */
#include "core/driving_controls.h"

#include "engine/controls.h"
#include "engine/registry.h"

namespace lifesim {

void DrivingControls::Refresh() {
    // A mode that matches none of the four tested below hides every group.
    const int mode = controls::mobile_control_mode();
    arrows->set_active(mode == controls::TouchButtons);
    pedals->set_active(mode == controls::TouchButtons || mode == controls::SteeringWheel ||
                       mode == controls::Tilt);
    wheel->set_active(mode == controls::SteeringWheel);
    stick->set_active(mode == controls::Joystick);
}

void DrivingControls::describe(ClassBuilder<DrivingControls>& c) {
    c.field("arrows", &DrivingControls::arrows)
        .field("pedals", &DrivingControls::pedals)
        .field("wheel", &DrivingControls::wheel)
        .field("stick", &DrivingControls::stick)
        .op("Refresh", &DrivingControls::Refresh);
}

}  // namespace lifesim
