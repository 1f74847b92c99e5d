#include "player/BulletHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"
#include "engine/physics/Collider.h"
#include "obstacles/BarrelHolder.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/BossBulletHolder.h"
#include "obstacles/BossHolder.h"
#include "obstacles/DisableEnemyOffset.h"
#include "obstacles/EnemyCrowdHolder.h"
#include "obstacles/EnemyHolder.h"
#include "player/PlayerMain.h"

namespace Quarrow::Data {

void BulletHolder::Awake() {
    myTransform = &transform();
    moveDirection = transform().forward();
    // No pool: every bullet ends itself, on its first real contact or after about a second.
    engine::Object::Destroy(&gameObject(), 0.85f + engine::Random::Range(-0.1f, 0.25f));
}

void BulletHolder::Init(int damage) {
    myDamage = damage;
    moveDirection = transform().right();
}

void BulletHolder::Update() { Advance(engine::Time::deltaTime()); }

void BulletHolder::Advance(float seconds) {
    engine::Transform& t = transform();
    // Toward a point one unit away: never more than one unit in a frame.
    t.SetPosition(engine::math::MoveTowards(t.position(), t.position() - moveDirection, speed * seconds));
}

void BulletHolder::OnTriggerEnter(engine::Collider& other) {
    // A bullet acts once: a second contact in the same physics step finds it already spent.
    if (gameObject().destroyRequested()) return;

    engine::GameObject& hit = other.gameObject();
    // What a bullet flies through.
    if (hit.GetComponent<engine::SplineComputer>()) return;   // the road
    if (hit.GetComponent<DisableEnemyOffset>()) return;        // the character's enemy zone
    if (hit.GetComponent<Quarrow::Character::PlayerMain>()) return;
    if (hit.GetComponent<BulletHolder>()) return;

    // What it acts on; one object may carry several of these and takes each effect in turn.
    if (auto* crowdEnemy = hit.GetComponent<Quarrow::EndGame::Crowd::EnemyCrowdHolder>()) crowdEnemy->ReciveDamage(myDamage);
    if (auto* enemy = hit.GetComponent<Quarrow::Enemy::EnemyHolder>()) {
        // A road enemy that cannot be hurt yet lets the bullet through untouched.
        if (!enemy->canBeKilled) return;
        enemy->ReciveDamage(myDamage);
    }
    if (auto* bossBullet = hit.GetComponent<Quarrow::Boss::BossBulletHolder>()) bossBullet->Destroy();
    if (auto* barrel = hit.GetComponent<Quarrow::Obstacle::BarrelHolder>()) barrel->Explosion();
    if (auto* block = hit.GetComponent<Quarrow::Obstacle::BlockHolder>()) block->ReciveDamage(myDamage);
    if (auto* boss = hit.GetComponent<Quarrow::Boss::BossHolder>()) boss->ReciveDamage(myDamage);

    // Anything else (a coin, scenery) only ends the bullet.
    engine::Object::Destroy(&gameObject());
}

}
