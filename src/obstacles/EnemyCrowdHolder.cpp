#include "obstacles/EnemyCrowdHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/physics/Collider.h"
#include "player/AnimatonController.h"
#include "player/PlayerMain.h"
#include "runflow/RunFlow.h"

#include <algorithm>

namespace Quarrow::EndGame::Crowd {

using Quarrow::Managers::RunFlow;

void EnemyCrowdHolder::Awake() { LookUp(); }

void EnemyCrowdHolder::LookUp() {
    _controller = GetComponent<Quarrow::Character::AnimatonController>();
    boxCollider = GetComponent<engine::Collider>();
}

void EnemyCrowdHolder::OnEnable() { subscriptions.Add(RunFlow::OnPlayerLose, this, &EnemyCrowdHolder::PlayerLose); }

void EnemyCrowdHolder::Init(engine::Transform* target, int crowdDataHp, float crowdDataSpeed) {
    // Until the pop-in ends the enemy stands still with no hit points.
    if (!modelTransform) {
        PopInEnded(target, crowdDataHp, crowdDataSpeed);
        return;
    }
    modelTransform->SetLocalScale(0.0f);
    engine::Ref<EnemyCrowdHolder> self(this);
    engine::Ref<engine::Transform> targetRef(target);
    const bool hadTarget = target != nullptr;
    popIn_ = engine::DOScale(*modelTransform, kModelScale, kPopInDuration).OnComplete([=] {
        if (!self) return;
        // A target destroyed during the pop-in counts as none.
        self->PopInEnded(hadTarget ? targetRef.get() : nullptr, crowdDataHp, crowdDataSpeed);
    });
}

void EnemyCrowdHolder::PopInEnded(engine::Transform* target, int crowdDataHp, float crowdDataSpeed) {
    hp = crowdDataHp;
    speed = crowdDataSpeed;
    // An enemy that finishes popping in after the run was lost joins the dance instead.
    if (playerLost_) {
        if (_controller) _controller->Dance();
        return;
    }
    myTarget = target;
    if (_controller) _controller->StartRun();
}

void EnemyCrowdHolder::Update() {
    if (!myTarget) return;
    engine::Transform& t = transform();
    const engine::vec3 goal = myTarget->position();
    // Straight at the character, not along the road.
    if (goal != t.position()) t.LookAt(goal);
    t.SetPosition(engine::math::MoveTowards(t.position(), goal, speed * engine::Time::deltaTime()));
}

void EnemyCrowdHolder::OnTriggerEnter(engine::Collider& other) {
    if (other.gameObject().GetComponent<Quarrow::Character::PlayerMain>() && RunFlow::active)
        RunFlow::active->Lose();
}

void EnemyCrowdHolder::ReciveDamage(int damage) {
    hp = std::max(0, hp - damage);
    if (hp != 0) return;
    // Hidden and out of every contact; the death effect removes the object when it ends.
    if (modelTransform) modelTransform->gameObject().SetActive(false);
    if (boxCollider) boxCollider->SetEnabled(false);
    if (deathParticle) deathParticle->gameObject().SetActive(true);
}

void EnemyCrowdHolder::PlayerLose() {
    playerLost_ = true;
    myTarget.Reset();
    if (_controller) _controller->Dance();
}

}
