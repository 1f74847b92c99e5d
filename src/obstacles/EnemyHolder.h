#pragma once
// A road enemy. It waits on the road with a large detection box until the character comes
// into it after the run has started; then it runs down the road at the character, faces it,
// drifts slowly toward its lane and becomes killable half a second later. Meeting the
// character's enemy zone makes it stop drifting and look down the road again; touching the
// character loses the level.
#include "content/LevelData.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/physics/Overlap.h"
#include "engine/tween/Tween.h"

namespace engine {
class BoxCollider;
class Collider;
class ParticleEffect;
class SplineComputer;
class SplineFollower;
class Transform;
}

namespace Quarrow::Character {
class AnimatonController;
class PlayerMain;
}

namespace Quarrow::Enemy {

class EnemyHolder final : public engine::Behaviour {
public:
    static constexpr float OFFSET_MOVE_SPEED = 0.1f;   // sideways drift, units per second

    engine::Ref<engine::Transform> modelTransform;     // the visible model: turned, hidden at death
    engine::Ref<engine::ParticleEffect> deathParticle;
    engine::Ref<Quarrow::Character::AnimatonController> animationController;
    engine::Ref<engine::SplineFollower> follower;
    engine::Ref<Quarrow::Character::PlayerMain> player;  // the character once detected
    Quarrow::Data::EnemyData myData;                   // own copy of the placed record
    bool inRange = false;                              // chasing and drifting
    engine::vec3 cachedColliderSize{0.0f};             // the body size of the box
    engine::Ref<engine::BoxCollider> boxCollider;      // detection box while waiting, then the body
    bool canBeKilled = false;                          // bullets and blocks may hurt it

    /// The waiting enemy's box: 10 across, 1 high, 55 along the road (world units).
    inline static const engine::vec3 kDetectionSize{10.0f, 1.0f, 55.0f};
    /// Seconds of chase before bullets and blocks can hurt the enemy.
    static constexpr float kKillableDelay = 0.5f;
    /// Seconds the model takes to turn back down the road.
    static constexpr float kTurnDuration = 0.5f;
    /// Colliders looked at around the body when it becomes killable.
    static constexpr int kMaxBlocksInReach = 64;

    /// Copies the record and stands the enemy at its percent and offset on `path`, waiting.
    void Init(const Quarrow::Data::EnemyData& data, engine::SplineComputer& path);
    /// Takes `damage` hit points (never below 0); at 0 the enemy vanishes behind its effect.
    void ReciveDamage(int damage);
    /// The follower, looked up again first so that it also serves before the enemy woke.
    engine::SplineFollower* GetSpline();
    int GetHp() const { return myData.hp; }
    /// The enemy's body in world space: its box at body size, whatever size the box has now
    /// (a waiting enemy's box is its long detection volume, which is not the enemy).
    engine::physics::OrientedBox Body() const;
    const Quarrow::Data::EnemyData& GetData() const { return myData; }

    void OnTriggerStay(engine::Collider& other) override;

protected:
    void Awake() override;
    void FixedUpdate() override;
    void Update() override;

private:
    void LookUp();
    void ResetModelRotation();
    void Activate();
    void UpdateOffset();
    void MeetBlocksAlreadyInside();
    engine::Routine MakeKillable();

    engine::Tween turn_;
    bool wokeThisStep_ = false;   // activated during the current physics step
};

}
