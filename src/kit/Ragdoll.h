#pragma once
// Switches a character between its animation and a ragdoll. Off, the animator runs, the limbs'
// bodies are kinematic (they follow the animation) and their colliders are triggers; on, the
// animator stops, the bodies fall under physics and the colliders are solid.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <vector>

class CharacterAnimationScript;

namespace engine {
class Collider;
class Rigidbody;
class Transform;
}

class Ragdoll : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::Rigidbody>> ragdollRbs;   // in `model` and below, found at creation
    std::vector<engine::Ref<engine::Collider>> ragdollCols;   // likewise
    engine::Ref<CharacterAnimationScript> animationScript;    // on the same object
    bool enableOnStart = false;
    engine::Ref<engine::Transform> model;                     // the character's body

    void EnableRagdoll(bool enable);
    void EnableColliderTriggers(bool active);
    void DetectCollisions(bool active);
    /// The same impulse (an instant change of momentum, mass × units per second) to every body.
    void PushObject(engine::vec3 force);

protected:
    void Awake() override;
    void Start() override;
};
