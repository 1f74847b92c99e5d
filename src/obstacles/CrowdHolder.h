#pragma once
// The crowd finale's spawner at the end of the road. When the road ends it puts the character
// into its spray stance and releases its enemies one after another, a little beyond the road's
// end. The level is won once every enemy has been released and every one of them is gone; a
// loss stops the releases.
#include "content/LevelData.h"
#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"

#include <vector>

namespace engine {
class ParticleEffect;
class SplineComputer;
class SplinePositioner;
}

namespace Quarrow::Character {
class PlayerMain;
}

namespace Quarrow::EndGame::Crowd {

class EnemyCrowdHolder;

class CrowdHolder : public engine::Behaviour {
public:
    engine::Prefab<EnemyCrowdHolder> enemyTemplate;
    engine::Prefab<engine::ParticleEffect> spawnFx;    // where an enemy is about to appear
    engine::Ref<Quarrow::Character::PlayerMain> playerTarget;
    Quarrow::Data::CrowdData crowdData;                // scaled copy; `count` is what is left to release
    engine::Ref<engine::SplinePositioner> _splinePositioner;
    std::vector<engine::Ref<EnemyCrowdHolder>> spawnedList;  // every enemy released, in order
    engine::Ref<EnemyCrowdHolder> lastSpawned;

    /// The crowd's size after scaling always lies in this range.
    static constexpr int kMinCount = 10;
    static constexpr int kMaxCount = 100;
    /// Seconds between a spawn effect and its enemy.
    static constexpr float kSpawnLead = 0.1f;
    /// Enemies appear this far past the road's end, up to kSpawnHalfWidth to either side.
    static constexpr float kSpawnDistance = 5.0f;
    static constexpr float kSpawnHalfWidth = 2.0f;
    static constexpr float kSpawnFxHeight = 0.5f;

    /// Places the spawner at the end of `path` and keeps a copy of the record scaled by the
    /// difficulty modifier.
    void Init(const Quarrow::Data::CrowdData& data, engine::SplineComputer& path, float modifierValue);
    const Quarrow::Data::CrowdData& GetData() const { return crowdData; }

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    void LookUp();
    void StartSpawn();
    void StopSpawn();
    engine::Routine SpawnRoutine();

};

}
