/*
 * Checks the engine's vector and quaternion math: Euler conversion, rotating vectors, look
 * rotations, and stepping towards a target. Vectors are compared per component through
 * expect_near, and rotations mostly through angle_between, which must treat q and -q as equal, so
 * flipped signs still pass. Euler angles read back go through angle_diff, because they come out in
 * [0, 360) while the inputs may be negative. EXPECT_EQ is kept for results that must be the
 * identity or one of the inputs exactly.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/math.h"

namespace lifesim {
namespace {

void expect_near(Vec3 a, Vec3 b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Difference of two angles in degrees, ignoring whole turns.
float angle_diff(float a, float b) {
    // For -30 and 330 the gap is 360, which fmod turns into 0. For 359.999 and 0 it stays 359.999,
    // and the min below takes the short way round, 0.001.
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

TEST(Math, EulerRoundTripGivesSameAnglesAwayFromGimbalLock) {
    // Pitch stays inside -90..90 because {100, 0, 0} is the same rotation as {80, 180, 180}, so a
    // pitch past the pole need not come back as given.
    const Vec3 cases[] = {
        {0, 0, 0},      {30, 0, 0},     {0, 45, 0},     {0, 0, 60},     {10, 20, 30},
        {-30, 200, 0},  {45, -90, 170}, {80, 359, 1},   {-89, 10, -10}, {0.5f, 0.25f, 0.125f},
        {60, 180, 180}, {-45, 315, 90}, {89.5f, 45, 45}};
    for (Vec3 in : cases) {
        SCOPED_TRACE(::testing::Message() << in.x << " " << in.y << " " << in.z);
        Vec3 out = Quat::euler(in).euler_angles();
        for (float c : {out.x, out.y, out.z}) {
            EXPECT_GE(c, 0.0f);
            EXPECT_LT(c, 360.0f);
        }
        EXPECT_LT(angle_diff(out.x, in.x), 2e-3f);
        EXPECT_LT(angle_diff(out.y, in.y), 2e-3f);
        EXPECT_LT(angle_diff(out.z, in.z), 2e-3f);
    }
}

TEST(Math, EulerRoundTripAtGimbalLockKeepsTheRotation) {
    // At pitch +-90 yaw and roll share one axis, so only the rotation itself must survive.
    const Vec3 cases[] = {{90, 0, 0},    {90, 30, 0},  {90, 30, 40},
                          {-90, 10, 70}, {270, 0, 15}, {89.999f, 20, 50}};
    for (Vec3 in : cases) {
        SCOPED_TRACE(::testing::Message() << in.x << " " << in.y << " " << in.z);
        Quat q = Quat::euler(in);
        Vec3 out = q.euler_angles();
        EXPECT_LT(angle_between(q, Quat::euler(out)), 0.01f);
        // Pitch is still determined at the pole, unlike yaw and roll. The input 270 matches an
        // output of -90 or 270 alike, since whole turns are ignored.
        EXPECT_LT(angle_diff(out.x, in.x), 0.01f);
    }
    // With no roll to share, the angles come back as given.
    expect_near(Quat::euler(90, 30, 0).euler_angles(), {90, 30, 0}, 1e-3f);
}

TEST(Math, RotatesVectorsLeftHandedInZxyOrder) {
    struct Case {
        Vec3 euler, in, out;
    };
    const Case cases[] = {
        {{0, 90, 0}, Vec3::forward(), Vec3::right()},  // yaw right turns forward into +X
        {{90, 0, 0}, Vec3::forward(), -Vec3::up()},    // positive pitch looks down
        {{0, 0, 90}, Vec3::right(), Vec3::up()},       // positive roll turns right into up
        {{0, 90, 90}, Vec3::right(), Vec3::up()},      // roll first, then yaw (about the new up)
        {{90, 90, 0}, Vec3::forward(), -Vec3::up()},   // pitch first, then yaw
        {{0, 180, 0}, {1, 2, 3}, {-1, 2, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.euler.x << " " << c.euler.y << " " << c.euler.z);
        expect_near(Quat::euler(c.euler) * c.in, c.out);
    }
    Vec3 e{20, 30, 40};
    // The rightmost factor acts first on a vector: roll about Z, then pitch about X, then yaw
    // about Y.
    Quat composed = Quat::axis_angle(Vec3::up(), e.y) * Quat::axis_angle(Vec3::right(), e.x) *
                    Quat::axis_angle(Vec3::forward(), e.z);
    EXPECT_LT(angle_between(Quat::euler(e), composed), 1e-3f);
    expect_near(Quat::euler(e).inverse() * (Quat::euler(e) * Vec3{1, 2, 3}), {1, 2, 3});
    // A zero axis gives no direction to turn about, so the 45 degrees are dropped.
    EXPECT_EQ(Quat::axis_angle({}, 45), Quat::identity());
}

TEST(Math, LookRotationPointsForwardAndKeepsUpUpright) {
    const Vec3 dirs[] = {{0, 0, 1}, {1, 0, 0},           {0, 0, -1},   {-1, 0, 0},
                         {1, 1, 1}, {0.3f, -0.8f, 0.2f}, {0, 0.5f, -2}};
    for (Vec3 f : dirs) {
        SCOPED_TRACE(::testing::Message() << f.x << " " << f.y << " " << f.z);
        Quat q = Quat::look_rotation(f);
        // The directions are not all unit length, but a rotated forward is, so it is compared with
        // the normalized one.
        Vec3 n = f.normalized();
        expect_near(q * Vec3::forward(), n);
        Vec3 up = q * Vec3::up();
        EXPECT_NEAR(dot(up, n), 0, 1e-5f);
        EXPECT_GT(up.y, 0);                            // upright, not upside down
        EXPECT_NEAR((q * Vec3::right()).y, 0, 1e-5f);  // no roll: right stays level
    }
    expect_near(Quat::look_rotation({0, 0, -1}) * Vec3::up(), Vec3::up());
    // Forward along up still aims forward; a zero forward gives no rotation.
    expect_near(Quat::look_rotation({0, 3, 0}) * Vec3::forward(), Vec3::up());
    expect_near(Quat::look_rotation({0, -1, 0}) * Vec3::forward(), -Vec3::up());
    EXPECT_EQ(Quat::look_rotation({}), Quat::identity());
}

TEST(Math, AngleBetweenSlerpAndRotateTowards) {
    Quat a = Quat::euler(0, 10, 0), b = Quat::euler(0, 100, 0);
    EXPECT_NEAR(angle_between(a, b), 90, 1e-3f);
    // The half angle is 0.005 degrees, whose cosine is about 4e-9 below 1. A float cannot hold
    // that, so an angle taken from a float cosine alone would read 0 and fail.
    EXPECT_NEAR(angle_between(Quat::identity(), Quat::euler(0, 0.01f, 0)), 0.01f, 1e-5f);
    // q and -q are the same rotation.
    EXPECT_NEAR(angle_between(b, Quat{-b.x, -b.y, -b.z, -b.w}), 0, 1e-3f);

    EXPECT_LT(angle_between(slerp(a, b, 0.5f), Quat::euler(0, 55, 0)), 1e-3f);
    EXPECT_LT(angle_between(slerp(a, b, 2.0f), b), 1e-3f);  // t is clamped
    // Negating b must not change the path: the long way round would give yaw -125 instead of 55.
    EXPECT_LT(angle_between(slerp(a, Quat{-b.x, -b.y, -b.z, -b.w}, 0.5f), Quat::euler(0, 55, 0)), 1e-3f);
    Quat near = Quat::euler(0, 10.01f, 0);
    EXPECT_LT(angle_between(slerp(a, near, 0.5f), Quat::euler(0, 10.005f, 0)), 1e-3f);

    EXPECT_LT(angle_between(rotate_towards(a, b, 30), Quat::euler(0, 40, 0)), 1e-3f);
    // The 120 degree step exceeds the 90 between them, so the result is b itself, without
    // overshoot or rounding.
    EXPECT_EQ(rotate_towards(a, b, 120), b);
    EXPECT_EQ(rotate_towards(a, b, -5), a);
}

TEST(Math, MoveTowardsStopsAtTarget) {
    struct Case {
        Vec3 from, to;
        float max;
        Vec3 out;
    };
    // Covers a step short of the target, one of exactly the distance (3-4-5), one beyond it, a
    // start already at the target, where there is no direction to normalize, and a negative step,
    // which must not back away.
    const Case cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 3, {3, 0, 0}},  {{0, 0, 0}, {3, 4, 0}, 5, {3, 4, 0}},
        {{0, 0, 0}, {3, 4, 0}, 100, {3, 4, 0}}, {{1, 1, 1}, {1, 1, 1}, 1, {1, 1, 1}},
        {{0, 0, 0}, {0, 0, 2}, -1, {0, 0, 0}},
    };
    for (const Case& c : cases) expect_near(move_towards(c.from, c.to, c.max), c.out);
}

}  // namespace
}  // namespace lifesim
