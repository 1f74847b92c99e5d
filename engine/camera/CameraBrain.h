#pragma once
// CameraBrain: sits on the object of the main Camera and, every frame after LateUpdate, puts
// that camera where the highest-priority virtual camera says. The CameraService runs every
// virtual camera's pipeline first.
#include "engine/core/ServiceOrder.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/core/Engine.h"

#include <vector>

namespace engine {

class CameraBrain : public Component {
public:
    /// The virtual camera the brain took its state from last frame (none before the first).
    VirtualCamera* ActiveVirtualCamera() const { return active_.get(); }

    /// Picks the live virtual camera and copies its state to this object's transform and Camera.
    void ManualUpdate();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Ref<VirtualCamera> active_;
};

/// Runs the camera rig once a frame after LateUpdate: every enabled virtual camera's pipeline,
/// then every brain.
class CameraService : public EngineService {
public:
    int order() const override { return OrderOf(ServiceOrder::CameraRig); }
    void OnLateUpdate(float dt) override;

    void Register(VirtualCamera& vcam);
    void Unregister(VirtualCamera& vcam);
    void Register(CameraBrain& brain);
    void Unregister(CameraBrain& brain);
    /// The enabled virtual camera of highest priority (ties: the latest enabled), or null.
    VirtualCamera* LiveCamera() const;
    uint64_t NextActivationSerial() { return ++serial_; }

private:
    std::vector<Ref<VirtualCamera>> cameras_;
    std::vector<Ref<CameraBrain>> brains_;
    std::vector<Ref<VirtualCamera>> updatingCameras_;   // kept copies, reused every frame
    std::vector<Ref<CameraBrain>> updatingBrains_;
    uint64_t serial_ = 0;
};

}
