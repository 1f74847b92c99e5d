#include "player/PlayerController.h"

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/path/SplineFollower.h"
#include "player/AnimatonController.h"
#include "player/PlayerMain.h"
#include "player/UserInput.h"

#include <algorithm>

namespace Quarrow::Character {

namespace {
constexpr float kReferenceScreenWidth = 1080.0f;   // pixels
}

void PlayerController::Awake() {
    playerMain = GetComponent<PlayerMain>();
    splineFollower = GetComponent<engine::SplineFollower>();
    rotateClampCoef = maxRotateAngle / 90.0f;
}

void PlayerController::OnEnable() {
    if (playerMain) subscriptions.Add(playerMain->OnStopMove, this, &PlayerController::DisableControl);
    subscriptions.Add(UserInput::OnTouchBegan, this, &PlayerController::UpdatePlayerTouchCenter);
    subscriptions.Add(UserInput::OnTouchEnded, this, &PlayerController::UpdatePlayerTouchCenter);
}

void PlayerController::Start() {
    // A drag across the same fraction of the screen moves the character as far on every screen.
    const int width = engine::Screen::width();
    xResolutionFactor = width > 0 ? kReferenceScreenWidth / float(width) : 1.0f;
    horizontalSpeed = xResolutionFactor * referenceHorizontalSpeed;
}

void PlayerController::ChangeHorizontalSpeed(float newSpeed) { horizontalSpeed = xResolutionFactor * newSpeed; }

void PlayerController::FixedUpdate() {
    if (enableHorizontalMove) DoRealisticRun(engine::Time::deltaTime());
    // The smoothing lets the velocity fade out over a second or more without reaching zero:
    // below a visible speed the character stands.
    const float velocity = std::abs(horizontalMoveVelocity) < kStillVelocity ? 0.0f : horizontalMoveVelocity;
    if (playerMain) playerMain->AnimationPlay(std::clamp(velocity, -1.0f, 1.0f));
}

void PlayerController::DoRealisticRun(float step) {
    deltaMovement = UserInput::MoveHorizontalDelta() * horizontalSpeed * step;
    targetOffset = playerCenterHorizontal + engine::vec3(1.0f, 0.0f, 0.0f) * deltaMovement;

    const float k = std::clamp(horizontalSmoothMoveCoef, 0.0f, 1.0f);
    currentOffset += (targetOffset - currentOffset) * k;

    horizontalMoveVelocity = currentOffset.x - oldOffset;
    angle = std::clamp(horizontalMoveVelocity * velocityRotateCoef, -rotateClampCoef, rotateClampCoef) * 90.0f;
    if (modelTransform) modelTransform->SetLocalRotation(engine::math::Euler(0.0f, angle, 0.0f));

    // The velocity of the next step is measured from before the border check.
    oldOffset = currentOffset.x;
    CheckBorders(currentOffset);

    if (splineFollower) splineFollower->SetOffset(engine::vec2(currentOffset.x, splineFollower->GetOffset().y));
}

void PlayerController::DisableControl() {
    horizontalMoveVelocity = 0.0f;
    enableHorizontalMove = false;
    if (auto* animation = GetComponent<AnimatonController>()) animation->Idle();
}

void PlayerController::UpdatePlayerTouchCenter() {
    // The finger's present position becomes the drag's start, aimed where the character aims now.
    UserInput::ResetPositions();
    CheckBorders(targetOffset);
    playerCenterHorizontal = targetOffset;
    deltaMovement = 0.0f;
}

void PlayerController::CheckBorders(engine::vec3& offset) {
    // Borders authored the wrong way round still make a range: the clamp below must leave the
    // offset inside, or re-centring would call back into this check for ever.
    const float lo = std::min(borders[0], borders[1]);
    const float hi = std::max(borders[0], borders[1]);
    if (offset.x > hi || offset.x < lo) {
        offset.x = std::clamp(offset.x, lo, hi);
        UpdatePlayerTouchCenter();
    }
}

}
