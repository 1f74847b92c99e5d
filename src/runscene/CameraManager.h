#pragma once
// The run camera's finale swing: when the road ends, the camera leaves its band and in one
// second moves to a higher, closer view tilted down on the finale.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class VirtualCamera;
}

namespace Quarrow::Managers {

class CameraManager : public engine::Behaviour {
public:
    /// The scene's virtual camera rig.
    engine::Ref<engine::VirtualCamera> virtualCamera;

    /// Where the finale swing takes the rig: its follow offset (world units) and its angles
    /// (degrees), over kFinaleDuration seconds.
    static constexpr engine::vec3 kFinaleOffset{0.0f, 2.0f, -3.0f};
    static constexpr engine::vec3 kFinaleAngles{20.0f, 0.0f, 0.0f};
    static constexpr float kFinaleDuration = 1.0f;

    void StartCameraAnimation();

protected:
    void OnEnable() override;

private:
};

}
