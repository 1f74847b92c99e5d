/*
 * Keeps the camera on a sphere around target. The input methods change target, yaw, pitch or
 * distance, and Apply derives position and rotation from them, so a transform set elsewhere is
 * overwritten at the next LateUpdate.
 */
#include "authoring/EditorCamera.h"

#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

void EditorCamera::Orbit(float yawDegrees, float pitchDegrees) {
    yaw = std::fmod(yaw + yawDegrees, 360.0f);
    pitch = std::clamp(pitch + pitchDegrees, -5.0f, 89.0f);
}

void EditorCamera::Pan(float right, float up, float viewHeight) {
    const float fov = 60.0f;
    // World height visible at the target's distance, divided by pixels: at distance 30 and 1000
    // pixels, about 0.035 units per pixel. The target moves against the drag, so the scene follows
    // the mouse.
    const float worldPerPixel = 2.0f * distance * std::tan(glm::radians(fov) * 0.5f) / std::max(viewHeight, 1.0f);
    const engine::quat rotation = transform().rotation();
    const engine::vec3 rightAxis = rotation * engine::vec3(1.0f, 0.0f, 0.0f);
    const engine::vec3 upAxis = rotation * engine::vec3(0.0f, 1.0f, 0.0f);
    target -= (rightAxis * right + upAxis * up) * worldPerPixel;
    Apply();
}

void EditorCamera::Zoom(float notches) {
    // Each notch scales the distance, 30 to 26.4 for one notch closer, so steps shrink near the
    // target.
    distance = std::clamp(distance * std::pow(0.88f, notches), kMinDistance, kMaxDistance);
}

void EditorCamera::Frame(const engine::vec3& centre, float radius) {
    target = centre;
    // A radius of 10 gives distance 22.
    distance = std::clamp(std::max(radius, 1.0f) * 2.2f, kMinDistance, kMaxDistance);
    Apply();
}

void EditorCamera::Apply() {
    const float p = topDown ? 89.9f : pitch;
    const float y = topDown ? 0.0f : yaw;
    // Pitch looks down, yaw turns forward toward +x.
    const engine::quat rotation = engine::math::Euler(p, y, 0.0f);
    const engine::vec3 forward = rotation * engine::vec3(0.0f, 0.0f, 1.0f);
    transform().SetPosition(target - forward * distance);
    transform().SetRotation(rotation);
    if (auto* camera = GetComponent<engine::Camera>()) camera->farClipPlane = std::max(1000.0f, distance * 4.0f);
}

void EditorCamera::LateUpdate() { Apply(); }
