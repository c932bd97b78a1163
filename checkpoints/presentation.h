// Small camera and presentation behaviours that level scenes place on cameras and props: the event
// camera that circles the player when a level is won, a prop that faces the camera, a prop that
// removes itself after a while, and four marker behaviours with no
// effect on play.
#pragma once

#include <cstdint>

#include "engine/animator.h"
#include "engine/behaviour.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/math.h"

namespace lifesim {

// Circles `Target` (plus `Offset`) about the world's up axis by `RotateSpeed` × time scale degrees
// per frame, looking at it.
class EventCamera : public Behaviour {
public:
    Ref<GameObject> StartPoint;
    Ref<GameObject> Target;
    Vec3 Offset;
    float RotateSpeed = 0;

    void start() override;
    void update() override;
    static void describe(ClassBuilder<EventCamera>& c);
};

// Turns its object to face a camera (the main camera when none is set), every frame or once.
class LookAtCamera : public Behaviour {
public:
    Ref<Camera> lookAtCamera;
    bool lookOnlyOnAwake = false;

    void LookCam();
    void start() override;
    void update() override;
    static void describe(ClassBuilder<LookAtCamera>& c);
};

// Removes its object `destroytime` seconds of game time after it starts.
class Lookat : public Behaviour {
public:
    Ref<GameObject> head;  // nothing reads it
    int32_t destroytime = 0;

    void dest();
    void start() override;
    static void describe(ClassBuilder<Lookat>& c);

private:
    // The name of dest as an operation, for its delayed call.
    static constexpr const char* kDestCall = "dest";
};

// Casts a ray forward every frame and uses no part of the result.
class PlayerController : public Behaviour {
public:
    float MaxRay = 0;  // not read
    Vec3 offset;

    void start() override;
    void update() override;
    static void describe(ClassBuilder<PlayerController>& c);

private:
    Ref<Animator> animator;  // never set
    Vec3 startP;
};

// Markers that level scenes carry and the level manager may reference; they have no behaviour.
class CutSceneManager : public Behaviour {
public:
    static void describe(ClassBuilder<CutSceneManager>& c);
};
class DialogueManager : public Behaviour {
public:
    static void describe(ClassBuilder<DialogueManager>& c);
};
class SettingManager : public Behaviour {
public:
    static void describe(ClassBuilder<SettingManager>& c);
};

}  // namespace lifesim
