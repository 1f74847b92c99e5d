#pragma once
// One muzzle of the gun: its own fire rate and shoot flag, both from one cell of the upgrade
// grid's main row.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Prefab.h"
#include "engine/routine/Routine.h"

#include <functional>

namespace engine {
class Transform;
}
namespace Quarrow::Data {
class BulletHolder;
}

namespace Quarrow::Character::Gun {

class MuzzleHolder : public engine::Behaviour {
public:
    /// The cool-down in progress; none when the muzzle is ready.
    engine::RoutineId cdTimer;
    /// Seconds of game time between two shots; rewritten by Init for main-row values of 1 or
    /// more, so the editor value only matters for a muzzle whose cell holds 0 or less.
    float cd = 0.0f;
    int eachBulletDamageDealt = 0;
    bool canShoot = false;

    /// Fires one bullet from `bulletPoint` with the given rotation and scale factor, if the
    /// muzzle may fire now; then calls `fxCallback` (when given).
    void Shoot(const engine::Prefab<Quarrow::Data::BulletHolder>& bulletTemplate, const engine::Transform& bulletPoint,
               const engine::quat& bulletRotation, float bulletSize, const std::function<void()>& fxCallback);
    /// Applies one main-row cell: block value `muzzle` (1 is an empty cell), flag `canShoot`.
    void Init(int muzzle, bool canShoot);

protected:
    void OnDisable() override;

private:
    engine::Routine ShootCooldownTimer();
};

}
