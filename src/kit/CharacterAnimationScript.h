#pragma once
// Drives a kit character's animator: a state is chosen by the integer parameter
// "AnimationState" and entered through the trigger "AnyState".
#include "kit/AnimationStates.h"

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Animator;
}

class CharacterAnimationScript : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> animator;   // on the same object
    int animationStateIntegerID = 0;
    int anyStateTriggerID = 0;

    engine::Animator* AnimatorComponent() const { return animator.get(); }

    void SetAnimationState(AnimationStates state);
    /// How far the current state on layer 0 has played, in clip lengths.
    float GetCurrentStateNormalizedTime() const;

protected:
    void Awake() override;
};
