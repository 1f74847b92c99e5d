#pragma once
// The runner character's centre: it starts and stops the run along the road, fires the gun
// while a finger is on the screen, switches into the crowd finale's spray stance, and raises
// the signals that drive the character's animations and the steering's shutdown.
// Obstacles recognise the character by this component on its collider's object.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/signal/Signal.h"

namespace engine {
class Collider;
class SplineFollower;
class Transform;
}
namespace Quarrow::Data {
class GunHolder;
struct Gun;
}
namespace Quarrow::User::Data {
class MetaMuzzleMainCell;
}

namespace Quarrow::Character {

class PlayerMain final : public engine::Behaviour {
public:
    engine::Ref<Quarrow::Data::GunHolder> gunHolder;
    /// Where the gun goes for the spray stance.
    engine::Ref<engine::Transform> gunTransform;
    /// The enemy zone (it carries DisableEnemyOffset); off until the first road enemy calls
    /// ActiveZone.
    engine::Ref<engine::Collider> disableEnemyZoneCollider;
    /// The gun fires only while this is set.
    bool canShoot = true;

    // Per-character signals.
    engine::Signal<> OnStopMove;
    engine::Signal<> OnMoveLeft;
    engine::Signal<> OnMoveRight;
    engine::Signal<> OnStay;

    /// The path follower on the same object, found when created.
    engine::Ref<engine::SplineFollower> splineFollower;
    /// Set when the spray stance begins; from then on AnimationPlay drives the strafes.
    bool onEnd = false;

    /// Stops following the road, stops the fire, raises OnStopMove (every call).
    void Stop();
    /// The crowd finale's spray stance.
    void MoveToCenter();
    /// In the spray stance, raises OnMoveLeft, OnMoveRight or OnStay by the sign of `delta`.
    void AnimationPlay(float delta);
    /// The follower's offset from the road's centre line, world units (x sideways, y up).
    engine::vec2 GetOffset() const;
    /// Switches the enemy zone on.
    void ActiveZone();
    void StopEndlessShoot();
    void Init(const Quarrow::Data::Gun& gun);
    void InitMuzzles(const Quarrow::User::Data::MetaMuzzleMainCell& muzzles);

protected:
    void Awake() override;
    void OnEnable() override;

private:
    void StartMove();
    void Shoot();
    void StartSpray();
};

}
