// Traffic cars: waypoint following with a look-ahead ray.
#include "engine/traffic.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/physics.h"
#include "engine/registry.h"

namespace lifesim {

namespace {
Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }
}  // namespace

void TrafficCar::describe(ClassBuilder<TrafficCar>& c) {
    c.field("waypoints", &TrafficCar::waypoints)
        .field("speed", &TrafficCar::speed)
        .field("acceleration", &TrafficCar::acceleration)
        .field("braking", &TrafficCar::braking)
        .field("turnSpeed", &TrafficCar::turnSpeed)
        .field("reachDistance", &TrafficCar::reachDistance)
        .field("detectDistance", &TrafficCar::detectDistance)
        .field("stopDistance", &TrafficCar::stopDistance)
        .field("sensorHeight", &TrafficCar::sensorHeight)
        .field("sensorForward", &TrafficCar::sensorForward)
        .field("loop", &TrafficCar::loop);
}

// Heads for the waypoint nearest on the ground plane, not the first in the path; on a tie the
// earlier one stays.
void TrafficCar::start() {
    const GameObject* path = waypoints.try_get();
    if (!path || path->child_count() == 0) return;
    Vec3 here = game_object().position();
    float best = 0;
    for (size_t i = 0; i < path->child_count(); ++i) {
        float d = flat(path->child(i)->position() - here).length_squared();
        if (i == 0 || d < best) {
            best = d;
            target_ = i;
        }
    }
}

void TrafficCar::fixed_update() {
    const GameObject* path = waypoints.try_get();
    if (!path || path->child_count() == 0 || finished_) {
        speed_ = 0;
        return;
    }
    const float dt = game_time().fixed_delta;
    GameObject& self = game_object();
    // The path may have fewer children than when target_ was set, and child() needs an index in
    // range.
    if (target_ >= path->child_count()) target_ = 0;
    // The car's position stays put until the move at the end: read it once.
    const Vec3 here = self.position();
    Vec3 to = flat(path->child(target_)->position() - here);
    // At most one waypoint is passed per step. At the end of a path that doesn't loop, target_
    // stays on the last one, and from the next step on the early return holds the speed at 0.
    if (to.length() < reachDistance) {
        if (target_ + 1 < path->child_count()) ++target_;
        else if (loop) target_ = 0;
        else finished_ = true;
        to = flat(path->child(target_)->position() - here);
    }
    if (to.length_squared() > 1e-6f)
        self.set_rotation(rotate_towards(self.rotation(), Quat::look_rotation(to), turnSpeed * dt));

    Vec3 fwd = flat(self.forward()).normalized();
    // Slow down for sharp turns so that the turning circle fits inside the reach distance.
    float heading = to.length_squared() > 1e-6f ? dot(fwd, to.normalized()) : 1.0f;
    // heading is the cosine of the angle to the waypoint: with speed 10, 60 degrees off gives 5,
    // and 90 or more gives the floor of 3, which keeps the car rolling so that it can come round.
    float allowed = finished_ ? 0.0f : speed * std::clamp(heading, 0.3f, 1.0f);
    blocked_ = false;
    RaycastHit hit;
    Vec3 origin = here + Vec3{0, sensorHeight, 0} + fwd * sensorForward;
    if (fwd != Vec3{} && raycast(origin, fwd, detectDistance, hit, false, &self)) {
        // The speed from which braking at half the braking rate stops `stopDistance` short.
        float gap = hit.distance - stopDistance;
        // From v * v = 2 * a * d with a = braking / 2: braking 8 and a gap of 2 allow 4. The
        // cut-off also keeps a negative gap out of the square root.
        float limit = gap > 0.02f ? std::sqrt(braking * gap) : 0.0f;
        // blocked_ means that the obstacle is what limits the speed, not just that the ray hit
        // something.
        if (limit < allowed) {
            allowed = limit;
            blocked_ = true;
        }
    }
    float rate = allowed > speed_ ? acceleration : braking;
    speed_ += std::clamp(allowed - speed_, -rate * dt, rate * dt);
    // Moves along the car's own heading rather than straight at the waypoint, so turns come out as
    // arcs.
    self.set_position(here + fwd * (speed_ * dt));
}

void register_traffic_classes() { Registry::get().add<TrafficCar>("TrafficCar", &TrafficCar::describe); }

}  // namespace lifesim
