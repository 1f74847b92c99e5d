#pragma once
// The base of a virtual camera's post-processing hooks. An extension on the virtual camera's
// object (or below it) joins that camera by itself and leaves it when destroyed; while it is
// enabled, the camera calls it after each pipeline stage.
#include "engine/camera/CameraState.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {

class VirtualCamera;

class CameraExtension : public Component {
public:
    ~CameraExtension() override;

    /// Called after each stage (Body, Aim, Noise, Finalize) with the state by reference.
    virtual void PostPipelineStageCallback(VirtualCamera& vcam, CameraStage stage, CameraState& state,
                                           float deltaTime) = 0;

    /// The virtual camera this extension is attached to, if any.
    VirtualCamera* VirtualCameraOf() const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    friend class VirtualCamera;
    Ref<VirtualCamera> owner_;
    bool detached_ = false;   // removed on purpose; the camera does not pick it up again
};

}
