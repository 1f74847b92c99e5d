/*
 * Turns a state value into animator parameters, using ids hashed once in Awake, and without an
 * Animator ignores state changes and reports a time of 0.
 */
#include "kit/CharacterAnimationScript.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"

void CharacterAnimationScript::Awake() {
    animator = GetComponent<engine::Animator>();
    animationStateIntegerID = engine::Animator::StringToHash("AnimationState");
    anyStateTriggerID = engine::Animator::StringToHash("AnyState");
}

void CharacterAnimationScript::SetAnimationState(AnimationStates state) {
    if (!animator) return;
    // Stored before the trigger is set, so the chosen state is in place when the transition is
    // requested.
    animator->SetInteger(animationStateIntegerID, int(state));
    animator->SetTrigger(anyStateTriggerID);
}

float CharacterAnimationScript::GetCurrentStateNormalizedTime() const {
    return animator ? animator->GetCurrentAnimatorStateInfo(0).normalizedTime : 0.0f;
}
