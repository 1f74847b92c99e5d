#pragma once
// One muzzle of the gun: its own fire rate and shoot flag, both from one cell of the upgrade
// grid's main row.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "player/ShotCadence.h"

#include <functional>
#include <memory>

namespace engine {
class Transform;
}
namespace Quarrow::Data {
class BulletHolder;
}

namespace Quarrow::Character::Gun {

class MuzzleHolder : public engine::Behaviour {
public:
    /// The cool-down: the game time the muzzle is ready again. Every shot that time allows
    /// within a frame leaves, so the muzzle keeps its rate at any frame rate.
    ShotCadence cdTimer;
    /// Seconds of game time between two shots; rewritten by Init for main-row values of 1 or
    /// more, so the editor value only matters for a muzzle whose cell holds 0 or less.
    float cd = 0.0f;
    int eachBulletDamageDealt = 0;
    bool canShoot = false;

    /// Fires the bullets of kind `bullet` due by now from `bulletPoint` with the given rotation
    /// and scale factor (at most one a frame when the cool-down is longer than the frame), each
    /// set ahead on its way by the time since it fell due; then calls `fxCallback` once (when any left).
    void Shoot(const std::shared_ptr<Quarrow::Data::BulletHolder>& bullet, const engine::Transform& bulletPoint,
               const engine::quat& bulletRotation, float bulletSize, const std::function<void()>& fxCallback);
    /// Applies one main-row cell: block value `muzzle` (1 is an empty cell), flag `canShoot`.
    void Init(int muzzle, bool canShoot);

protected:
    void OnDisable() override;
};

}
