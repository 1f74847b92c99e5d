#pragma once
// Keeps an object at a fixed horizontal offset from a target; its height is its own.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class Transform;
}

class CameraFollow : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> target;
    /// Own position minus the target's, world units; taken when the component starts.
    engine::vec3 offset{0.0f};

protected:
    void Start() override;
    void LateUpdate() override;
};
