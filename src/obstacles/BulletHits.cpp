#include "obstacles/BulletHits.h"

#include "engine/core/GameObject.h"
#include "obstacles/BarrelHolder.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/BossBulletHolder.h"
#include "obstacles/BossHolder.h"
#include "obstacles/DisableEnemyOffset.h"
#include "obstacles/EnemyCrowdHolder.h"
#include "obstacles/EnemyHolder.h"

namespace Quarrow::Obstacle {

bool TakeBullet(engine::GameObject& hit, int damage) {
    if (hit.GetComponent<DisableEnemyOffset>()) return false;   // the character's enemy zone

    // One object may carry several of these and takes each effect in turn.
    if (auto* crowdEnemy = hit.GetComponent<Quarrow::EndGame::Crowd::EnemyCrowdHolder>()) crowdEnemy->ReciveDamage(damage);
    if (auto* enemy = hit.GetComponent<Quarrow::Enemy::EnemyHolder>()) {
        // A road enemy that cannot be hurt yet lets the bullet through untouched.
        if (!enemy->canBeKilled) return false;
        enemy->ReciveDamage(damage);
    }
    if (auto* bossBullet = hit.GetComponent<Quarrow::Boss::BossBulletHolder>()) bossBullet->Destroy();
    if (auto* barrel = hit.GetComponent<BarrelHolder>()) barrel->Explosion();
    if (auto* block = hit.GetComponent<BlockHolder>()) block->ReciveDamage(damage);
    if (auto* boss = hit.GetComponent<Quarrow::Boss::BossHolder>()) boss->ReciveDamage(damage);
    return true;
}

}
