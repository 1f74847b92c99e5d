#include "obstacles/BarrelHolder.h"

#include "audio/GameSounds.h"
#include "audio/Vibration.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/path/SplinePositioner.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/MeshRenderer.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/EnemyHolder.h"
#include "runflow/ScreenShake.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace Quarrow::Obstacle {

void BarrelHolder::Awake() {
    LookUp();
    // The effect reports its end, so that a ParticleSystemController on it removes the barrel.
    if (nukeParticle) nukeParticle->main.stopAction = engine::ParticleSystemStopAction::Callback;
}

void BarrelHolder::LookUp() {
    myMesh = GetComponentInChildren<engine::MeshRenderer>(true);
    positioner = GetComponent<engine::SplinePositioner>();
}

engine::SplinePositioner* BarrelHolder::GetSpline() {
    LookUp();
    return positioner.get();
}

void BarrelHolder::Init(const Quarrow::Data::BarrelData& data, engine::SplineComputer& path) {
    if (!positioner) LookUp();
    if (!positioner)
        throw std::logic_error("BarrelHolder::Init: the barrel \"" + gameObject().name +
                               "\" has no SplinePositioner on its object; add one to the barrel template");
    myData = Quarrow::Data::BarrelData(data.hp, data.radius, data.positionOffset, data.positionPercent);
    positioner->SetSpline(&path);
    positioner->SetPercent(myData.positionPercent);
    positioner->SetOffset(engine::vec2(myData.positionOffset, 0.0f));
}

void BarrelHolder::Explosion() {
    // One bullet is always enough, and a barrel goes off only once, even when several bullets
    // reach it in the same step.
    if (exploded_) return;
    exploded_ = true;
    Quarrow::Audio::Sounds::Play(Quarrow::Audio::Sfx::Barrel, 1.0f, 1.0f,
                                 Quarrow::Audio::Sounds::PanAt(transform().position().x));
    Quarrow::Audio::Vibrate(0.15f, 0.5f);

    std::array<engine::Collider*, kMaxTargets> found{};
    const int count = engine::Physics::OverlapSphere(transform().position(), myData.radius, found);
    // Held weakly: a blow may end the object that another entry belongs to.
    std::array<engine::Ref<engine::Collider>, kMaxTargets> targets;
    for (int i = 0; i < count; ++i) targets[size_t(i)] = engine::Ref<engine::Collider>(found[size_t(i)]);
    for (int i = 0; i < count; ++i) {
        const auto& target = targets[size_t(i)];
        if (!target) continue;
        engine::GameObject& object = target->gameObject();
        // Explosions reach road enemies that bullets cannot hurt yet, by their bodies: a waiting
        // enemy's box is its long detection volume, which reaches far beyond the enemy.
        if (auto* enemy = object.GetComponent<Quarrow::Enemy::EnemyHolder>();
            enemy && engine::physics::Overlaps(enemy->Body(), engine::physics::Sphere{transform().position(), myData.radius}))
            enemy->ReciveDamage(kEnemyDamage);
        if (auto* block = object.GetComponent<BlockHolder>()) block->ReciveDamage(kBlockDamage);
    }

    if (auto* own = GetComponent<engine::Collider>()) own->SetEnabled(false);
    ScreenShake::Blast();
    if (myMesh) {
        // A body drawn on the barrel's own object is switched off alone, so that the effect
        // below it can still show.
        if (&myMesh->gameObject() == &gameObject()) myMesh->SetEnabled(false);
        else myMesh->gameObject().SetActive(false);
    }
    if (nukeParticle) nukeParticle->gameObject().SetActive(true);
}

}
