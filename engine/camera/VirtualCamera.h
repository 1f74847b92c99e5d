#pragma once
// A virtual camera: a camera rig that works out a camera state every frame without being a
// camera itself. Its pipeline runs the body stage (FollowOffset), then aim, noise and
// finalize; after each stage its extensions may change the state (CameraFollowRoot keeps the
// run camera within a band around the road). The CameraBrain on the main camera takes the
// state of the highest-priority virtual camera.
#include "engine/camera/CameraState.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <vector>

namespace engine {

class Transform;
class CameraExtension;

/// The lens of a virtual camera.
struct LensSettings {
    float fieldOfView = 60.0f;      // vertical, degrees
    float nearClipPlane = 0.3f;     // world units
    float farClipPlane = 1000.0f;
};

class VirtualCamera;

/// A pipeline step of a virtual camera (body, aim or noise). It sits on the virtual camera's
/// object or below it; the virtual camera runs the enabled ones of each stage in hierarchy order.
class CameraPipelineComponent : public Component {
public:
    virtual CameraStage stage() const = 0;
    /// Changes `state` for this frame. `deltaTime` < 0: no previous frame, snap (no damping).
    virtual void MutateCameraState(VirtualCamera& vcam, CameraState& state, float deltaTime) = 0;
};

class VirtualCamera : public Component {
public:
    Ref<Transform> Follow;          // what the body follows
    Ref<Transform> LookAt;          // what the aim looks at
    int priority = 10;              // the brain takes the highest; ties go to the latest enabled
    LensSettings lens;

    ~VirtualCamera() override;

    /// Extensions run after every stage, in the order they were added. Adding one that is
    /// already there does nothing. Extensions on this object or below add themselves (when they
    /// wake up, or at the camera's next update at the latest); one removed with RemoveExtension
    /// stays off until added again. Destroying an extension removes it.
    void AddExtension(CameraExtension& extension);
    void RemoveExtension(CameraExtension& extension);
    const std::vector<Ref<CameraExtension>>& extensions() const { return extensions_; }

    /// Runs the pipeline for this frame: the state starts from this object's transform and the
    /// lens, then Body, extensions, Aim, extensions, Noise, extensions, Finalize extensions.
    /// The result is written back to this object's transform and kept as `state()`.
    /// `deltaTime` < 0 means no previous frame (the first frame, a cut): damping snaps.
    void UpdateCameraState(float deltaTime);
    const CameraState& state() const { return state_; }
    /// Forget the previous frame: the next update snaps instead of damping.
    void OnTargetObjectWarped() { previousValid_ = false; }
    bool previousStateIsValid() const { return previousValid_; }

    /// Order in which this camera was last enabled (the brain breaks priority ties with it).
    uint64_t activationSerial() const { return activationSerial_; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class CameraExtension;
    void AdoptExtensions();
    void Detach(CameraExtension& extension);
    void InvokeExtensions(CameraStage stage, CameraState& state, float deltaTime);

    std::vector<Ref<CameraExtension>> extensions_;
    // Kept from frame to frame, so a frame's update builds no list: the extensions as they
    // were when a stage began, and the pipeline steps below the camera.
    std::vector<Ref<CameraExtension>> invoking_;
    std::vector<Ref<CameraPipelineComponent>> pipeline_;
    int updating_ = 0;   // nested updates (a step that updates its camera) use lists of their own
    CameraState state_;
    bool previousValid_ = false;
    uint64_t activationSerial_ = 0;
};

}
