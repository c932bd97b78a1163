#include "engine/engine_classes.h"

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/controls.h"
#include "engine/lights.h"
#include "engine/navigation.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/render_components.h"
#include "engine/scene_wiring.h"
#include "engine/splash.h"
#include "engine/traffic.h"
#include "engine/ui.h"
#include "engine/ui_drag.h"
#include "engine/walk_animation.h"

namespace lifesim {

// The order here is the update order of the engine's classes: input-facing UI first, then
// animation and effects, then physics-driven controls.
void register_engine_classes() {
    register_ui_classes();
    register_scene_wiring_classes();
    register_splash_classes();
    register_camera_classes();
    register_animator_classes();
    register_audio_classes();
    register_particle_classes();
    register_render_classes();
    register_light_classes();
    register_physics_classes();
    register_controls_classes();
    register_traffic_classes();
    register_navigation_classes();
    register_drag_classes();
    // After the agents: it reads their velocity once they have stepped.
    register_walk_animation_classes();
}

}  // namespace lifesim
