#pragma once
// Maths conventions of the engine: x right, y up, z forward (left-handed). Euler angles are
// degrees applied z, then x, then y (rotation = yaw * pitch * roll).
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using glm::quat;
using glm::vec2;
using glm::vec3;
using glm::vec4;
using glm::mat4;

namespace math {

constexpr float kDeg2Rad = 0.017453292519943295f;
constexpr float kRad2Deg = 57.29577951308232f;

/// Quaternion from Euler degrees (pitch x, yaw y, roll z).
quat Euler(const vec3& degrees);
inline quat Euler(float x, float y, float z) { return Euler(vec3(x, y, z)); }
/// Euler degrees of a rotation, each in [0, 360).
vec3 EulerAngles(const quat& rotation);

quat AngleAxis(float degrees, const vec3& axis);
/// Rotation that looks along `forward` with `up` as the up hint.
quat LookRotation(const vec3& forward, const vec3& up = vec3(0, 1, 0));

float Clamp(float v, float lo, float hi);
float Clamp01(float v);
float Lerp(float a, float b, float t);        // t clamped to [0, 1]
float LerpUnclamped(float a, float b, float t);
float InverseLerp(float a, float b, float v);
/// Moves `current` toward `target` by at most `maxDelta`.
float MoveTowards(float current, float target, float maxDelta);
// Inline: the pool of shots moves hundreds by it every frame.
inline vec3 MoveTowards(const vec3& current, const vec3& target, float maxDelta) {
    vec3 d = target - current;
    float len = glm::length(d);
    if (len <= maxDelta || len < 1e-9f) return target;
    return current + d / len * maxDelta;
}
/// Nearest whole number, a half going to the even neighbour.
int RoundToInt(float v);
float Repeat(float t, float length);
/// Shortest signed difference between two angles in degrees, in (-180, 180].
float DeltaAngle(float current, float target);
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = 1e30f);
vec3 SmoothDamp(const vec3& current, const vec3& target, vec3& velocity, float smoothTime, float deltaTime);

}
}
