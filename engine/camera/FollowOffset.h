#pragma once
// Body stage: keeps the camera at a fixed offset from the virtual camera's Follow target, in
// world axes. Damping eases the camera after the target's moves; a change of the offset itself
// (the finale swing tweens it) shows at once.
#include "engine/camera/VirtualCamera.h"

namespace engine {

class FollowOffset : public CameraPipelineComponent {
public:
    vec3 followOffset{0.0f, 5.0f, -10.0f};   // world units from the target
    vec3 damping{1.0f, 1.0f, 1.0f};          // seconds to cover 99% of a gap, per world axis; 0 = rigid

    CameraStage stage() const override { return CameraStage::Body; }
    void MutateCameraState(VirtualCamera& vcam, CameraState& state, float deltaTime) override;

private:
    vec3 trackedTarget_{0.0f};   // the damped target position the offset is added to
};

/// Aim stage: turns the camera to face the virtual camera's LookAt target.
class HardLookAt : public CameraPipelineComponent {
public:
    CameraStage stage() const override { return CameraStage::Aim; }
    void MutateCameraState(VirtualCamera& vcam, CameraState& state, float deltaTime) override;
};

/// Fraction of a gap that damping of `dampTime` seconds closes in `deltaTime` (0 time: all).
float CameraDamp(float dampTime, float deltaTime);

}
