#pragma once
// One enemy of the crowd finale. It pops into view, then runs straight at the character;
// touching it loses the level. On a loss it stops and dances.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"

namespace engine {
class Collider;
class ParticleEffect;
class Transform;
}

namespace Quarrow::Character {
class AnimatonController;
}

namespace Quarrow::EndGame::Crowd {

class EnemyCrowdHolder final : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> modelTransform;     // the visible model: scaled in, hidden at death
    engine::Ref<engine::ParticleEffect> deathParticle;
    engine::Ref<Quarrow::Character::AnimatonController> _controller;
    engine::Ref<engine::Collider> boxCollider;         // the enemy's trigger volume
    engine::Ref<engine::Transform> myTarget;           // what it chases; none until popped in
    int hp = 0;
    float speed = 0.0f;                                // units per second

    /// The model's size once popped in, and the seconds the pop-in takes.
    static constexpr float kModelScale = 0.65f;
    static constexpr float kPopInDuration = 0.15f;

    /// Starts the pop-in; the target, hit points and speed take effect when it ends.
    void Init(engine::Transform* target, int crowdDataHp, float crowdDataSpeed);
    /// Takes `damage` hit points (never below 0); at 0 the enemy vanishes behind its effect.
    void ReciveDamage(int damage);
    /// Stops the chase and dances.
    void PlayerLose();

    void OnTriggerEnter(engine::Collider& other) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    void LookUp();

    void PopInEnded(engine::Transform* target, int crowdDataHp, float crowdDataSpeed);

    bool playerLost_ = false;
    engine::Tween popIn_;
};

}
