/*
 * Moves and turns cameras and props frame by frame, and removes a prop after a delay. The start
 * hooks prepare what the frame steps read: one takes over a starting pose, one settles on a
 * camera, one fixes the origin of a ray. The behaviours share no state with one another.
 */
#include "checkpoints/presentation.h"

#include "engine/engine.h"
#include "engine/physics.h"
#include "engine/registry.h"

namespace lifesim {

// --- EventCamera ----------------------------------------------------------------------------------

void EventCamera::start() {
    // Without a StartPoint the object keeps its own pose. Either way, the distance from here to
    // the focus becomes the first orbit radius.
    if (GameObject* from = StartPoint.try_get()) {
        game_object().set_position(from->position());
        game_object().set_rotation(from->rotation());
    }
}

// A fixed step per frame, scaled by the time scale (so none while the game is frozen).
void EventCamera::update() {
    GameObject& self = game_object();
    const Vec3 focus = Target->position() + Offset;
    // Frame time is not a factor: a RotateSpeed of 0.5 at time scale 1 turns 30 degrees a second
    // at 60 frames, but 15 at 30 frames.
    const Quat turn = Quat::axis_angle(Vec3::up(), RotateSpeed * game_time().time_scale);
    // Turning the arm about the up axis keeps its length and height. The target's own movement is
    // not added to the position, so a moving target changes the radius.
    self.set_position(focus + turn * (self.position() - focus));
    self.look_at(focus);
}

void EventCamera::describe(ClassBuilder<EventCamera>& c) {
    c.field("StartPoint", &EventCamera::StartPoint)
        .field("Target", &EventCamera::Target)
        .field("Offset", &EventCamera::Offset)
        .field("RotateSpeed", &EventCamera::RotateSpeed);
}

// --- LookAtCamera ---------------------------------------------------------------------------------

void LookAtCamera::LookCam() { game_object().look_at(lookAtCamera->game_object().position()); }

void LookAtCamera::start() {
    // The main camera is looked up once, here; a camera set beforehand takes precedence.
    if (!lookAtCamera) lookAtCamera = Camera::main();
    if (lookOnlyOnAwake) LookCam();
}

void LookAtCamera::update() {
    if (!lookOnlyOnAwake) LookCam();
}

void LookAtCamera::describe(ClassBuilder<LookAtCamera>& c) {
    c.field("lookAtCamera", &LookAtCamera::lookAtCamera)
        .field("lookOnlyOnAwake", &LookAtCamera::lookOnlyOnAwake)
        .op("LookCam", &LookAtCamera::LookCam);
}

// --- Lookat ---------------------------------------------------------------------------------------

void Lookat::start() { invoke(kDestCall, static_cast<float>(destroytime)); }

void Lookat::dest() { world().destroy(&game_object()); }

void Lookat::describe(ClassBuilder<Lookat>& c) {
    // The delayed call in start refers to this operation by name, so both use the same constant
    // and must change together.
    c.field("head", &Lookat::head).field("destroytime", &Lookat::destroytime).op(kDestCall, &Lookat::dest);
}

// --- PlayerController -----------------------------------------------------------------------------

void PlayerController::start() { startP = game_object().position() + offset; }

// Casts the ray and leaves the result unused.
void PlayerController::update() {
    RaycastHit hit;
    // The origin was fixed at start and stays behind when the object moves, while the direction
    // follows its current forward.
    raycast(startP, game_object().forward(), kUnlimited, hit);
}

void PlayerController::describe(ClassBuilder<PlayerController>& c) {
    c.state("animator", &PlayerController::animator)
        .field("MaxRay", &PlayerController::MaxRay)
        .field("offset", &PlayerController::offset)
        .state("startP", &PlayerController::startP);
}

// --- Markers --------------------------------------------------------------------------------------

void CutSceneManager::describe(ClassBuilder<CutSceneManager>&) {}
void DialogueManager::describe(ClassBuilder<DialogueManager>&) {}
void SettingManager::describe(ClassBuilder<SettingManager>&) {}

}  // namespace lifesim
