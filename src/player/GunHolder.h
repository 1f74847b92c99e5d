#pragma once
// The character's gun. A shot is a fan of bullets, one direction per muzzle, all leaving from
// one bullet point; the fan's width and random spread come from the gun definition, each
// muzzle's rate and shoot flag from the upgrade grid's main row.
#include "content/Gun.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/routine/Routine.h"

#include <memory>
#include <vector>

namespace engine {
class ParticleEffect;
class Transform;
}
namespace Quarrow::Character::Gun {
class MuzzleHolder;
}
namespace Quarrow::User::Data {
class MetaMuzzleMainCell;
}

namespace Quarrow::Data {

class BulletHolder;

class GunHolder : public engine::Behaviour {
public:
    /// Scale factor applied to every bullet.
    static constexpr float BULLET_SIZE = 0.75f;

    /// Every bullet starts here.
    engine::Ref<engine::Transform> bulletPoint;
    /// The kind of bullet every muzzle fires.
    std::shared_ptr<BulletHolder> bulletTemplate;
    /// Muzzle flash, played each time a muzzle fires.
    engine::Ref<engine::ParticleEffect> _particleSystem;
    /// Muzzle i pairs with cell i of the main row.
    std::vector<engine::Ref<::Quarrow::Character::Gun::MuzzleHolder>> muzzles;
    /// Keeps the endless-shooting routine going; only ever goes from true to false.
    bool endlessShoot = true;
    /// One yaw per muzzle, degrees, ascending (leftmost direction first); rebuilt by SetupGun.
    std::vector<float> angles;

    /// Takes a private copy of `newGun` and builds the fan of angles.
    void SetupGun(const ::Quarrow::Data::Gun& newGun);
    /// Gives every muzzle its rate, damage and shoot flag from the main row. A record that
    /// does not hold one entry per muzzle counts its missing cells as empty (with a warning).
    void SetupMuzzles(const ::Quarrow::User::Data::MetaMuzzleMainCell& muzzleList);
    /// One firing attempt of every muzzle.
    void DoShot();
    /// Starts a routine that tries a shot every frame while `endlessShoot` holds.
    void EndlessShooting();
    void StopEndlessShooting();

    /// The gun's private copy of its definition.
    const ::Quarrow::Data::Gun& Gun() const { return gun; }

private:
    engine::Routine DoEndlessShoot();

    ::Quarrow::Data::Gun gun;
};

}
