// Road traffic: cars that drive a loop of waypoints and stop for what is in front of them.
//
// A traffic group is a plain parent object; scene data or game code switches whole groups on and
// off with set_active. A car keeps its place and its next waypoint while its group is off.
#pragma once

#include "engine/behaviour.h"
#include "engine/math.h"

namespace lifesim {

// Drives its object towards the children of `waypoints`, in order (looping back to the first after
// the last when `loop`), at up to `speed` m/s on the ground plane, turning at up to `turnSpeed`
// degrees per second. The object is moved directly, so give it a kinematic Rigidbody to push the
// player and other bodies out of its way.
//
// Each step a ray looks ahead from `sensorHeight` m above the object's origin and `sensorForward`
// m in front of it, over `detectDistance` m (triggers and the car's own colliders are skipped).
// With something at distance d the allowed speed is sqrt(braking * (d - stopDistance)) (the speed
// from which braking at half the `braking` rate stops in time), at most `speed`: the car slows down,
// stops `stopDistance` m short of it and drives on once the way is clear. Speed changes by at most
// `acceleration` (speeding up) or `braking` (slowing down) m/s². Far off its heading (a sharp turn)
// it slows to as little as 0.3 * speed so that it cannot circle round a waypoint. It starts towards
// the nearest waypoint. Without waypoints (missing reference or no children) it stays put.
class TrafficCar : public Behaviour {
public:
    Ref<GameObject> waypoints;
    float speed = 8.0f;
    float acceleration = 4.0f;
    float braking = 12.0f;
    float turnSpeed = 90.0f;
    float reachDistance = 2.0f;
    float detectDistance = 10.0f;
    float stopDistance = 3.0f;
    float sensorHeight = 0.6f;
    float sensorForward = 2.2f;
    bool loop = true;

    float current_speed() const { return speed_; }
    // True while something ahead holds the car below its speed.
    bool blocked() const { return blocked_; }
    // Index of the waypoint it drives to.
    size_t target_index() const { return target_; }

    void start() override;
    void fixed_update() override;
    static void describe(ClassBuilder<TrafficCar>& c);

private:
    size_t target_ = 0;
    float speed_ = 0;
    bool blocked_ = false;
    bool finished_ = false;
};

// Registers TrafficCar. Call after register_physics_classes(). Safe to call more than once.
void register_traffic_classes();

}  // namespace lifesim
