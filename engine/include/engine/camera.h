// Cameras. The front end draws the world once per frame through the current camera:
//
//   the live camera (enabled, on an object active in the hierarchy) with the highest depth;
//   among equal depths, the one that became live first (enabling or activating it again puts it
//   after the others).
//
// Camera::main() is the first live camera, in the same order, whose object is tagged "MainCamera".
// Both read a list of live cameras kept up to date as cameras are enabled and disabled, so no
// object is scanned per frame.
#pragma once

#include <cstdint>
#include <span>

#include "engine/behaviour.h"
#include "engine/handle.h"
#include "engine/math.h"

namespace lifesim {

// What the camera clears the picture to before drawing: the sky, its background colour, only the
// depth (draw over the camera below it), or nothing.
enum class CameraClearFlags : int32_t { Skybox = 0, SolidColor = 1, Depth = 2, Nothing = 3 };

class Camera : public Behaviour {
public:
    float fieldOfView = 60;  // vertical, degrees
    float depth = 0;         // higher draws on top; the highest is the current camera
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};

    // The camera the front end draws through; an empty Ref when no camera is live.
    static Ref<Camera> current();
    // The first live camera tagged "MainCamera"; an empty Ref (named "Camera.main") when none.
    static Ref<Camera> main();
    // Every live camera, in the order they became live.
    static std::span<Camera* const> live();

    void on_enable() override;
    void on_disable() override;
    ~Camera() override;

    static void describe(ClassBuilder<Camera>& c);

private:
    bool listed_ = false;
};

// Registers Camera and its enumeration with the class registry.
void register_camera_classes();

}  // namespace lifesim
