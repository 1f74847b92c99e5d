#include "player/AnimatonController.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "player/PlayerMain.h"
#include "player/UserInput.h"
#include "runscene/GameManager.h"

namespace Quarrow::Character {

using Quarrow::Managers::GameManager;

void AnimatonController::Start() {
    engine::Log::Info("[AnimatonController] Start();");
    started_ = true;
    // Enemies have no PlayerMain: their controllers are driven by direct calls only.
    player_ = GetComponent<PlayerMain>();
    if (!player_) return;
    engine::Log::Info("[AnimatonController] On Events");
    Subscribe();
}

void AnimatonController::OnEnable() {
    if (started_ && player_) Subscribe();
}

void AnimatonController::OnDisable() { Unsubscribe(); }

void AnimatonController::Subscribe() {
    if (subscribed_ || !player_) return;
    subscribed_ = true;
    UserInput::OnFirstTouch.Subscribe(this, &AnimatonController::StartRun);
    player_->OnStopMove.Subscribe(this, &AnimatonController::Idle);
    player_->OnMoveLeft.Subscribe(this, &AnimatonController::MoveLeft);
    player_->OnMoveRight.Subscribe(this, &AnimatonController::MoveRight);
    player_->OnStay.Subscribe(this, &AnimatonController::Stay);
    GameManager::OnPlayerEndRoadReached.Subscribe(this, &AnimatonController::Idle);
}

void AnimatonController::Unsubscribe() {
    if (!subscribed_) return;
    subscribed_ = false;
    UserInput::OnFirstTouch.Unsubscribe(this, &AnimatonController::StartRun);
    if (player_) {
        player_->OnStopMove.Unsubscribe(this, &AnimatonController::Idle);
        player_->OnMoveLeft.Unsubscribe(this, &AnimatonController::MoveLeft);
        player_->OnMoveRight.Unsubscribe(this, &AnimatonController::MoveRight);
        player_->OnStay.Unsubscribe(this, &AnimatonController::Stay);
    }
    GameManager::OnPlayerEndRoadReached.Unsubscribe(this, &AnimatonController::Idle);
}

// A figure whose model lost its state machine stands still rather than failing.

void AnimatonController::StartRun() {
    if (!_animator) return;
    _animator->SetTrigger(RUN);
}

void AnimatonController::Idle() {
    if (!_animator) return;
    _animator->speed = 1.0f;
    _animator->SetBool(RIGHT, false);
    _animator->SetBool(LEFT, false);
    _animator->SetTrigger(IDLE);
}

void AnimatonController::Dance() {
    if (_animator) _animator->SetTrigger(DANCE);
}

void AnimatonController::MoveLeft() {
    if (!_animator) return;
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
