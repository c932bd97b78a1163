// Player controls: the walker, the follow camera, the vehicle controller, getting in and out, and
// the mobile control mode.
#include "engine/controls.h"

#include <algorithm>
#include <cmath>

#include "engine/animator.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"

namespace lifesim {

// =============================================================================================
// [Control mode]
// =============================================================================================

namespace {
constexpr const char* kModeKey = "MobileControlMode";
// Holds the mode only while no engine exists. It is separate from the prefs, so a value set here
// is not carried into an engine created later.
int g_mode_without_engine = controls::TouchButtons;

float clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }

// Drops the height so that lengths and headings are measured on the ground plane. A vertical
// vector becomes zero, which is why callers compare the normalized result with Vec3{} before using
// it as a direction.
Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }
}  // namespace

// With an engine the mode comes from its prefs, and TouchButtons is the default handed to the
// lookup.
int controls::mobile_control_mode() {
    Engine* e = Engine::current();
    return e ? e->prefs().get_int(kModeKey, TouchButtons) : g_mode_without_engine;
}

void controls::set_mobile_control_mode(int mode) {
    // An out-of-range mode is logged and dropped before either store is touched, so the previous
    // choice stays in force.
    if (mode < TouchButtons || mode > Joystick) {
        log::warning("Mobile control mode " + std::to_string(mode) + " is not one of 0..3; keeping " +
                     std::to_string(mobile_control_mode()));
        return;
    }
    if (Engine* e = Engine::current()) e->prefs().set_int(kModeKey, mode);
    else g_mode_without_engine = mode;
}

Vec2 controls::read_axes(Input::AxisId horizontal, Input::AxisId vertical, bool keyboard) {
    const Input& in = input();
    float h = in.axis(horizontal), v = in.axis(vertical);
    if (keyboard) {
        // Each direction is a pair of keys joined by "or", so holding D and Right together still
        // counts as 1, and opposite directions cancel to 0. The keys add to the stick value: a
        // stick at 0.6 plus D gives 1.6, which the clamp below brings back to 1.
        h += float(in.get_key(Key::D) || in.get_key(Key::Right)) - float(in.get_key(Key::A) || in.get_key(Key::Left));
        v += float(in.get_key(Key::W) || in.get_key(Key::Up)) - float(in.get_key(Key::S) || in.get_key(Key::Down));
    }
    return {clamp1(h), clamp1(v)};
}

// =============================================================================================
// [Walking]
// =============================================================================================

void PlayerWalker::describe(ClassBuilder<PlayerWalker>& c) {
    c.field("speed", &PlayerWalker::speed)
        .field("acceleration", &PlayerWalker::acceleration)
        .field("turnSpeed", &PlayerWalker::turnSpeed)
        .field("cameraTransform", &PlayerWalker::cameraTransform)
        .field("horizontalAxis", &PlayerWalker::horizontalAxis)
        .field("verticalAxis", &PlayerWalker::verticalAxis)
        .field("useKeyboard", &PlayerWalker::useKeyboard)
        .field("walkingParameter", &PlayerWalker::walkingParameter);
}

// Resolves the axis names to ids and looks up the components once, so fixed_update does no
// searching. A later change to the axis name fields has no effect on the ids kept here.
void PlayerWalker::awake() {
    h_axis_ = Input::axis_id(horizontalAxis);
    v_axis_ = Input::axis_id(verticalAxis);
    body_ = game_object().get_component<Rigidbody>();
    // The animator is looked up only when a parameter is named, so fixed_update never sets a
    // parameter with an empty name.
    if (!walkingParameter.empty()) animator_ = game_object().get_component<Animator>();
    Rigidbody* rb = body_.try_get();
    if (!rb) {
        log::warning("PlayerWalker on \"" + game_object().path() + "\" has no Rigidbody; it will not move");
        return;
    }
    // fixed_update turns the object itself towards the walking direction. With rotation left free,
    // contacts could tip the body over or spin it against that turning.
    rb->constraints.freezeRotationX = rb->constraints.freezeRotationY = rb->constraints.freezeRotationZ = true;
    // fixed_update already works out the force that starts and stops the walker; friction would
    // act on top of it and hold the walker back along walls and floors.
    for (Behaviour* b : game_object().behaviours())
        if (auto* c = dynamic_cast<Collider*>(b)) c->friction = 0;
}

// Horizontal speed only: a walker falling straight down reports 0, as does one without a
// Rigidbody.
float PlayerWalker::ground_speed() const {
    Rigidbody* rb = body_.try_get();
    return rb ? flat(rb->velocity()).length() : 0.0f;
}

void PlayerWalker::fixed_update() {
    Rigidbody* rb = body_.try_get();
    if (!rb) return;
    Vec2 axes = controls::read_axes(h_axis_, v_axis_, useKeyboard);
    // World axes serve when no camera is assigned or when neither of its directions gives a
    // heading.
    Vec3 fwd = Vec3::forward(), right = Vec3::right();
    if (const GameObject* cam = cameraTransform.try_get()) {
        Vec3 f = flat(cam->forward()).normalized();
        if (f == Vec3{}) f = flat(cam->up()).normalized();  // looking straight down
        if (f != Vec3{}) {
            fwd = f;
            // Up cross forward gives the right-hand side: f = {0, 0, 1} yields {1, 0, 0}. Both
            // inputs are unit length and perpendicular, so no normalizing is needed.
            right = cross(Vec3::up(), f);
        }
    }
    Vec3 wish = fwd * axes.y + right * axes.x;
    // Keeps diagonals from being faster: both axes at 1 give a length of about 1.41, which is cut
    // to 1. Shorter wishes are left alone, so a half-tilted stick still walks at half speed.
    if (wish.length_squared() > 1) wish = wish.normalized();
    move_ = wish;
    // The limit is on the squared length, so 0.01 means a deflection of 0.1. The animator is told
    // only when the state flips, not on each step.
    const bool walking = wish.length_squared() > 0.01f;
    if (walking != walking_) {
        walking_ = walking;
        if (Animator* a = animator_.try_get()) a->set_bool(walkingParameter, walking);
    }

    const float dt = game_time().fixed_delta;
    Vec3 v = flat(rb->velocity());
    // The acceleration that would reach the wanted velocity in a single step, capped at the
    // acceleration field. From rest, with a wanted speed of 4 and dt 0.02, need is 200; a cap of
    // 20 lets the walker gain 0.4 per step. With no input, need points against the motion and so
    // brakes. Both velocities are flat, so falling and jumping are not disturbed.
    Vec3 need = (wish * speed - v) / dt;
    float len = need.length();
    if (len > acceleration) need = need * (acceleration / len);
    rb->add_force(need, ForceMode::Acceleration);

    // Without input the walker keeps its last facing, since a zero wish has no direction to look
    // along. The turn is limited to turnSpeed * dt per step.
    if (wish.length_squared() > 0.01f) {
        GameObject& o = game_object();
        o.set_rotation(rotate_towards(o.rotation(), Quat::look_rotation(wish), turnSpeed * dt));
    }
}

// =============================================================================================
// [Cameras]
// =============================================================================================

void FollowCamera::describe(ClassBuilder<FollowCamera>& c) {
    c.field("target", &FollowCamera::target)
        .field("offset", &FollowCamera::offset)
        .field("lookOffset", &FollowCamera::lookOffset)
        .field("smoothing", &FollowCamera::smoothing)
        .field("followRotation", &FollowCamera::followRotation)
        .field("avoidWalls", &FollowCamera::avoidWalls)
        .field("wallMargin", &FollowCamera::wallMargin)
        .op("Snap", &FollowCamera::Snap);
}

// Without followRotation the offset is along world axes. With it, the offset turns with the
// target's heading only, so a car pitching on a slope does not swing the camera up or down.
Vec3 FollowCamera::desired_position(const GameObject& t) const {
    if (!followRotation) return t.position() + offset;
    Vec3 f = flat(t.forward()).normalized();
    // A target pointing straight up or down has no heading, so the offset is then used unturned.
    Quat heading = f == Vec3{} ? Quat::identity() : Quat::look_rotation(f);
    return t.position() + heading * offset;
}

Vec3 FollowCamera::clear_of_walls(const GameObject& t, Vec3 p) const {
    if (!avoidWalls) return p;
    // The ray starts at the point the camera looks at and runs out to the wished position, so the
    // first hit is whatever would stand between the two.
    const Vec3 pivot = t.position() + lookOffset;
    const Vec3 d = p - pivot;
    const float len = d.length();
    // Too short to give a direction, and the division below needs a length above zero.
    if (len < 1e-3f) return p;
    const Vec3 dir = d * (1.0f / len);
    RaycastHit hit;
    if (!raycast(pivot, dir, len, hit, false, &t)) return p;
    // Stops wallMargin short of the hit: a hit at 3 with a margin of 0.3 puts the camera 2.7 from
    // the pivot. A hit at 0.2 would give -0.1, behind the pivot, so it is held at 0.
    return pivot + dir * std::max(hit.distance - wallMargin, 0.0f);
}

void FollowCamera::Snap() {
    const GameObject* t = target.try_get();
    if (!t) return;
    GameObject& o = game_object();
    o.set_position(clear_of_walls(*t, desired_position(*t)));
    o.look_at(t->position() + lookOffset);
}

// A camera that has just been switched on starts in place instead of gliding in from wherever it
// was left.
void FollowCamera::on_enable() { Snap(); }

void FollowCamera::late_update() {
    const GameObject* t = target.try_get();
    if (!t) return;
    GameObject& o = game_object();
    // Exponential smoothing, which does not depend on the frame rate for a still target. With
    // smoothing 5, one frame of 0.1 closes 39% of the gap, and two frames of 0.05 together close
    // the same 39%. Zero or negative smoothing jumps straight to the goal.
    float k = smoothing > 0 ? 1.0f - std::exp(-smoothing * game_time().delta) : 1.0f;
    // The wall test comes after the blend, because a point between two clear positions can itself
    // lie behind a wall. The next frame blends from the pulled-in position, so the camera eases
    // back out once the wall is passed.
    o.set_position(clear_of_walls(*t, lerp(o.position(), desired_position(*t), k)));
    o.look_at(t->position() + lookOffset);
}

// =============================================================================================
// [Driving]
// =============================================================================================

void VehicleController::describe(ClassBuilder<VehicleController>& c) {
    c.field("motorForce", &VehicleController::motorForce)
        .field("brakeForce", &VehicleController::brakeForce)
        .field("maxSteerAngle", &VehicleController::maxSteerAngle)
        .field("steerSpeed", &VehicleController::steerSpeed)
        .field("maxSpeed", &VehicleController::maxSpeed)
        .field("reverseSpeed", &VehicleController::reverseSpeed)
        .field("wheelRadius", &VehicleController::wheelRadius)
        .field("track", &VehicleController::track)
        .field("wheelBase", &VehicleController::wheelBase)
        .field("wheelHeight", &VehicleController::wheelHeight)
        .field("suspensionRest", &VehicleController::suspensionRest)
        .field("suspensionStiffness", &VehicleController::suspensionStiffness)
        .field("suspensionDamping", &VehicleController::suspensionDamping)
        .field("suspensionCompression", &VehicleController::suspensionCompression)
        .field("frictionSlip", &VehicleController::frictionSlip)
        .field("rollInfluence", &VehicleController::rollInfluence)
        .field("allWheelDrive", &VehicleController::allWheelDrive)
        .field("wheels", &VehicleController::wheels)
        .field("controlled", &VehicleController::controlled)
        .field("horizontalAxis", &VehicleController::horizontalAxis)
        .field("verticalAxis", &VehicleController::verticalAxis)
        .op("SetAccelerate", &VehicleController::SetAccelerate)
        .op("SetBrake", &VehicleController::SetBrake)
        .op("SetLeft", &VehicleController::SetLeft)
        .op("SetRight", &VehicleController::SetRight)
        .op("SetHandbrake", &VehicleController::SetHandbrake)
        .op("ReleaseButtons", &VehicleController::ReleaseButtons);
}

void VehicleController::awake() {
    h_axis_ = Input::axis_id(horizontalAxis);
    v_axis_ = Input::axis_id(verticalAxis);
}

void VehicleController::on_enable() {
    Ref<Rigidbody> rb = game_object().get_component<Rigidbody>();
    if (!rb) {
        log::warning("VehicleController on \"" + game_object().path() + "\" has no Rigidbody; it will not drive");
        return;
    }
    // The tuning fields are read into the spec here and handed over once, so a change to them
    // takes effect only when the component is next enabled.
    VehicleSpec shape;
    shape.suspension_rest = suspensionRest;
    shape.suspension_stiffness = suspensionStiffness;
    shape.suspension_damping = suspensionDamping;
    shape.suspension_compression = suspensionCompression;
    shape.friction_slip = frictionSlip;
    shape.roll_influence = rollInfluence;
    const GameObject& self = game_object();
    // All four wheel objects are needed to take the layout from them. If one is unassigned, the
    // whole layout comes from track and wheelBase rather than a mix of both.
    bool from_objects = wheels.size() == 4 && std::all_of(wheels.begin(), wheels.end(), [](auto& w) { return bool(w); });
    for (int i = 0; i < 4; ++i) {
        WheelSpec w;
        w.radius = wheelRadius;
        // The index fixes the role: 0 and 1 are the front pair and steer, 2 and 3 are the rear
        // pair and are always driven. The wheels field has to be filled in that order.
        w.steered = i < 2;
        w.driven = allWheelDrive || i >= 2;
        if (from_objects) {
            // The wheel objects mark the hubs at rest; the suspension hangs from above them.
            w.connection = self.inverse_transform_point(wheels[size_t(i)]->position()) + Vec3{0, suspensionRest * 0.5f, 0};
        } else {
            // Even indices get negative x and the first two positive z. With a track of 1.6 and a
            // wheelBase of 2.6, wheel 0 sits at x -0.8, z 1.3 and wheel 3 at x 0.8, z -1.3.
            float x = (i % 2 == 0 ? -0.5f : 0.5f) * track;
            float z = (i < 2 ? 0.5f : -0.5f) * wheelBase;
            w.connection = {x, wheelHeight, z};
        }
        shape.wheels.push_back(w);
    }
    wheels_.attach(*rb, shape);
}

// Also runs after an on_enable that returned early for want of a Rigidbody, when nothing was
// attached.
void VehicleController::on_disable() { wheels_.detach(); }

void VehicleController::fixed_update() {
    const float dt = game_time().fixed_delta;
    float engine_force = 0, brake = 0, steer_target = 0;
    const float v = speed();
    // A vehicle nobody controls is held by the full brake, and its steering returns to straight
    // because steer_target stays 0.
    if (!controlled) {
        brake = brakeForce;
    } else {
        Vec2 axes = controls::read_axes(h_axis_, v_axis_, true);
        // The on-screen buttons add to the axes and keys. Accelerate and brake held together
        // cancel, and so do left and right.
        float throttle = clamp1(axes.y + float(accelerate_) - float(brake_));
        float turn = clamp1(axes.x + float(right_) - float(left_));
        steer_target = turn * maxSteerAngle;
        if (throttle > 0.01f) {
            // Throttle against the rolling direction brakes first. At v = -3 with full throttle
            // the brake acts until v reaches -0.5, and only then does the motor push. At maxSpeed
            // or above neither acts, so the car coasts.
            if (v < -0.5f) brake = brakeForce * throttle;
            else if (v < maxSpeed) engine_force = motorForce * throttle;
        } else if (throttle < -0.01f) {
            if (v > 0.5f) brake = brakeForce * -throttle;
            else if (v > -reverseSpeed) engine_force = motorForce * 0.6f * throttle;
        } else {
            // A light drag of 5% of the brake slows the car down when no pedal is pressed.
            brake = brakeForce * 0.05f;
        }
        // Comes after the throttle cases so that it overrides whatever they chose; steering still
        // works.
        if (handbrake_ || input().get_key(Key::Space)) {
            engine_force = 0;
            brake = brakeForce;
        }
    }
    float step = steerSpeed * dt;
    // Moves the wheels towards the target by at most one step, so a button press does not snap
    // them over. With steerSpeed 90 and dt 0.02 a step is 1.8, and a target of 30 is reached in 17
    // steps.
    steer_ = steer_ + std::clamp(steer_target - steer_, -step, step);
    wheels_.set_controls(engine_force, brake, steer_);
}

// Copies the simulated wheel poses onto the visible wheel objects, after this frame's physics
// steps have run. Unassigned wheels and wheels without a pose are skipped.
void VehicleController::late_update() {
    for (size_t i = 0; i < wheels.size() && i < 4; ++i) {
        GameObject* w = wheels[i].try_get();
        Vec3 p;
        Quat r;
        if (!w || !wheels_.wheel_pose(i, p, r)) continue;
        w->set_position(p);
        w->set_rotation(r);
    }
}

// =============================================================================================
// [Getting in and out]
// =============================================================================================

void VehicleEntry::describe(ClassBuilder<VehicleEntry>& c) {
    c.field("player", &VehicleEntry::player)
        .field("vehicle", &VehicleEntry::vehicle)
        .field("walkCamera", &VehicleEntry::walkCamera)
        .field("driveCamera", &VehicleEntry::driveCamera)
        .field("exitOffset", &VehicleEntry::exitOffset)
        .field("startInside", &VehicleEntry::startInside)
        .field("onGetIn", &VehicleEntry::onGetIn)
        .field("onGetOut", &VehicleEntry::onGetOut)
        .field("onStartInside", &VehicleEntry::onStartInside)
        .op("GetIn", &VehicleEntry::GetIn)
        .op("GetOut", &VehicleEntry::GetOut);
}

// The single place that switches between walking and driving, so player, vehicle control and
// cameras change together. Unassigned parts are skipped. The buttons are released in both
// directions, so a pedal held at the switch does not stay pressed.
void VehicleEntry::apply(bool inside) {
    inside_ = inside;
    if (GameObject* p = player.try_get()) p->set_active(!inside);
    if (VehicleController* v = vehicle.try_get()) {
        v->set_controlled(inside);
        v->ReleaseButtons();
    }
    if (GameObject* c = walkCamera.try_get()) c->set_active(!inside);
    if (GameObject* c = driveCamera.try_get()) c->set_active(inside);
}

void VehicleEntry::start() {
    if (startInside) {
        apply(true);
        // Starting inside has its own event; onGetIn does not fire for it.
        onStartInside.invoke();
    } else if (VehicleController* v = vehicle.try_get()) {
        // Only vehicle control is switched off here. The player and both cameras keep the active
        // state the scene gave them.
        v->set_controlled(false);
        inside_ = false;
    }
}

void VehicleEntry::GetIn() {
    // A repeated call changes nothing and fires no event; GetOut has the matching test.
    if (inside_) return;
    player.get();  // both must exist before anything changes
    vehicle.get();
    apply(true);
    onGetIn.invoke();
}

void VehicleEntry::GetOut() {
    if (!inside_) return;
    GameObject& p = player.get();
    GameObject& car = vehicle->game_object();
    Vec3 f = flat(car.forward()).normalized();
    // exitOffset is in the car's own axes, so the exit side turns with the car. The player is
    // placed while still inactive and woken by apply(false) afterwards, so it does not appear at
    // the old spot first.
    p.set_position(car.position() + car.rotation() * exitOffset);
    // Only the heading is taken, which leaves the player upright beside a tilted car. A car
    // standing on its nose has no heading, and the old rotation stays.
    if (f != Vec3{}) p.set_rotation(Quat::look_rotation(f));
    // Clears the speed the body had, so the player does not step out still moving.
    if (Rigidbody* rb = p.get_component<Rigidbody>().try_get()) rb->set_velocity({});
    apply(false);
    onGetOut.invoke();
}

// =============================================================================================

void register_controls_classes() {
    auto& r = Registry::get();
    r.add<PlayerWalker>("PlayerWalker", &PlayerWalker::describe);
    r.add<VehicleController>("VehicleController", &VehicleController::describe);
    r.add<VehicleEntry>("VehicleEntry", &VehicleEntry::describe);
    r.add<FollowCamera>("FollowCamera", &FollowCamera::describe);
}

}  // namespace lifesim
