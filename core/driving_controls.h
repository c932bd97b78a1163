// The driving controls on screen follow the vehicle control mode chosen in the settings
// (controls::mobile_control_mode()): touch buttons show the steering arrows and the pedals (brake
// red, drive green), the steering wheel shows the wheel and the pedals, tilt shows the pedals only
// (the device's tilt steers; the keyboard where there is no accelerometer), the joystick shows the
// stick. Applied when the level starts; Refresh() applies the mode again.
#pragma once

#include "engine/behaviour.h"
#include "engine/game_object.h"

namespace lifesim {

class DrivingControls : public Behaviour {
public:
    Ref<GameObject> arrows;  // left and right
    Ref<GameObject> pedals;  // brake and drive
    Ref<GameObject> wheel;
    Ref<GameObject> stick;

    void Refresh();
    void start() override { Refresh(); }
    static void describe(ClassBuilder<DrivingControls>& c);
};

}  // namespace lifesim
