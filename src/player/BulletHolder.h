#pragma once
// One bullet of the character's gun. It flies straight at a fixed speed for about a second
// and acts on the first thing it touches: it damages crowd enemies, killable road enemies,
// blocks and the boss, shoots down boss bullets, sets off barrels, passes through the road,
// the character, its enemy zone and other bullets, and ends on anything else.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class Transform;
}

namespace Quarrow::Data {

class BulletHolder : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> myTransform;   // cached when created
    float speed = 15.0f;                          // world units per second
    /// The bullet's right axis once armed; it travels along the opposite of this vector.
    engine::vec3 moveDirection{0.0f, 0.0f, 1.0f};
    int myDamage = 0;

    /// Arms a freshly made bullet, after its rotation has been set.
    void Init(int damage);
    /// Moves the bullet on its way as `seconds` of flight would (at most one unit a frame).
    void Advance(float seconds);

    /// The shortest and longest life of a bullet, seconds of game time.
    static constexpr float kMinLifetime = 0.85f - 0.1f;
    static constexpr float kMaxLifetime = 0.85f + 0.25f;

    void OnTriggerEnter(engine::Collider& other) override;

protected:
    void Awake() override;
    void Update() override;
};

}
