#pragma once
// A ball the boss throws: it rolls down the road toward the character, spinning, for three
// seconds. Touching the character loses the level; the character's bullets shoot it down.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/tween/InlineFunction.h"

namespace engine {
class Collider;
class MeshRenderer;
class ParticleEffect;
class Transform;
}

namespace Quarrow::Boss {

class BossBulletHolder final : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> myTransform;
    engine::Ref<engine::MeshRenderer> myMesh;          // the visible, spinning body
    float speed = 5.0f;                                // units per second down the road
    engine::Ref<engine::ParticleEffect> deathParticle; // shown when shot down
    /// Raised each time the bullet is shot down. Kept inline: a volley makes its bullets by the
    /// second, and the boss's callback holds two references.
    engine::InlineFunction<void()> OnDeath;

    /// Seconds a boss bullet lives, whatever happens to it.
    static constexpr float kLifetime = 3.0f;
    /// Seconds of one full turn of the ball.
    static constexpr float kSpinPeriod = 3.0f;

    /// Shoots the bullet down: it stops, hides, stops touching anything and shows its
    /// effect. The object itself goes when its lifetime ends.
    void Destroy();

    void OnTriggerEnter(engine::Collider& other) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
};

}
