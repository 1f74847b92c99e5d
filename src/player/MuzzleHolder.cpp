#include "player/MuzzleHolder.h"

#include "audio/GunSound.h"
#include "engine/core/Transform.h"
#include "player/BulletHolder.h"

namespace Quarrow::Character::Gun {

void MuzzleHolder::Shoot(const std::shared_ptr<Quarrow::Data::BulletHolder>& bullet, const engine::Transform& bulletPoint,
                         const engine::quat& bulletRotation, float bulletSize, const std::function<void()>& fxCallback) {
    if (!canShoot || !bullet) return;
    const engine::vec3 from = bulletPoint.position();
    // Bullets fly on whatever the character does next; one that fell due earlier in the frame
    // is already on its way.
    const int shots = cdTimer.Take(cd, [&](float age) { bullet->Fire(from, bulletRotation, bulletSize, eachBulletDamageDealt, age); });
    // One flash per muzzle per frame, however many bullets left; the gun's sound spaces its reports.
    if (shots > 0) Quarrow::Audio::GunSound::Fired(shots, from.x);
    if (shots > 0 && fxCallback) fxCallback();
}

void MuzzleHolder::Init(int muzzle, bool canShoot) {
    this->canShoot = canShoot;
    if (muzzle >= 1) {
        cd = 1.0f / float(muzzle);   // the block value is the muzzle's shots per second
        if (muzzle != 1) this->canShoot = true;
    }
    eachBulletDamageDealt = 1;
}

// A muzzle switched off and on again is ready at once.
void MuzzleHolder::OnDisable() { cdTimer.Reset(); }

}
