#pragma once
// One kind of bullet of the character's gun, and what each of its bullets does. A bullet is a
// shot of the physics world's pool, not an object: it flies straight at a fixed speed for
// about a second and acts on the first thing it touches: it damages crowd enemies, killable
// road enemies, blocks and the boss, shoots down boss bullets, sets off barrels, passes
// through the road, the character, its enemy zone and other bullets (bullets never meet
// bullets), and ends on anything else.
#include "engine/core/Math.h"
#include "engine/physics/Shots.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace engine {
class Collider;
class GameObject;
}

namespace Quarrow::Data {

class BulletHolder final : public engine::ShotHandler, public std::enable_shared_from_this<BulletHolder> {
public:
    float speed = 15.0f;    // world units per second
    float radius = 0.16f;   // of its ball before the gun's size factor, world units
    int layer = 0;          // the physics layer its bullets fly on
    uint16_t look = 0;      // how they are drawn (engine::ShotLooks); 0: unseen
    /// What a bullet does to an object it touches that is neither the road nor the character:
    /// the obstacles' side of the damage contract, set by the bullet's template. False lets
    /// the bullet fly on untouched; with none set it only ends there.
    bool (*actOn)(engine::GameObject& hit, int damage) = nullptr;
    /// Told of every bullet as it leaves (the bot counts and follows them).
    std::function<void(engine::Shot)> fired;

    /// Fires one bullet (the kind must be held by a shared_ptr) from `from`, turned by `rotation` (it travels along the opposite of its
    /// right axis), its ball `size` times the kind's, dealing `damage`; `age` seconds of game
    /// time already on its way.
    engine::Shot Fire(const engine::vec3& from, const engine::quat& rotation, float size, int damage, float age = 0.0f);

    /// The shortest and longest life of a bullet, seconds of game time.
    static constexpr float kMinLifetime = 0.85f - 0.1f;
    static constexpr float kMaxLifetime = 0.85f + 0.25f;

    /// What the bullet `shot` does to whatever `other` belongs to: flies on, acts, or ends.
    void Hit(engine::ShotPool& pool, engine::Shot shot, engine::Collider& other);
    void OnShotHit(engine::ShotPool& pool, engine::Shot shot, engine::Collider& other) override { Hit(pool, shot, other); }

    // A bullet in flight, as the pool holds it.
    /// Its right axis: it travels along the opposite of this vector.
    static engine::vec3 MoveDirection(const engine::ShotPool& pool, engine::Shot shot) { return -pool.direction(shot); }
    static int DamageOf(const engine::ShotPool& pool, engine::Shot shot) { return int(int64_t(pool.user(shot))); }

private:
    // World units: the thinnest thing a bullet must still hit (a crowd enemy is 0.6 deep, a
    // boss ball 1 across). A way between two steps no longer than the ball's width plus this
    // leaves no gap; longer ones (slow frames) are tested along their length.
    static constexpr float kThinnestTarget = 0.5f;
};

}
