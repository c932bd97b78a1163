// ParticleSystem: emits small coloured billboards that the front end draws, simulated
// deterministically on the engine's seeded random source (engine().random()).
//
// A system plays for `duration` seconds of scaled time (a cycle), emitting `emissionRate`
// particles per second plus `burstCount` at the start of each cycle; with `loop` it starts a new
// cycle when one ends, otherwise it stops emitting and is done once its last particle has died.
// Particles start at the object's world position, fly along the object's up axis within a cone of
// `coneAngle` degrees at `startSpeed`, fall with `gravityModifier` × 9.81 m/s² and live
// `startLifetime` seconds. They are simulated in world space: moving the object later does not
// move particles already emitted.
//
// With playOnAwake it plays each time it becomes live (object activated, or system enabled); when
// it stops being live its particles are cleared. At most `maxParticles` live at once (further
// emissions are dropped). Storage is reserved when playing starts, so the frame step allocates
// nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/behaviour.h"
#include "engine/math.h"

namespace lifesim {

struct Particle {
    Vec3 position;  // world space
    Vec3 velocity;
    Color color;
    float size = 1;
    float age = 0;       // seconds since emission
    float lifetime = 1;  // seconds it lives
};

class ParticleSystem : public Behaviour {
public:
    // --- Scene fields ----------------------------------------------------------------------------
    float duration = 5;  // seconds of one cycle
    bool loop = true;
    bool playOnAwake = true;
    float emissionRate = 10;  // particles per second while emitting
    int32_t burstCount = 0;   // particles at the start of each cycle
    int32_t maxParticles = 1000;
    float startLifetime = 5;
    float startSpeed = 5;
    float startSize = 1;
    Color startColor{1, 1, 1, 1};
    float coneAngle = 25;  // degrees from the object's up axis
    float gravityModifier = 0;

    // --- Control ---------------------------------------------------------------------------------
    // Starts a new cycle from time 0 (emitting again if it had stopped); particles alive stay.
    // On a system that is not live nothing happens.
    void play();
    // Stops emitting; the particles alive live out their lifetimes unless `clear`.
    void stop(bool clear = false);
    // Removes every particle.
    void clear();
    // True from play() until stop(), or, without loop, until the cycle ended and its last particle died.
    bool is_playing() const { return playing_; }
    bool is_emitting() const { return emitting_; }
    // Seconds into the current cycle.
    float time() const { return time_; }

    size_t particle_count() const { return particles_.size(); }
    // The live particles (order changes as particles die); valid until the next step.
    std::span<const Particle> particles() const { return particles_; }

    void on_enable() override;
    void on_disable() override;
    void update() override;
    // Advances by `dt` seconds as update() does with the scaled delta.
    void simulate(float dt);

    static void describe(ClassBuilder<ParticleSystem>& c);

private:
    void emit(int count);
    void emit_until(float cycle_time);
    void op_stop() { stop(); }

    std::vector<Particle> particles_;
    float time_ = 0;
    int32_t emitted_ = 0;  // particles the rate has emitted in this cycle (dropped ones included)
    bool playing_ = false;
    bool emitting_ = false;
};

// Registers ParticleSystem with the class registry.
void register_particle_classes();

}  // namespace lifesim
