/*
 * Derives the horizontal half-angle from the field of view and the aspect, then places the camera
 * behind the aim point without turning it.
 */
#include "upgrade/GridCameraFit.h"

#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

namespace Quarrow::MetaUpgrade {

float GridCameraFit::FittedDistance() const {
    const engine::Camera* camera = gameObject().GetComponent<engine::Camera>();
    if (!camera) return distance;
    const float halfFov = glm::radians(camera->fieldOfView) * 0.5f;
    const float tanHorizontal = std::tan(halfFov) * camera->aspect();
    if (tanHorizontal <= 0.0f) return distance;
    // With the defaults, a tangent of 0.25 needs 3.6 / 0.25 = 14.4 units, while 0.4 needs 9 and
    // stays at 11.5.
    return std::max(distance, halfWidth / tanHorizontal);
}

void GridCameraFit::Fit() {
    engine::Transform& t = transform();
    const engine::vec3 forward = t.rotation() * engine::vec3(0.0f, 0.0f, 1.0f);
    t.SetPosition(aim - forward * FittedDistance());
}

}
