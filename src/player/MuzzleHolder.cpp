#include "player/MuzzleHolder.h"

#include "audio/GameSounds.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "player/BulletHolder.h"

namespace Quarrow::Character::Gun {

void MuzzleHolder::Shoot(const engine::Prefab<Quarrow::Data::BulletHolder>& bulletTemplate,
                         const engine::Transform& bulletPoint, const engine::quat& bulletRotation, float bulletSize,
                         const std::function<void()>& fxCallback) {
    if (!canShoot || cdTimer) return;
    cdTimer = StartRoutine(ShootCooldownTimer());

    // Bullets live at the scene root: they fly on whatever the character does next.
    Quarrow::Data::BulletHolder& bullet = engine::Instantiate(bulletTemplate, nullptr);
    engine::Transform& t = bullet.transform();
    t.SetRotation(bulletRotation);
    t.SetPosition(bulletPoint.position());
    t.SetLocalScale(t.localScale() * bulletSize);
    bullet.Init(eachBulletDamageDealt);
    Quarrow::Audio::Sounds::Play(Quarrow::Audio::Sfx::Shot, 0.7f);

    if (fxCallback) fxCallback();
}

engine::Routine MuzzleHolder::ShootCooldownTimer() {
    const float wait = cd;
    co_await engine::Wait(wait);
    cdTimer = {};
}

void MuzzleHolder::Init(int muzzle, bool canShoot) {
    this->canShoot = canShoot;
    if (muzzle >= 1) {
        cd = 1.0f / float(muzzle);   // the block value is the muzzle's shots per second
        if (muzzle != 1) this->canShoot = true;
    }
    eachBulletDamageDealt = 1;
}

// Switching the muzzle off ends its cool-down routine with it; without this the muzzle would
// stay cooling for good once it came back.
void MuzzleHolder::OnDisable() { cdTimer = {}; }

}
