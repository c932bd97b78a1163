// The on-screen touch joystick of the walking controls.
//
// A base with a knob: the knob is the child named "Knob" (else the first child, else the joystick's
// own object) and moves through its RectTransform. start() records the knob's anchoredPosition as
// the start position. A drag moves the knob to the pointer, limited to the axes in use and to a circle
// of MovementRange canvas units around the start position (one axis in use: that axis within
// ±MovementRange), and writes the virtual axes (Input::set_axis) as offset / MovementRange, -1..1.
// A press alone does not move the knob. Releasing puts it back at the start position and sets the
// axes in use to 0; so does abc(). While `domove` is set a drag returns at once: the knob stays and
// the axes keep their values. Disabling the joystick zeroes its axes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/input.h"
#include "engine/ui.h"

namespace lifesim {

class Joystick : public Selectable {
public:
    enum class AxisOption : int32_t { Both = 0, OnlyHorizontal = 1, OnlyVertical = 2 };

    bool domove = false;
    int32_t MovementRange = 100;
    AxisOption axesToUse = AxisOption::Both;
    std::string horizontalAxisName = "Horizontall";
    std::string verticalAxisName = "Verticall";

    void on_drag(Vec2 screen) override;
    void on_pointer_up() override;
    void abc();

    Vec2 start_position() const { return start_; }
    // The knob's current anchoredPosition.
    Vec2 knob_position() const;
    GameObject* knob() const;

    void start() override;
    void on_disable() override;
    static void describe(ClassBuilder<Joystick>& c);

private:
    RectTransform& knob_rect();
    void resolve_axes();
    // Writes the axes in use from a knob position.
    void update_virtual_axes(Vec2 knob);
    bool use_x() const { return axesToUse != AxisOption::OnlyVertical; }
    bool use_y() const { return axesToUse != AxisOption::OnlyHorizontal; }

    Vec2 start_;
    bool started_ = false;
    Input::AxisId h_axis_ = 0, v_axis_ = 0;
    std::string h_name_, v_name_;  // names the ids were resolved for
};

}  // namespace lifesim
