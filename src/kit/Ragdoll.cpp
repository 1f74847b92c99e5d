/*
 * Collects the bodies and colliders under the model once, then switches them together with the
 * animator. Awake must fill the lists before Start applies enableOnStart; limbs added later are
 * not in them.
 */
#include "kit/Ragdoll.h"

#include "kit/CharacterAnimationScript.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

void Ragdoll::Awake() {
    animationScript = GetComponent<CharacterAnimationScript>();
    // Without a model both lists stay empty, and EnableRagdoll changes the animator alone.
    if (!model) return;
    for (auto* body : model->gameObject().GetComponentsInChildren<engine::Rigidbody>(true)) ragdollRbs.emplace_back(body);
    for (auto* collider : model->gameObject().GetComponentsInChildren<engine::Collider>(true)) ragdollCols.emplace_back(collider);
}

void Ragdoll::Start() { EnableRagdoll(enableOnStart); }

void Ragdoll::EnableRagdoll(bool enable) {
    // The flag is inverted so that animation and physics do not drive the limbs at the same time.
    if (animationScript && animationScript->AnimatorComponent()) animationScript->AnimatorComponent()->SetEnabled(!enable);
    for (auto& body : ragdollRbs)
        if (body) body->isKinematic = !enable;
    EnableColliderTriggers(!enable);
}

void Ragdoll::EnableColliderTriggers(bool active) {
    for (auto& collider : ragdollCols)
        if (collider) collider->isTrigger = active;
}

void Ragdoll::DetectCollisions(bool active) {
    for (auto& body : ragdollRbs)
        if (body) body->detectCollisions = active;
}

// The impulse is not shared out: with 10 bodies, a force of 5 adds 50 in total.
void Ragdoll::PushObject(engine::vec3 force) {
    for (auto& body : ragdollRbs)
        if (body) body->AddForce(force, engine::ForceMode::Impulse);
}
