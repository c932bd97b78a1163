// The event camera, the look-at camera and the timed removal of props.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/text_form.h"

#include "checkpoints/presentation.h"
#include "core/game_classes.h"
#include "support/engine_fixture.h"

namespace lifesim {
namespace {

// Checks three components over time by stepping frames and reading positions, directions and
// whether objects still exist. The event camera is run at several frame rates and time scales,
// because its turn depends on the number of frames and not on seconds. The timed removal follows
// game time instead, so it waits while the time scale is zero. The last test moves the main camera
// and watches whether a sign keeps facing it.
class PresentationTest : public test::EngineTest {
protected:
    PresentationTest() { register_game_classes(); }

    // Replaces the fixture's engine with one of another frame length. Objects made earlier belong
    // to the old engine, so call this before creating any.
    void use_fps(float fps) {
        engine_.reset();
        EngineConfig cfg;
        cfg.prefs_file = "memory";
        cfg.frame_delta = 1.0f / fps;
        engine_ = std::make_unique<Engine>(cfg);
    }
    // Degrees from `a` to `b` about the up axis, both seen from `centre`.
    static float turned(Vec3 centre, Vec3 a, Vec3 b) {
        const float from = std::atan2(a.x - centre.x, a.z - centre.z);
        const float to = std::atan2(b.x - centre.x, b.z - centre.z);
        float d = (to - from) * 180.0f / 3.14159265f;
        // Brings the difference into the half turn either way: from 170 to -170 degrees gives
        // -340, which becomes 20.
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        return std::fabs(d);
    }
};

// One RotateSpeed step per frame, scaled by the time scale; it keeps looking at the target.
TEST_F(PresentationTest, EventCameraTurnsAFixedStepPerFrame) {
    struct Case {
        float fps, time_scale, degrees_per_second;
    };
    // A step of 1 degree gives 60 degrees in 60 frames but 30 in 30, and a time scale of 0 stops
    // the turn.
    for (Case k : {Case{60, 1, 60}, Case{30, 1, 30}, Case{60, 0, 0}}) {
        SCOPED_TRACE(float_text(k.fps) + " fps, time scale " + float_text(k.time_scale));
        use_fps(k.fps);
        GameObject& target = w().create("Player");
        target.set_position({4, 0, 4});
        GameObject& start = w().create("Start");
        start.set_position({4, 2, -6});
        GameObject& cam = w().create("EventCamera");
        auto& ec = cam.add_component<EventCamera>();
        ec.StartPoint = &start;
        ec.Target = &target;
        ec.Offset = {0, 1, 0};
        ec.RotateSpeed = 1;
        e().time().time_scale = k.time_scale;
        // The target's position plus the offset: the point that the camera circles and looks at.
        const Vec3 focus{4, 1, 4};

        frames(1);  // start takes the start point, then the first step
        const Vec3 first = cam.position();
        EXPECT_NEAR(turned(focus, start.position(), first), k.degrees_per_second / k.fps, 1e-3f);
        frames(int(k.fps));
        EXPECT_NEAR(turned(focus, first, cam.position()), k.degrees_per_second, 1e-2f);
        // The turn is about the up axis, so the height of the start point is kept.
        EXPECT_NEAR(cam.position().y, 2, 1e-4f);
        const Vec3 towards = focus - cam.position();
        const Vec3 fwd = cam.forward();
        const float len = std::sqrt(towards.x * towards.x + towards.y * towards.y + towards.z * towards.z);
        EXPECT_NEAR(fwd.x, towards.x / len, 1e-4f);
        EXPECT_NEAR(fwd.y, towards.y / len, 1e-4f);
        EXPECT_NEAR(fwd.z, towards.z / len, 1e-4f);
    }
}

TEST_F(PresentationTest, LookatRemovesItsObjectAfterItsTimeOfGameTime) {
    GameObject& prop = w().create("Prop");
    prop.add_component<Lookat>().destroytime = 3;
    frames(1);  // start
    // The start frame does not count towards the 3 s: 179 frames later the prop is still there,
    // and the 180th removes it.
    frames(179);
    EXPECT_TRUE(w().find("Prop"));
    frames(1);  // 3 s after its start
    EXPECT_FALSE(w().find("Prop"));

    GameObject& frozen = w().create("Frozen");
    frozen.add_component<Lookat>().destroytime = 3;
    frames(1);
    e().time().time_scale = 0;
    // Ten seconds of frames at time scale 0 use up none of the 3 s, so the full 180 frames are
    // still needed afterwards.
    frames(600);
    EXPECT_TRUE(w().find("Frozen"));
    e().time().time_scale = 1;
    frames(180);
    EXPECT_FALSE(w().find("Frozen"));
}

TEST_F(PresentationTest, LookAtCameraFacesTheMainCameraWhenNoneIsSet) {
    GameObject& cam = w().create("Main Camera");
    cam.set_tag("MainCamera");
    cam.add_component<Camera>();
    cam.set_position({0, 0, 10});
    GameObject& sign = w().create("Sign");
    auto& look = sign.add_component<LookAtCamera>();
    frames(1);
    EXPECT_NEAR(sign.forward().z, 1, 1e-4f);
    cam.set_position({10, 0, 0});
    frames(1);
    EXPECT_NEAR(sign.forward().x, 1, 1e-4f);

    look.lookOnlyOnAwake = true;  // after start: it no longer follows
    cam.set_position({0, 0, -10});
    frames(1);
    // The camera is now at -z, but the sign still points along +x, its last direction before the
    // flag was set.
    EXPECT_NEAR(sign.forward().x, 1, 1e-4f);
}

}  // namespace
}  // namespace lifesim
