// An on-screen hold button that drives a virtual axis (input.h): while it is held the axis reads
// `value` (the driving controls' arrows and pedals: "Horizontal" -1 and +1, "Vertical" -1 brake and
// +1 drive), and it goes back to 0 when the button is released or disabled.
#pragma once

#include <string>

#include "engine/ui.h"

namespace lifesim {

class AxisButton : public Selectable {
public:
    std::string axis = "Vertical";
    float value = 1;

    bool held() const { return held_; }

    void on_pointer_down(Vec2 screen) override;
    void on_pointer_up() override;
    void on_disable() override;
    static void describe(ClassBuilder<AxisButton>& c);

private:
    void release();
    bool held_ = false;
};

}  // namespace lifesim
