/*
 * Emits particles in a cone from the object and steps them until their lifetime runs out. play()
 * starts a cycle and emits the burst at once; simulate() then moves the living particles before it
 * emits those due at the current cycle time, so new ones first move in the next step. When a cycle
 * runs out without looping, emitting_ drops first and playing_ holds until the last particle has
 * died. Start values are copied at emission, so moving the object or editing them affects new
 * particles only.
 */
#include "engine/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/registry.h"

namespace lifesim {

void ParticleSystem::describe(ClassBuilder<ParticleSystem>& c) {
    c.field("duration", &ParticleSystem::duration)
        .field("loop", &ParticleSystem::loop)
        .field("playOnAwake", &ParticleSystem::playOnAwake)
        .field("emissionRate", &ParticleSystem::emissionRate)
        .field("burstCount", &ParticleSystem::burstCount)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("startLifetime", &ParticleSystem::startLifetime)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .field("startSize", &ParticleSystem::startSize)
        .field("startColor", &ParticleSystem::startColor)
        .field("coneAngle", &ParticleSystem::coneAngle)
        .field("gravityModifier", &ParticleSystem::gravityModifier)
        .op("Play", &ParticleSystem::play)
        .op("Stop", &ParticleSystem::op_stop)
        .op("Clear", &ParticleSystem::clear);
}

void register_particle_classes() {
    Registry::get().add<ParticleSystem>("ParticleSystem", &ParticleSystem::describe);
}

// Particles from an earlier run stay alive and count towards maxParticles, so a restart may emit
// less than its full burst.
void ParticleSystem::play() {
    if (!is_active_and_enabled()) return;
    playing_ = emitting_ = true;
    time_ = 0;
    emitted_ = 0;
    particles_.reserve(size_t(std::max(0, maxParticles)));
    emit(burstCount);
}

// Without clear_particles the living particles keep moving and ageing in simulate(), although
// playing_ is already false.
void ParticleSystem::stop(bool clear_particles) {
    playing_ = emitting_ = false;
    if (clear_particles) clear();
}

void ParticleSystem::clear() { particles_.clear(); }

void ParticleSystem::on_enable() {
    if (playOnAwake) play();
}

void ParticleSystem::on_disable() { stop(true); }

void ParticleSystem::update() { simulate(game_time().delta); }

void ParticleSystem::simulate(float dt) {
    if (particles_.empty() && !emitting_) return;
    // Age and move; the dead are replaced by the last particle (no shifting, no allocation).
    const float fall = 9.81f * gravityModifier * dt;
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            p = particles_.back();
            particles_.pop_back();
            // The index stays put because the particle moved into this slot has not been aged in
            // this step yet.
            continue;
        }
        p.velocity.y -= fall;
        p.position += p.velocity * dt;
        ++i;
    }
    if (emitting_) {
        time_ += dt;
        // Cycles that end within this step: finish each one's emission, then start the next.
        while (emitting_ && time_ >= duration) {
            emit_until(duration);
            // With duration 1 and time_ 2.5, two cycles end here and 0.5 is left over. A duration
            // of zero or less must take the other branch even when looping, since subtracting zero
            // would never end the loop.
            if (loop && duration > 0) {
                time_ -= duration;
                emitted_ = 0;
                emit(burstCount);
            } else {
                time_ = std::max(0.0f, duration);
                emitting_ = false;
            }
        }
        if (emitting_) emit_until(time_);
    }
    if (!emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::emit_until(float cycle_time) {
    // Counting from the start of the cycle (not adding rate × dt each step) keeps float sums from
    // losing or gaining particles: 10 per second gives exactly 5 after 0.5 s.
    int target = int(std::floor(std::max(0.0f, emissionRate) * cycle_time + 1e-4f));
    if (target > emitted_) emit(target - emitted_);
    // Counts what was due, not what fitted under maxParticles, so dropped particles are not made
    // up later. The maximum stops a lowered emissionRate from emitting the same share twice.
    emitted_ = std::max(emitted_, target);
}

void ParticleSystem::emit(int count) {
    if (count <= 0) return;
    GameObject& o = game_object();
    const Vec3 origin = o.position();
    const Quat rot = o.rotation();
    const float cos_max = std::cos(std::clamp(coneAngle, 0.0f, 180.0f) * kDegToRad);
    Random& rng = engine().random();
    for (int k = 0; k < count && particles_.size() < size_t(std::max(0, maxParticles)); ++k) {
        // Uniform over the cone's cap: cos(theta) uniform in [cos_max, 1].
        float c = rng.range_float(cos_max, 1.0f);
        float phi = rng.range_float(0.0f, 6.2831853f);
        float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
        // The cone opens around the object's local +y: a coneAngle of 0 shoots straight along it,
        // 90 fills a half sphere and 180 the whole sphere.
        Vec3 dir = rot * Vec3{s * std::cos(phi), c, s * std::sin(phi)};
        particles_.push_back({origin, dir * startSpeed, startColor, startSize, 0.0f, startLifetime});
    }
}

}  // namespace lifesim
