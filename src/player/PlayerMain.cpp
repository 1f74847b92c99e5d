/*
 * Turns touch signals into running and shooting through two switches: the follower's follow flag
 * decides whether the character advances, canShoot whether a touch fires. The first touch sets
 * follow and each continued touch asks the gun for a shot. Stop clears both, and the spray stance
 * sets only canShoot again, so the character then fires without advancing.
 */
#include "player/PlayerMain.h"

#include "engine/core/GameObject.h"
#include "engine/path/SplineFollower.h"
#include "engine/physics/Collider.h"
#include "player/GunHolder.h"
#include "player/UserInput.h"

namespace Quarrow::Character {

void PlayerMain::Awake() {
    splineFollower = GetComponent<engine::SplineFollower>();
    // The character stands at the start of the road until the first touch.
    if (splineFollower) splineFollower->follow = false;
}

// The engine drops these when the character is switched off; switching it back on makes them anew.
void PlayerMain::OnEnable() {
    // UserInput raises the first touch before the continued one in the same frame, so the
    // character is already running when its first shot is asked for.
    subscriptions.Add(UserInput::OnFirstTouch, this, &PlayerMain::StartMove);
    subscriptions.Add(UserInput::OnTouchContinued, this, &PlayerMain::Shoot);
}

void PlayerMain::StartMove() {
    if (splineFollower) splineFollower->follow = true;
}

void PlayerMain::Shoot() {
    if (canShoot && gunHolder) gunHolder->DoShot();
}

void PlayerMain::Stop() {
    if (splineFollower) splineFollower->follow = false;
    canShoot = false;
    // Raised after both switches are off, so listeners find the character already stopped.
    OnStopMove.Raise();
}

void PlayerMain::MoveToCenter() { StartSpray(); }

void PlayerMain::StartSpray() {
    onEnd = true;
    if (gunHolder && gunTransform) {
        engine::Transform& gun = gunHolder->transform();
        gun.SetParent(gunTransform.get(), true);
        // Read after the re-parenting, because the lift of 0.15 is added to the height the gun has
        // under its new parent.
        engine::vec3 p = gun.localPosition();
        p.y += 0.15f;
        gun.SetLocalPosition(p);
    }
    // Needed after a Stop, which leaves the gun blocked.
    canShoot = true;
}

void PlayerMain::AnimationPlay(float delta) {
    if (!onEnd) return;
    // There is no dead zone here: 0.001 already raises OnMoveRight, so a caller that wants the
    // standing pose must pass exactly 0.
    if (delta < 0.0f) OnMoveLeft.Raise();
    else if (delta > 0.0f) OnMoveRight.Raise();
    else OnStay.Raise();
}

engine::vec2 PlayerMain::GetOffset() const {
    return splineFollower ? splineFollower->GetOffset() : engine::vec2(0.0f);
}

void PlayerMain::ActiveZone() {
    if (disableEnemyZoneCollider) disableEnemyZoneCollider->SetEnabled(true);
}

void PlayerMain::StopEndlessShoot() {
    if (gunHolder) gunHolder->StopEndlessShooting();
}

void PlayerMain::Init(const Quarrow::Data::Gun& gun) {
    if (gunHolder) gunHolder->SetupGun(gun);
}

void PlayerMain::InitMuzzles(const Quarrow::User::Data::MetaMuzzleMainCell& muzzles) {
    if (gunHolder) gunHolder->SetupMuzzles(muzzles);
}

}
