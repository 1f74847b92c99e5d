#include "player/BulletHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

#include "player/PlayerMain.h"

#include <algorithm>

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
    lastPosition = transform().position();
    // A move no longer than the bullet's own width plus the thinnest target leaves no gap the
    // trigger volume could miss; only longer moves (slow frames) need the sweep.
    float radius = 0.0f;
    if (auto* sphere = GetComponent<engine::SphereCollider>()) {
        const engine::vec3 scale = glm::abs(transform().lossyScale());
        radius = sphere->radius() * std::max({scale.x, scale.y, scale.z});
    }
    sweepBeyond = 2.0f * radius + kThinnestTarget;
}

void BulletHolder::Update() {
    Advance(engine::Time::deltaTime());
    Sweep();
}

void BulletHolder::Sweep() {
    const engine::vec3 to = transform().position();
    engine::vec3 from = lastPosition;
    lastPosition = to;
    if (glm::length(to - from) <= sweepBeyond) return;
    // Along the way from the last frame's place to this one: every collider the path enters,
    // nearest first, gets the same treatment as a touch, until the bullet is spent. A ray
    // that starts inside a collider does not see it, so stepping just past each hit moves on.
    for (int i = 0; i < kMaxSweepHits && !gameObject().destroyRequested(); ++i) {
        const engine::vec3 way = to - from;
        const float length = glm::length(way);
        if (length < 1e-5f) return;
        const engine::vec3 direction = way / length;
        engine::RaycastHit hit;
        // Only what the bullet's own layer meets: never the road's floor.
        if (!engine::Physics::Raycast(from, direction, hit, length, engine::Physics::LayersMetBy(gameObject().layer)) ||
            !hit.collider)
            return;
        if (&hit.collider->gameObject() != &gameObject()) Hit(*hit.collider);
        from = hit.point + direction * 1e-3f;
    }
}

void BulletHolder::Advance(float seconds) {
    engine::Transform& t = transform();
    const engine::vec3 at = t.position();
    // Toward a point one unit away: never more than one unit in a frame.
    t.SetPosition(engine::math::MoveTowards(at, at - moveDirection, speed * seconds));
}

void BulletHolder::OnTriggerEnter(engine::Collider& other) { Hit(other); }

void BulletHolder::Hit(engine::Collider& other) {
    // A bullet acts once: a second contact in the same frame finds it already spent.
    if (gameObject().destroyRequested()) return;

    engine::GameObject& hit = other.gameObject();
    // What a bullet flies through.
    if (hit.GetComponent<engine::SplineComputer>()) return;   // the road
    if (hit.GetComponent<Quarrow::Character::PlayerMain>()) return;   // the character
    if (hit.GetComponent<BulletHolder>()) return;                      // another bullet
    // What it acts on (the enemy zone and a road enemy not yet hurtable let it through).
    if (actOn && !actOn(hit, myDamage)) return;

    // Anything else (a coin, scenery) only ends the bullet.
    engine::Object::Destroy(&gameObject());
}

}
