#include "obstacles/EnemyHolder.h"

#include "audio/GameSounds.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/path/SplineFollower.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/DisableEnemyOffset.h"
#include "player/AnimatonController.h"
#include "player/PlayerMain.h"
#include "runflow/Layers.h"
#include "runflow/RunFlow.h"

#include <algorithm>
#include <array>
#include <vector>
#include <stdexcept>

namespace Quarrow::Enemy {

using Quarrow::Character::PlayerMain;
using Quarrow::Managers::RunFlow;

void EnemyHolder::Awake() {
    LookUp();
    ResetModelRotation();
}

void EnemyHolder::LookUp() {
    animationController = GetComponent<Quarrow::Character::AnimatonController>();
    follower = GetComponent<engine::SplineFollower>();
    boxCollider = GetComponent<engine::BoxCollider>();
    if (boxCollider) cachedColliderSize = boxCollider->size();
}

engine::SplineFollower* EnemyHolder::GetSpline() {
    // The body size is remembered only once: a placed enemy's box is already the detection box.
    if (!follower) {
        LookUp();
        ResetModelRotation();
    }
    return follower.get();
}

void EnemyHolder::Init(const Quarrow::Data::EnemyData& data, engine::SplineComputer& path) {
    if (!follower) {
        LookUp();
        ResetModelRotation();
    }
    if (!follower)
        throw std::logic_error("EnemyHolder::Init: the enemy \"" + gameObject().name +
                               "\" has no SplineFollower on its object; add one to the enemy template");
    myData = Quarrow::Data::EnemyData(data.hp, data.offsetOnMap, data.moveSpeed, data.positionInPercent);
    follower->SetSpline(&path);
    follower->startPercent = myData.positionInPercent;
    follower->SetPercent(myData.positionInPercent);
    follower->SetOffset(engine::vec2(myData.offsetOnMap, 0.0f));
    if (boxCollider) boxCollider->SetSize(kDetectionSize);
    // It waits where it stands until it sees the character.
    follower->followSpeed = 0.0f;
}

void EnemyHolder::ResetModelRotation() {
    if (!modelTransform) return;
    // Facing down the road, where the character comes from.
    turn_.Kill();
    turn_ = engine::DORotate(*modelTransform, engine::vec3(0.0f, -180.0f, 0.0f), kTurnDuration).SetEase(engine::Ease::Linear);
}

void EnemyHolder::OnTriggerStay(engine::Collider& other) {
    // The character's bullets pass through the box by the hundred and are neither the
    // character nor its enemy zone: they never wake or stop anything.
    if (other.gameObject().layer == Quarrow::Scenes::Layers::kBullets) return;
    // Nothing wakes an enemy before the run has started, even a character standing in its box.
    if (!RunFlow::active || !RunFlow::active->IsGameStarted()) return;
    engine::GameObject& touching = other.gameObject();
    if (player) {
        if (&touching == &player->gameObject()) {
            RunFlow::active->Lose();
        } else if (touching.GetComponent<DisableEnemyOffset>() && inRange && !wokeThisStep_) {
            // The zone met the enemy's body, not its detection box: contacts of the waking
            // step were found with the large box, which also holds the zone ahead of the
            // character, and would end the chase as it begins.
            inRange = false;
            ResetModelRotation();
        }
        return;
    }
    if (auto* character = touching.GetComponent<PlayerMain>()) {
        player = character;
        if (!inRange) Activate();
    }
}

void EnemyHolder::FixedUpdate() { wokeThisStep_ = false; }

void EnemyHolder::Activate() {
    wokeThisStep_ = true;
    Quarrow::Audio::Sounds::Play(Quarrow::Audio::Sfx::EnemyWake, 0.8f, 1.0f,
                                 Quarrow::Audio::Sounds::PanAt(transform().position().x));
    player->ActiveZone();
    if (animationController) animationController->StartRun();
    inRange = true;
    StartRoutine(MakeKillable());
    if (boxCollider) boxCollider->SetSize(cachedColliderSize);
    // The chase faces the character from now on; a turn still running would fight it.
    turn_.Kill();
    if (follower) follower->followSpeed = float(std::max(0, myData.moveSpeed));
}

engine::Routine EnemyHolder::MakeKillable() {
    co_await engine::Wait(kKillableDelay);
    canBeKilled = true;
    MeetBlocksAlreadyInside();
}

engine::physics::OrientedBox EnemyHolder::Body() const {
    const engine::Transform& t = transform();
    engine::physics::OrientedBox body;
    const engine::vec3 centre = boxCollider ? boxCollider->center() : engine::vec3(0.0f);
    body.centre = t.TransformPoint(centre);
    const glm::mat3 turn = glm::mat3_cast(t.rotation());
    body.axes = turn;
    body.halfExtents = 0.5f * cachedColliderSize * glm::abs(t.lossyScale());
    return body;
}

void EnemyHolder::MeetBlocksAlreadyInside() {
    // A block entered while the enemy could not be hurt yet sends no new contact: the enemy
    // meets the whole blocks its body already stands in once, as it becomes killable.
    if (!boxCollider || !boxCollider->enabled()) return;
    const engine::physics::OrientedBox body = Body();
    std::array<engine::Collider*, kMaxBlocksInReach> found{};
    const int count = engine::Physics::OverlapSphere(body.centre, glm::length(body.halfExtents), found);
    std::vector<engine::Ref<Quarrow::Obstacle::BlockHolder>> blocks;
    for (int i = 0; i < count; ++i) {
        auto* box = dynamic_cast<engine::BoxCollider*>(found[size_t(i)]);
        if (!box || !box->enabled()) continue;
        auto* block = box->gameObject().GetComponent<Quarrow::Obstacle::BlockHolder>();
        if (!block || block->broken()) continue;
        const engine::Transform& bt = box->transform();
        engine::physics::OrientedBox other;
        other.centre = bt.TransformPoint(box->center());
        other.axes = glm::mat3_cast(bt.rotation());
        other.halfExtents = 0.5f * box->size() * glm::abs(bt.lossyScale());
        if (engine::physics::Overlaps(body, other)) blocks.emplace_back(*block);
    }
    for (auto& block : blocks)
        if (block && canBeKilled && myData.hp > 0) ReciveDamage(Quarrow::Obstacle::BlockHolder::kEnemyDamage);
}

void EnemyHolder::Update() {
    if (inRange) UpdateOffset();
}

void EnemyHolder::UpdateOffset() {
    if (!player) return;
    if (modelTransform) modelTransform->LookAt(player->transform().position());
    if (!follower) return;
    const engine::vec2 from = follower->GetOffset();
    const engine::vec2 to = player->GetOffset();
    const engine::vec3 next = engine::math::MoveTowards(engine::vec3(from, 0.0f), engine::vec3(to, 0.0f),
                                                        OFFSET_MOVE_SPEED * engine::Time::deltaTime());
    follower->SetOffset(engine::vec2(next));
}

void EnemyHolder::ReciveDamage(int damage) {
    myData.hp = std::max(0, myData.hp - damage);
    if (myData.hp != 0) return;
    // Gone from sight and from every contact; the object itself stays on the road.
    if (modelTransform) modelTransform->gameObject().SetActive(false);
    if (boxCollider) boxCollider->SetEnabled(false);
    if (deathParticle) deathParticle->gameObject().SetActive(true);
}

}
