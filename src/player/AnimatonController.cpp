/*
 * Turns movement signals into triggers and flags on a figure's animator. Awake looks up the
 * character whose signals OnEnable subscribes to, so the lookup has to come first. Each signal
 * then runs one handler, which only sets parameters, and direct calls take the same path.
 */
#include "player/AnimatonController.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "player/PlayerMain.h"
#include "player/UserInput.h"
#include "runflow/RunFlow.h"

namespace Quarrow::Character {

using Quarrow::Managers::RunFlow;

void AnimatonController::Awake() {
    // Enemies have no PlayerMain: their controllers are driven by direct calls only.
    player_ = GetComponent<PlayerMain>();
}

void AnimatonController::Start() {
    engine::Log::Info("[AnimatonController] Start();");
    if (player_) engine::Log::Info("[AnimatonController] On Events");
}

void AnimatonController::OnEnable() {
    // Without a character even the class-wide signals are skipped, so the first touch or the
    // road's end does not animate an enemy.
    if (!player_) return;
    subscriptions.Add(UserInput::OnFirstTouch, this, &AnimatonController::StartRun);
    subscriptions.Add(player_->OnStopMove, this, &AnimatonController::Idle);
    subscriptions.Add(player_->OnMoveLeft, this, &AnimatonController::MoveLeft);
    subscriptions.Add(player_->OnMoveRight, this, &AnimatonController::MoveRight);
    subscriptions.Add(player_->OnStay, this, &AnimatonController::Stay);
    subscriptions.Add(RunFlow::OnPlayerEndRoadReached, this, &AnimatonController::Idle);
}

// A figure whose model lost its state machine stands still rather than failing.

void AnimatonController::StartRun() {
    if (!_animator) return;
    _animator->SetTrigger(RUN);
}

void AnimatonController::Idle() {
    if (!_animator) return;
    _animator->speed = 1.0f;
    // A flag keeps its value until it is set again, so both directions are cleared before the
    // trigger fires.
    _animator->SetBool(RIGHT, false);
    _animator->SetBool(LEFT, false);
    _animator->SetTrigger(IDLE);
}

void AnimatonController::Dance() {
    if (_animator) _animator->SetTrigger(DANCE);
}

void AnimatonController::MoveLeft() {
    if (!_animator) return;
    // The other flags drop before this one rises: turning from right to left clears RIGHT, then
    // sets LEFT, so the two never overlap.
    _animator->SetBool(RIGHT, false);
    _animator->SetBool(STAY, false);
    _animator->SetBool(LEFT, true);
}

void AnimatonController::MoveRight() {
    if (!_animator) return;
    _animator->SetBool(LEFT, false);
    _animator->SetBool(STAY, false);
    _animator->SetBool(RIGHT, true);
}

void AnimatonController::Stay() {
    if (!_animator) return;
    _animator->SetBool(RIGHT, false);
    _animator->SetBool(LEFT, false);
    _animator->SetBool(STAY, true);
}

}
