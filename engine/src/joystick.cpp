/*
 * Turns drags of an on-screen knob into values of two named input axes. start() records the knob's
 * rest position, on_drag() moves the knob within MovementRange of it, and on_pointer_up() puts it
 * back. Both pass the knob's position to update_virtual_axes(), which turns the offset from rest
 * into a fraction of the range.
 */
#include "engine/joystick.h"

#include <algorithm>

#include "engine/engine.h"

namespace lifesim {

// Prefers a child named "Knob", then the first child, then the object itself.
GameObject* Joystick::knob() const {
    GameObject& o = game_object();
    if (GameObject* k = o.find("Knob").try_get()) return k;
    return o.child_count() > 0 ? o.child(0) : &o;
}

RectTransform& Joystick::knob_rect() {
    GameObject* k = knob();
    if (RectTransform* rt = k->get_component<RectTransform>().try_get()) return *rt;
    // Without one the knob filled its parent; a stretched RectTransform keeps it that way.
    RectTransform& rt = k->add_component<RectTransform>();
    rt.stretch_to_parent();
    return rt;
}

Vec2 Joystick::knob_position() const {
    const RectTransform* rt = knob()->get_component<RectTransform>().try_get();
    return rt ? rt->anchoredPosition : Vec2{};
}

void Joystick::start() {
    start_ = knob_rect().anchoredPosition;
    started_ = true;
    resolve_axes();
}

// Axis ids are looked up once per name, not on every drag.
void Joystick::resolve_axes() {
    if (h_name_ != horizontalAxisName) {
        h_name_ = horizontalAxisName;
        h_axis_ = Input::axis_id(h_name_);
    }
    if (v_name_ != verticalAxisName) {
        v_name_ = verticalAxisName;
        v_axis_ = Input::axis_id(v_name_);
    }
}

void Joystick::update_virtual_axes(Vec2 knob_pos) {
    resolve_axes();
    const float range = float(MovementRange);
    const Vec2 d = knob_pos - start_;
    Input& in = input();
    // With a range of 100, a knob 50 to the right of start_ gives 0.5. A range of 0 or less gives
    // 0 instead of a division by zero.
    if (use_x()) in.set_axis(h_axis_, range > 0 ? d.x / range : 0);
    if (use_y()) in.set_axis(v_axis_, range > 0 ? d.y / range : 0);
}

void Joystick::on_drag(Vec2 screen) {
    if (domove) return;
    RectTransform& rt = knob_rect();
    // A drag can arrive before start(); the knob's current place is then taken as its rest
    // position.
    if (!started_) {
        start_ = rt.anchoredPosition;
        started_ = true;
    }
    GameObject* k = knob();
    const float scale = ui_scale_of(*k);
    const Vec2 screen_size = ui_screen_size();
    // With a UI scale of 2, screen x 400 is 200 in canvas units; if the pivot rests at 150, d.x
    // becomes 50.
    const UiRect parent = k->parent() ? ui_rect_in_canvas(*k->parent()) : UiRect{{0, 0}, screen_size * (1 / scale)};
    // Canvas units share the screen's origin, so a screen point is just divided by the scale.
    Vec2 d = screen * (1 / scale) - rt.pivot_point_in(parent, start_);
    if (!use_x()) d.x = 0;
    if (!use_y()) d.y = 0;
    const float range = float(std::max(MovementRange, 0));
    if (axesToUse == AxisOption::Both) {
        const float len = d.length();
        // Shortens the offset but keeps its direction: (60, 80) has length 100, and a range of 50
        // makes it (30, 40).
        if (len > range) d = len > 0 ? d * (range / len) : Vec2{};
    } else {
        d = {std::clamp(d.x, -range, range), std::clamp(d.y, -range, range)};
    }
    rt.anchoredPosition = start_ + d;
    update_virtual_axes(rt.anchoredPosition);
}

void Joystick::on_pointer_up() {
    RectTransform& rt = knob_rect();
    if (!started_) {
        start_ = rt.anchoredPosition;
        started_ = true;
    }
    rt.anchoredPosition = start_;
    update_virtual_axes(start_);
}

void Joystick::abc() { on_pointer_up(); }

// Zeroes the axes so that the last drag does not keep steering while disabled; the knob itself is
// not moved.
void Joystick::on_disable() {
    if (!started_ || !Engine::current()) return;
    resolve_axes();
    Input& in = input();
    if (use_x()) in.set_axis(h_axis_, 0);
    if (use_y()) in.set_axis(v_axis_, 0);
}

void Joystick::describe(ClassBuilder<Joystick>& c) {
    c.field("domove", &Joystick::domove)
        .field("MovementRange", &Joystick::MovementRange)
        .field("axesToUse", &Joystick::axesToUse)
        .field("horizontalAxisName", &Joystick::horizontalAxisName)
        .field("verticalAxisName", &Joystick::verticalAxisName)
        .op("abc", &Joystick::abc);
}

}  // namespace lifesim
