#include "obstacles/BossHolder.h"

#include "audio/GameSounds.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/path/SplinePositioner.h"
#include "engine/physics/Collider.h"
#include "engine/render/TextLabel.h"
#include "obstacles/BossAnimationController.h"
#include "obstacles/BossBulletHolder.h"
#include "runflow/RunFlow.h"
#include "runflow/SlowMotion.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace Quarrow::Boss {

using Quarrow::Managers::RunFlow;

void BossHolder::Awake() {
    bullets.clear();
    bullets.reserve(64);   // room for a long fight, set aside while the level is built
    LookUp();
}

void BossHolder::LookUp() {
    splinePositioner = GetComponent<engine::SplinePositioner>();
    hpText = GetComponentInChildren<engine::TextLabel>(true);
    _controller = GetComponentInChildren<BossAnimationController>(true);
}

// The subscription follows the component's enabled state, so that a boss of a scene that has
// gone never hears a later road end.
void BossHolder::OnEnable() { subscriptions.Add(RunFlow::OnPlayerEndRoadReached, this, &BossHolder::StartFight); }

void BossHolder::Init(const Quarrow::Data::BossData& data, engine::SplineComputer& path) {
    if (!splinePositioner) LookUp();
    if (!splinePositioner)
        throw std::logic_error("BossHolder::Init: the boss \"" + gameObject().name +
                               "\" has no SplinePositioner on its object; add one to the boss template");
    myData = Quarrow::Data::BossData(data.hp, data.delayBetweenShoots, data.bulletPerShotCount, data.delayBetweenBulletSpawn);
    splinePositioner->SetSpline(&path);
    ShowHp();
    // The boss stands at the very end of the road.
    splinePositioner->SetPercent(1.0);
}

void BossHolder::ShowHp() {
    if (hpText) hpText->SetText(std::to_string(myData.hp));
}

void BossHolder::StartFight() {
    if (dead_) return;
    Quarrow::Audio::Sounds::Play(Quarrow::Audio::Sfx::BossRoar);
    StartRoutine(Fight());
}

engine::Routine BossHolder::Fight() {
    for (;;) {
        co_await engine::Wait(myData.delayBetweenShoots);
        canReciveDamage = true;
        for (int i = 0; i < myData.bulletPerShotCount; ++i) {
            const engine::vec3 local(engine::Random::Range(-kSpawnHalfWidth, kSpawnHalfWidth), kSpawnHeight, 0.0f);
            if (spawnParticle) {
                engine::ParticleEffect& fx = engine::Instantiate(spawnParticle, &transform());
                fx.transform().SetLocalPosition(local);
            }
            co_await engine::Wait(kSpawnLead);
            if (bossBulletTemplate) {
                BossBulletHolder& bullet = engine::Instantiate(bossBulletTemplate, &transform());
                engine::Ref<BossHolder> self(this);
                engine::Ref<BossBulletHolder> thrown(bullet);
                bullet.OnDeath = [self, thrown] {
                    if (self && thrown) self->OnBulletDeath(*thrown);
                };
                bullet.transform().SetLocalPosition(local);
                bullets.push_back(thrown);
            }
            co_await engine::Wait(myData.delayBetweenBulletSpawn);
        }
    }
}

void BossHolder::OnBulletDeath(BossBulletHolder&) {
    if (_controller) _controller->BulletDeath();
}

void BossHolder::ReciveDamage(int damage) {
    // Until the first volley the boss cannot be hurt; nor can it die twice.
    if (!canReciveDamage || dead_) return;
    myData.hp = std::max(0, myData.hp - damage);
    ShowHp();
    if (myData.hp != 0) return;

    dead_ = true;
    Quarrow::Audio::Sounds::Play(Quarrow::Audio::Sfx::BossFall);
    if (hpText) {
        // A label on the boss's own object is switched off alone, not the whole boss.
        if (&hpText->gameObject() == &gameObject()) hpText->SetEnabled(false);
        else hpText->gameObject().SetActive(false);
    }
    if (auto* own = GetComponent<engine::Collider>()) own->SetEnabled(false);
    if (RunFlow::active) RunFlow::active->StopPlayer();
    if (_controller) _controller->Death();
    // A beat of slow motion as it falls.
    SlowMotion::Play();
    // No further volleys, and a bullet about to appear does not.
    StopAllRoutines();
    DisableAllBullets();
}

void BossHolder::DisableAllBullets() {
    char line[64];
    std::snprintf(line, sizeof line, "[BossHolder] DisableAllBullets(); %zu", bullets.size());
    engine::Log::Info(line);
    // Only the bullets thrown so far: shooting one down may run code that throws more into the
    // list (and moves it), so each is taken by its place and held while it goes.
    const size_t thrown = bullets.size();
    for (size_t i = 0; i < thrown; ++i) {
        const engine::Ref<BossBulletHolder> bullet = bullets[i];
        if (bullet) bullet->Destroy();
    }
}

}
