// Small value types for positions, rotations and colours.
//
// All components are 32-bit floats, as the game's rules expect single-precision arithmetic.
// Rotations are unit quaternions; Euler angles are in degrees and applied in the order
// Z, then X, then Y (roll, pitch, yaw), with Y up and Z forward (left-handed).
#pragma once

#include <cmath>

namespace lifesim {

struct Vec2 {
    float x = 0, y = 0;
    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr bool operator==(Vec2 a, Vec2 b) = default;
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr Vec3 operator*(float s, Vec3 a) { return a * s; }
    friend constexpr Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    constexpr Vec3& operator+=(Vec3 b) { return *this = *this + b; }
    constexpr Vec3& operator-=(Vec3 b) { return *this = *this - b; }
    friend constexpr bool operator==(Vec3 a, Vec3 b) = default;

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float length_squared() const { return x * x + y * y + z * z; }
    Vec3 normalized() const {
        float l = length();
        return l > 1e-5f ? *this / l : Vec3{};
    }
};

constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// RGBA colour, each channel 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend constexpr bool operator==(Color, Color) = default;
};

constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    friend constexpr bool operator==(Quat, Quat) = default;

    static constexpr Quat identity() { return {}; }
    static Quat axis_angle(Vec3 axis, float degrees);
    // Rotation by Euler angles in degrees (Z first, then X, then Y).
    static Quat euler(Vec3 degrees);
    static Quat euler(float x, float y, float z) { return euler(Vec3{x, y, z}); }
    // Rotation that turns +Z towards `forward`, keeping `up` as close to +Y as possible.
    static Quat look_rotation(Vec3 forward, Vec3 up = Vec3::up());

    // Euler angles in degrees, each in [0, 360).
    Vec3 euler_angles() const;
    Quat inverse() const { return {-x, -y, -z, w}; }
    Quat normalized() const;

    friend Quat operator*(Quat a, Quat b);
    friend Vec3 operator*(Quat q, Vec3 v);
};

float angle_between(Quat a, Quat b);  // degrees, in [0, 180]
// Spherical blend along the shorter arc; t is clamped to [0, 1]; the result is unit length.
Quat slerp(Quat a, Quat b, float t);
// Turns `from` towards `to` by at most max_degrees, never past `to`; max_degrees <= 0 keeps `from`.
Quat rotate_towards(Quat from, Quat to, float max_degrees);
// Moves `from` towards `to` by at most max_distance, never past `to`; max_distance <= 0 keeps `from`.
Vec3 move_towards(Vec3 from, Vec3 to, float max_distance);

inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace lifesim
