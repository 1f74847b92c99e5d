#pragma once
// The boss at the end of the road. Once the road has ended it throws volleys of bullets down
// the road; it can be hurt only from its first volley on. At 0 hit points it stops the
// character, plays its death (whose end wins the level) and shoots down its own bullets.
#include "content/LevelData.h"
#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"

#include <vector>

class BossAnimationController;

namespace engine {
class ParticleEffect;
class SplineComputer;
class SplinePositioner;
class TextLabel;
}

namespace Quarrow::Boss {

class BossBulletHolder;

class BossHolder final : public engine::Behaviour {
public:
    Quarrow::Data::BossData myData;                    // own copy of the placed record
    engine::Ref<engine::SplinePositioner> splinePositioner;
    engine::Ref<engine::TextLabel> hpText;
    engine::Prefab<BossBulletHolder> bossBulletTemplate;
    engine::Prefab<engine::ParticleEffect> spawnParticle;  // where a bullet is about to appear
    std::vector<engine::Ref<BossBulletHolder>> bullets;    // every bullet thrown, in order
    engine::Ref<BossAnimationController> _controller;
    bool canReciveDamage = false;

    /// Seconds between a spawn effect and its bullet.
    static constexpr float kSpawnLead = 0.2f;
    /// Bullets appear up to this far to either side of the boss, at this height.
    static constexpr float kSpawnHalfWidth = 2.0f;
    static constexpr float kSpawnHeight = 0.5f;

    /// Copies the record and places the boss at the end of `path`.
    void Init(const Quarrow::Data::BossData& data, engine::SplineComputer& path);
    /// Takes `damage` once the fight has begun; at 0 the boss dies, once.
    void ReciveDamage(int damage);
    const Quarrow::Data::BossData& GetBossData() const { return myData; }
    int GetHp() const { return myData.hp; }
    bool dead() const { return dead_; }

protected:
    void Awake() override;
    void OnEnable() override;

private:
    void LookUp();
    void StartFight();
    engine::Routine Fight();
    void OnBulletDeath(BossBulletHolder& bullet);
    void DisableAllBullets();
    void ShowHp();

    bool dead_ = false;
};

}
