/*
 * Turns a scaled crowd record into enemies released by a timed coroutine. Init must come before
 * the road-end event, because it places the spawner and fills the record that the coroutine counts
 * down. The two run events start and stop that coroutine. Update polls the same count together
 * with the list of released enemies to decide the win, so both must stay in step.
 */
#include "obstacles/CrowdHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/path/SplinePositioner.h"
#include "obstacles/EnemyCrowdHolder.h"
#include "player/PlayerMain.h"
#include "runflow/RunFlow.h"

#include <algorithm>
#include <stdexcept>

namespace Quarrow::EndGame::Crowd {

using Quarrow::Character::PlayerMain;
using Quarrow::Managers::RunFlow;

void CrowdHolder::Awake() {
    spawnedList.clear();
    LookUp();
}

void CrowdHolder::LookUp() {
    _splinePositioner = GetComponent<engine::SplinePositioner>();
    playerTarget = gameObject().scene().FindObjectOfType<PlayerMain>();
}

void CrowdHolder::OnEnable() {
    subscriptions.Add(RunFlow::OnPlayerEndRoadReached, this, &CrowdHolder::StartSpawn);
    subscriptions.Add(RunFlow::OnPlayerLose, this, &CrowdHolder::StopSpawn);
}

void CrowdHolder::Init(const Quarrow::Data::CrowdData& data, engine::SplineComputer& path, float modifierValue) {
    // Init can run before Awake, so the lookup is made here if it has not happened yet.
    if (!_splinePositioner) LookUp();
    if (!_splinePositioner)
        throw std::logic_error("CrowdHolder::Init: the crowd \"" + gameObject().name +
                               "\" has no SplinePositioner on its object; add one to the crowd template");
    _splinePositioner->SetSpline(&path);
    _splinePositioner->SetPercent(1.0);

    const float m = modifierValue;
    // Speed is carried over unscaled; only the count, hit points and delay below depend on the
    // modifier.
    crowdData = Quarrow::Data::CrowdData(data.hp, data.speed, data.spawnDelay, data.count);
    // A weak gun meets a smaller, softer, slower crowd, but never fewer than ten.
    crowdData.count = std::clamp(engine::math::RoundToInt(float(crowdData.count) * m), kMinCount, kMaxCount);
    crowdData.hp = engine::math::RoundToInt(float(crowdData.hp) * m);
    // This equals the delay times (2 - m): a delay of 1.0 s becomes 1.2 s at m = 0.8 and 0.8 s at
    // m = 1.2.
    crowdData.spawnDelay = crowdData.spawnDelay + (1.0f - m) * crowdData.spawnDelay;
    // Room for the whole crowd, set aside while the level is built rather than as it comes.
    spawnedList.reserve(spawnedList.size() + size_t(std::max(crowdData.count, 0)));
}

void CrowdHolder::StartSpawn() {
    // The lookup in Awake may have found no character, so it is tried again before the release
    // begins.
    if (!playerTarget) playerTarget = gameObject().scene().FindObjectOfType<PlayerMain>();
    if (playerTarget) playerTarget->MoveToCenter();
    StartRoutine(SpawnRoutine());
}

engine::Routine CrowdHolder::SpawnRoutine() {
    while (crowdData.count > 0) {
        // Drawn once and kept across the wait, so the enemy appears at the same sideways position
        // as its effect.
        const float x = engine::Random::Range(-kSpawnHalfWidth, kSpawnHalfWidth);
        if (spawnFx) {
            engine::ParticleEffect& fx = engine::Instantiate(spawnFx, &transform());
            fx.transform().SetLocalScale(1.0f);
            fx.transform().SetLocalPosition(engine::vec3(x, kSpawnFxHeight, kSpawnDistance));
        }
        co_await engine::Wait(kSpawnLead);
        if (!enemyTemplate) {
            engine::Log::Error("[CrowdHolder] no enemy template is set; the crowd cannot be released");
            // The count stays above zero here, so Update does not take a crowd that never appeared
            // for a beaten one.
            co_return;
        }
        EnemyCrowdHolder& enemy = engine::Instantiate(enemyTemplate, &transform());
        enemy.transform().SetLocalPosition(engine::vec3(x, 0.0f, kSpawnDistance));
        enemy.Init(playerTarget ? &playerTarget->transform() : nullptr, crowdData.hp, crowdData.speed);
        // No wait may come between this and the push_back: Update could then see a count of zero
        // without the last enemy in the list, and win too early.
        --crowdData.count;
        lastSpawned = enemy;
        spawnedList.push_back(lastSpawned);
        // Adds to the lead above: a delay of 0.4 s gives one enemy about every 0.5 s.
        co_await engine::Wait(crowdData.spawnDelay);
    }
}

void CrowdHolder::StopSpawn() {
    if (lastSpawned) lastSpawned->PlayerLose();
    // This also drops an enemy whose effect has played but which has not appeared yet.
    StopAllRoutines();
}

void CrowdHolder::Update() {
    // Won once nothing is left to release and every released enemy's object is gone; a dead
    // enemy still on the road counts as present.
    if (crowdData.count != 0) return;
    // A reference tests false once its object is destroyed, so entries are never erased from the
    // list.
    const bool cleared = std::all_of(spawnedList.begin(), spawnedList.end(), [](const auto& e) { return !e; });
    if (cleared && RunFlow::active) RunFlow::active->Win();
}

}
