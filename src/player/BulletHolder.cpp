#include "player/BulletHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/path/SplineComputer.h"
#include "engine/physics/Collider.h"

#include "player/PlayerMain.h"

#include <algorithm>

namespace Quarrow::Data {

engine::Shot BulletHolder::Fire(const engine::vec3& from, const engine::quat& rotation, float size, int damage, float age) {
    // No object: every bullet ends itself, on its first real contact or after about a second.
    engine::ShotParams params;
    params.lifetime = 0.85f + engine::Random::Range(-0.1f, 0.25f);
    params.position = from;
    // Toward a point one unit away: never more than one unit in a frame.
    params.direction = -(glm::normalize(rotation) * engine::vec3(1.0f, 0.0f, 0.0f));
    params.motion = engine::ShotMotion::Toward;
    params.speed = speed;
    params.radius = std::max(radius * std::abs(size), 1e-4f);
    params.sweptBeyond = 2.0f * params.radius + kThinnestTarget;
    params.layer = layer;
    params.look = look;
    params.user = uint64_t(int64_t(damage));
    engine::ShotPool& pool = engine::ShotPool::Active();
    // Held by the pool while its bullets fly: they fly on whatever becomes of the gun.
    const engine::Shot shot = pool.Fire(params, std::static_pointer_cast<engine::ShotHandler>(shared_from_this()));
    // A shot that fell due earlier in the frame is already on its way.
    if (age > 0.0f) pool.Advance(shot, age);
    if (fired) fired(shot);
    return shot;
}

void BulletHolder::Hit(engine::ShotPool& pool, engine::Shot shot, engine::Collider& other) {
    // A bullet acts once: a second contact in the same step finds it already spent.
    if (!pool.Flying(shot)) return;

    engine::GameObject& hit = other.gameObject();
    // What a bullet flies through.
    if (hit.GetComponent<engine::SplineComputer>()) return;           // the road
    if (hit.GetComponent<Quarrow::Character::PlayerMain>()) return;   // the character
    // What it acts on (the enemy zone and a road enemy not yet hurtable let it through).
    if (actOn && !actOn(hit, DamageOf(pool, shot))) return;

    // Anything else (a coin, scenery) only ends the bullet.
    pool.End(shot);
}

}
