#pragma once
// One bullet of the character's gun. It flies straight at a fixed speed for about a second
// and acts on the first thing it touches: it damages crowd enemies, killable road enemies,
// blocks and the boss, shoots down boss bullets, sets off barrels, passes through the road,
// the character, its enemy zone and other bullets, and ends on anything else.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class GameObject;
class Transform;
}

namespace Quarrow::Data {

class BulletHolder final : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> myTransform;   // cached when created
    float speed = 15.0f;                          // world units per second
    /// The bullet's right axis once armed; it travels along the opposite of this vector.
    engine::vec3 moveDirection{0.0f, 0.0f, 1.0f};
    int myDamage = 0;
    /// Where the bullet was at the end of the last frame; each move is swept from here, so a
    /// long frame cannot carry it through something thin.
    engine::vec3 lastPosition{0.0f};
    /// What the bullet does to an object it touches that is neither the road, the character
    /// nor another bullet: the obstacles' side of the damage contract, set by the bullet's
    /// template. False lets the bullet fly on untouched; with none set it only ends there.
    bool (*actOn)(engine::GameObject& hit, int damage) = nullptr;

    /// Arms a freshly made bullet, after its rotation has been set.
    void Init(int damage);
    /// Moves the bullet on its way as `seconds` of flight would (at most one unit a frame).
    void Advance(float seconds);

    /// The shortest and longest life of a bullet, seconds of game time.
    static constexpr float kMinLifetime = 0.85f - 0.1f;
    static constexpr float kMaxLifetime = 0.85f + 0.25f;

    void OnTriggerEnter(engine::Collider& other) override;
    /// What the bullet does to whatever `other` belongs to: flies on, acts, or ends.
    void Hit(engine::Collider& other);

protected:
    void Awake() override;
    void Update() override;

private:
    // Colliders one frame's sweep looks at before it gives up (bullets, zones and the road
    // let it through; anything else ends it).
    static constexpr int kMaxSweepHits = 8;
    // World units: the thinnest thing a bullet must still hit (a crowd enemy is 0.6 deep, a
    // boss ball 1 across). Sweeps cost a scene query each, so frames of 20 a second or more,
    // whose moves the trigger volume covers, do without.
    static constexpr float kThinnestTarget = 0.5f;
    float sweepBeyond = 0.0f;   // moves longer than this, world units, are swept
    void Sweep();
};

}
