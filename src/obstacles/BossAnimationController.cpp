/*
 * Passes the boss's events to its animator as triggers and takes the clips' calls back:
 * BulletDeath closes canBeMad until CanMeMadAgain reopens it, and Win reports to the active run.
 */
#include "obstacles/BossAnimationController.h"

#include "engine/anim/Animator.h"
#include "runflow/RunFlow.h"

void BossAnimationController::Awake() {
    // The boss's clips end in these two calls.
    RegisterMessage("CanMeMadAgain", [this] { CanMeMadAgain(); });
    RegisterMessage("Win", [this] { Win(); });
}

void BossAnimationController::Death() {
    if (_animator) _animator->SetTrigger(DIE);
}

void BossAnimationController::BulletDeath() {
    // Several bullets shot down together set only one trigger.
    if (!canBeMad) return;
    canBeMad = false;
    if (_animator) _animator->SetTrigger(BULLET_DEATH);
}

void BossAnimationController::CanMeMadAgain() { canBeMad = true; }

void BossAnimationController::Win() {
    if (Quarrow::Managers::RunFlow::active) Quarrow::Managers::RunFlow::active->Win();
}
