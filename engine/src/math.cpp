#include "engine/math.h"

#include <algorithm>

namespace lifesim {

namespace {

// Wraps an angle in degrees into [0, 360). Rounding can turn a tiny negative angle into
// exactly 360 after the shift, and -0 should read as 0, so both map to 0.
float wrap_degrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    return (d >= 360.0f || d == 0.0f) ? 0.0f : d;
}

float quat_dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Shortest rotation turning +Z into the unit vector `to`.
Quat from_forward(Vec3 to) {
    Vec3 axis = cross(Vec3::forward(), to);
    float s = axis.length();
    if (s < 1e-6f) return to.z >= 0 ? Quat::identity() : Quat{0, 1, 0, 0};
    return Quat::axis_angle(axis, std::atan2(s, to.z) * kRadToDeg);
}

}  // namespace

Quat Quat::axis_angle(Vec3 axis, float degrees) {
    Vec3 n = axis.normalized();
    if (n == Vec3{}) return identity();
    float h = degrees * kDegToRad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::euler(Vec3 d) {
    float hx = d.x * kDegToRad * 0.5f, hy = d.y * kDegToRad * 0.5f, hz = d.z * kDegToRad * 0.5f;
    Quat qx{std::sin(hx), 0, 0, std::cos(hx)};
    Quat qy{0, std::sin(hy), 0, std::cos(hy)};
    Quat qz{0, 0, std::sin(hz), std::cos(hz)};
    return qy * qx * qz;
}

Quat Quat::look_rotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.normalized();
    if (f == Vec3{}) return identity();
    Vec3 r = cross(up, f);
    if (r.length_squared() < 1e-12f) return from_forward(f);  // up parallel to forward
    r = r.normalized();
    Vec3 u = cross(f, r);

    // Rotation matrix with columns r, u, f turned into a quaternion, branching on the
    // largest diagonal term so the square root never sees a small or negative number.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Vec3 Quat::euler_angles() const {
    // The decomposition is ill-conditioned near pitch +-90, so it runs in double on the
    // normalised quaternion; the result is still the exact angles of this float rotation.
    double n = std::sqrt(double(x) * x + double(y) * y + double(z) * z + double(w) * w);
    if (n == 0) return {};
    double qx = x / n, qy = y / n, qz = z / n, qw = w / n;
    // Rows of R = Ry * Rx * Rz that the angles are read from.
    double r02 = 2 * (qx * qz + qw * qy), r12 = 2 * (qy * qz - qw * qx), r22 = 1 - 2 * (qx * qx + qy * qy);
    double r10 = 2 * (qx * qy + qw * qz), r11 = 1 - 2 * (qx * qx + qz * qz);
    double r00 = 1 - 2 * (qy * qy + qz * qz), r20 = 2 * (qx * qz - qw * qy);

    double cos_x = std::hypot(r10, r11);
    double ax = std::atan2(-r12, cos_x), ay, az;
    if (cos_x > 1e-5) {
        ay = std::atan2(r02, r22);
        az = std::atan2(r10, r11);
    } else {
        // Gimbal lock: only yaw +- roll is defined, so put all of it in yaw.
        ay = std::atan2(-r20, r00);
        az = 0;
    }
    constexpr double to_deg = 57.29577951308232;
    return {wrap_degrees(float(ax * to_deg)), wrap_degrees(float(ay * to_deg)),
            wrap_degrees(float(az * to_deg))};
}

Quat Quat::normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n < 1e-12f) return identity();
    return {x / n, y / n, z / n, w / n};
}

Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vec3 operator*(Quat q, Vec3 v) {
    // v' = v + w*t + u x t with t = 2 (u x v): q v q* without building the matrix.
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

float angle_between(Quat a, Quat b) {
    // Angle of the relative rotation; atan2 keeps small angles accurate where acos of a
    // dot product near 1 would not, and ignores the scale of non-unit inputs.
    Quat r = a.inverse() * b;
    float s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    return 2.0f * std::atan2(s, std::fabs(r.w)) * kRadToDeg;
}

Quat slerp(Quat a, Quat b, float t) {
    t = clamp01(t);
    float d = quat_dot(a, b);
    if (d < 0) {  // take the short way round
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa, wb;
    if (d > 0.9995f) {  // nearly equal: linear blend avoids dividing by sin(~0)
        wa = 1 - t;
        wb = t;
    } else {
        float theta = std::acos(std::min(d, 1.0f));
        float s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
        .normalized();
}

Quat rotate_towards(Quat from, Quat to, float max_degrees) {
    float angle = angle_between(from, to);
    if (angle <= max_degrees || angle == 0) return to;
    if (max_degrees <= 0) return from;
    return slerp(from, to, max_degrees / angle);
}

Vec3 move_towards(Vec3 from, Vec3 to, float max_distance) {
    Vec3 d = to - from;
    float len = d.length();
    if (len <= max_distance || len == 0) return to;
    if (max_distance <= 0) return from;
    return from + d * (max_distance / len);
}

}  // namespace lifesim
