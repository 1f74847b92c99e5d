/*
 * Builds and takes apart rotations in one fixed axis order, and supplies the scalar helpers for
 * clamping, blending, wrapping and damping. Euler and EulerAngles invert each other as rotations,
 * though the three angles may come back different. Nothing is stored between calls: a damper's
 * velocity belongs to the caller, who passes the same variable at every step.
 */
#include "engine/core/Math.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace engine::math {

quat Euler(const vec3& d) {
    quat qy = glm::angleAxis(d.y * kDeg2Rad, vec3(0, 1, 0));
    quat qx = glm::angleAxis(d.x * kDeg2Rad, vec3(1, 0, 0));
    quat qz = glm::angleAxis(d.z * kDeg2Rad, vec3(0, 0, 1));
    return qy * qx * qz;
}

static float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative angle plus 360 can round to 360 itself, which would leave the range [0,
    // 360), so the last sliver counts as 0.
    if (r >= 359.9999f) r = 0.0f;
    return r;
}

vec3 EulerAngles(const quat& q) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // glm is column-major: m[col][row]. M = Ry * Rx * Rz.
    float m12 = m[2][1];
    // Rounding can push the sine slightly past 1, where asin gives NaN.
    float sx = std::clamp(-m12, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Pitch is near 90 or -90 degrees, so yaw and roll turn about the same axis. Yaw takes the
        // whole turn: (90, 30, 10) comes back as (90, 20, 0).
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

quat AngleAxis(float degrees, const vec3& axis) { return glm::angleAxis(degrees * kDeg2Rad, glm::normalize(axis)); }

quat LookRotation(const vec3& forward, const vec3& up) {
    vec3 f = glm::length(forward) > 1e-6f ? glm::normalize(forward) : vec3(0, 0, 1);
    vec3 r = glm::cross(up, f);
    // Forward runs along the up hint, so their cross product has no direction; world z stands in,
    // and x when forward lies on z too.
    if (glm::length(r) < 1e-6f) r = glm::cross(vec3(0, 0, 1), f);
    if (glm::length(r) < 1e-6f) r = vec3(1, 0, 0);
    r = glm::normalize(r);
    vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::quat_cast(m);
}

float Clamp(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Equal ends give 0 instead of a division by zero. Reversed ends work: a = 10, b = 0, v = 4 gives
// 0.6.
float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }

float MoveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}


int RoundToInt(float v) { return int(std::nearbyint(v)); }  // default rounding mode: half to even

// floor wraps negatives upward: Repeat(-30, 360) is 330. The clamp catches rounding at the ends.
float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }

float DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    // Approximates exp(-x), so the decay stays stable for long steps.
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float original = target;
    float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // The step reached or passed the target: land on it exactly, which also makes the velocity
    // zero.
    if ((original - current > 0.0f) == (out > original)) {
        out = original;
        velocity = (out - original) / std::max(dt, 1e-6f);
    }
    return out;
}

vec3 SmoothDamp(const vec3& current, const vec3& target, vec3& velocity, float smoothTime, float dt) {
    return {SmoothDamp(current.x, target.x, velocity.x, smoothTime, dt),
            SmoothDamp(current.y, target.y, velocity.y, smoothTime, dt),
            SmoothDamp(current.z, target.z, velocity.z, smoothTime, dt)};
}

}
