#include "player/MuzzleHolder.h"

#include "audio/GunSound.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "player/BulletHolder.h"

namespace Quarrow::Character::Gun {

void MuzzleHolder::Shoot(const engine::Prefab<Quarrow::Data::BulletHolder>& bulletTemplate,
                         const engine::Transform& bulletPoint, const engine::quat& bulletRotation, float bulletSize,
                         const std::function<void()>& fxCallback) {
    if (!canShoot) return;
    const engine::vec3 from = bulletPoint.position();
    const int shots = cdTimer.Take(cd, [&](float age) {
        // Bullets live at the scene root: they fly on whatever the character does next.
        Quarrow::Data::BulletHolder& bullet = engine::Instantiate(bulletTemplate, nullptr);
        engine::Transform& t = bullet.transform();
        t.SetRotation(bulletRotation);
        t.SetPosition(from);
        t.SetLocalScale(t.localScale() * bulletSize);
        bullet.Init(eachBulletDamageDealt);
        // A shot that fell due earlier in the frame is already on its way.
        if (age > 0.0f) bullet.Advance(age);
    });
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
