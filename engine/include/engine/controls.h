// Player controls: walking on foot, driving, getting in and out of a vehicle, follow cameras and the
// mobile control mode.
//
// Sections: [Control mode] [Walking] [Cameras] [Driving] [Getting in and out]
//
// Input sources (input.h): on-screen controls write named virtual axes; the keyboard adds to them
// (W/S/A/D and the arrow keys) and the sum is clamped to -1..1. Walking reads "Horizontall" and
// "Verticall", driving "Horizontal" and "Vertical" (names are fields, read on awake, so scenes may
// change them).
#pragma once

#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/event.h"
#include "engine/input.h"
#include "engine/physics.h"

namespace lifesim {

class Animator;

// =============================================================================================
// [Control mode]
// =============================================================================================

namespace controls {

// How the driving controls are shown on phones. The HUD shows the matching widgets and the platform
// feeds tilt into the "Horizontal" axis in Tilt mode; the vehicle itself reads every source always.
enum MobileControlMode : int32_t { TouchButtons = 0, Tilt = 1, SteeringWheel = 2, Joystick = 3 };

// The current mode, kept in the preferences under "MobileControlMode" (TouchButtons when unset).
int mobile_control_mode();
// Sets and saves the mode; a value outside 0..3 is logged and ignored.
void set_mobile_control_mode(int mode);

// The walking or driving axes plus the keyboard: `horizontal` + D/Right - A/Left and `vertical` +
// W/Up - S/Down, each clamped to -1..1.
Vec2 read_axes(Input::AxisId horizontal, Input::AxisId vertical, bool keyboard);

}  // namespace controls

// =============================================================================================
// [Walking]
// =============================================================================================

// The player on foot: a capsule Rigidbody (on the same object) pushed by the walking axes, relative
// to the camera's forward on the ground plane, turning to face where it goes.
//
// Each step it asks for the acceleration that would bring its horizontal velocity to
// axes * `speed` (m/s), limited to `acceleration` (m/s²), and adds it as a force. The body's drag
// acts on top, so the top speed is about min(speed, acceleration / drag): with drag 0.01 it walks at
// `speed`, with drag 10 it creeps at about 0.4 m/s, with 20 at about 0.2 m/s.
// On awake it freezes the body's rotation (it turns the object itself) and sets the friction of its
// colliders to 0 (the legs, not ground friction, stop it). Without a Rigidbody it logs a warning and
// stays put. With `walkingParameter` set, it keeps that bool of the Animator on its object true while
// the walking axes are held (so the model can show a walk).
class PlayerWalker : public Behaviour {
public:
    float speed = 3.5f;
    float acceleration = 4.0f;
    float turnSpeed = 720.0f;          // degrees per second
    Ref<GameObject> cameraTransform;   // empty: world axes (vertical = +Z)
    std::string horizontalAxis = "Horizontall";
    std::string verticalAxis = "Verticall";
    bool useKeyboard = true;
    std::string walkingParameter;  // an Animator bool; empty: none

    // The wished direction of the last step (ground plane, length 0..1).
    Vec3 move_direction() const { return move_; }
    // Horizontal speed of the body, m/s.
    float ground_speed() const;

    void awake() override;
    void fixed_update() override;
    static void describe(ClassBuilder<PlayerWalker>& c);

private:
    Ref<Rigidbody> body_{"PlayerWalker.body"};
    Ref<Animator> animator_;
    bool walking_ = false;
    Input::AxisId h_axis_ = 0, v_axis_ = 0;
    Vec3 move_{};
};

// =============================================================================================
// [Cameras]
// =============================================================================================

// Keeps its object at `offset` from `target` (in the target's heading when `followRotation`, else
// in world axes) and looking at the target's position + `lookOffset`. `smoothing` is the catch-up
// rate per second (0 = stick to the target). It jumps into place when enabled. With no target it
// does nothing. With `avoidWalls` (the default) the camera never ends up behind a wall or a roof:
// when a solid collider lies between the look point and the camera's place, the camera comes in to
// `wallMargin` metres in front of it (at once, not smoothed), so the player stays in view.
class FollowCamera : public Behaviour {
public:
    Ref<GameObject> target;
    Vec3 offset{0, 2.5f, -5.0f};
    Vec3 lookOffset{0, 1.2f, 0};
    float smoothing = 8.0f;
    bool followRotation = true;
    bool avoidWalls = true;
    float wallMargin = 0.3f;

    // Puts the camera where it should be at once.
    void Snap();

    void on_enable() override;
    void late_update() override;
    static void describe(ClassBuilder<FollowCamera>& c);

private:
    Vec3 desired_position(const GameObject& t) const;
    // `p`, or the nearest clear point towards the look point when something solid is in between.
    Vec3 clear_of_walls(const GameObject& t, Vec3 p) const;
};

// =============================================================================================
// [Driving]
// =============================================================================================

// A car on four raycast wheels under the Rigidbody of its object, driven by the driving axes, the
// keyboard and the touch-button operations (held while their argument is true).
//
// Wheels, in order front-left, front-right, rear-left, rear-right: the front ones steer, the rear
// ones (all four with `allWheelDrive`) drive. When `wheels` names four objects their positions
// (taken when the controller is enabled) place the wheels and they are turned and spun to match;
// otherwise the wheels sit at ±track/2, ±wheelBase/2 and `wheelHeight` in the object's frame.
//
// Throttle forward accelerates up to `maxSpeed` (m/s); throttle backwards brakes while rolling
// forward, then reverses up to `reverseSpeed`. With no throttle a light brake lets the car roll to
// a stop. While not `controlled` (the default: parked, or the player is out) it ignores input and
// holds its brakes; VehicleEntry switches it. Forces are newtons for the whole car. Without a
// Rigidbody it logs a warning and does nothing.
class VehicleController : public Behaviour {
public:
    float motorForce = 4000.0f;
    float brakeForce = 8000.0f;
    float maxSteerAngle = 30.0f;  // degrees
    float steerSpeed = 120.0f;    // degrees per second
    float maxSpeed = 20.0f;
    float reverseSpeed = 6.0f;
    float wheelRadius = 0.35f;
    float track = 1.6f;
    float wheelBase = 2.6f;
    float wheelHeight = 0.0f;
    float suspensionRest = 0.3f;
    float suspensionStiffness = 20.0f;
    float suspensionDamping = 2.3f;
    float suspensionCompression = 4.4f;
    float frictionSlip = 2.5f;
    float rollInfluence = 0.1f;
    bool allWheelDrive = false;
    std::vector<Ref<GameObject>> wheels;
    bool controlled = false;
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";

    // Touch buttons: true while held.
    void SetAccelerate(bool held) { accelerate_ = held; }
    void SetBrake(bool held) { brake_ = held; }
    void SetLeft(bool held) { left_ = held; }
    void SetRight(bool held) { right_ = held; }
    void SetHandbrake(bool held) { handbrake_ = held; }
    // Releases every touch button (for instance when the driving controls are hidden).
    void ReleaseButtons() { accelerate_ = brake_ = left_ = right_ = handbrake_ = false; }

    void set_controlled(bool c) { controlled = c; }
    // Signed speed along the car's forward axis, m/s.
    float speed() const { return wheels_.forward_speed(); }
    float steering() const { return steer_; }  // current wheel angle, degrees

    void awake() override;
    void on_enable() override;
    void on_disable() override;
    void fixed_update() override;
    void late_update() override;
    static void describe(ClassBuilder<VehicleController>& c);

private:
    WheelVehicle wheels_;
    Input::AxisId h_axis_ = 0, v_axis_ = 0;
    float steer_ = 0;
    bool accelerate_ = false, brake_ = false, left_ = false, right_ = false, handbrake_ = false;
};

// =============================================================================================
// [Getting in and out]
// =============================================================================================

// Swaps the player between walking and driving. GetIn(): hides the walking body (deactivates
// `player`), gives `vehicle` the controls, enables `driveCamera` and disables `walkCamera`, then
// fires onGetIn. GetOut(): places the player at `exitOffset` (in the vehicle's frame) facing the
// vehicle's heading, shows it, takes the controls from the vehicle (it brakes), swaps the cameras
// back, then fires onGetOut. A call that would not change anything (already in, already out) is
// ignored. A missing player or vehicle throws MissingReference before anything changes; the
// cameras are optional. On start it gives the vehicle the controls when `startInside` (and then
// hides the player and swaps the cameras) and fires onStartInside instead of onGetIn (so a level
// that starts in the vehicle can set the player's mode); otherwise it takes them from
// the vehicle and leaves the player and cameras as the scene has them.
class VehicleEntry : public Behaviour {
public:
    Ref<GameObject> player;
    Ref<VehicleController> vehicle;
    Ref<GameObject> walkCamera;
    Ref<GameObject> driveCamera;
    Vec3 exitOffset{-2.0f, 0, 0};
    bool startInside = false;
    Event onGetIn;
    Event onGetOut;
    Event onStartInside;

    void GetIn();
    void GetOut();
    bool is_inside() const { return inside_; }

    void start() override;
    static void describe(ClassBuilder<VehicleEntry>& c);

private:
    void apply(bool inside);
    bool inside_ = false;
};

// Registers PlayerWalker, FollowCamera, VehicleController and VehicleEntry. Call after
// register_physics_classes(). Safe to call more than once.
void register_controls_classes();

}  // namespace lifesim
