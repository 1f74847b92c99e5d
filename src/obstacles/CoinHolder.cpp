#include "obstacles/CoinHolder.h"

#include "audio/GameSounds.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/physics/Collider.h"
#include "player/PlayerMain.h"
#include "runflow/CoinPill.h"

#include <algorithm>

void CoinHolder::MoveToPlayer(engine::Transform* newTarget) {
    // Out of the block, so that it flies on when the block's object goes.
    transform().SetParent(nullptr, true);
    target = newTarget;
    if (!target) return;
    // Straight into the character's front the coin is never seen: over it to the counter.
    arcing_ = CoinPill::Current() != nullptr;
    // On the arc it touches nothing: no bullet ends on it as it crosses their stream.
    if (arcing_)
        if (auto* collider = GetComponent<engine::Collider>()) collider->SetEnabled(false);
    flown_ = 0.0f;
    from_ = transform().position();
    scale_ = transform().localScale();
    if (trail) trail->Play();
}

void CoinHolder::Update() {
    // A coin whose target has gone stays where it is.
    if (!target) return;
    if (arcing_) {
        FlyArc();
        return;
    }
    engine::Transform& t = transform();
    t.SetPosition(engine::math::MoveTowards(t.position(), target->position(), kFlightSpeed * engine::Time::deltaTime()));
}

void CoinHolder::FlyArc() {
    CoinPill* pill = CoinPill::Current();
    if (!pill) {   // the counter went (the scene is ending): finish as a plain coin
        arcing_ = false;
        return;
    }
    flown_ += engine::Time::deltaTime();
    const float u = std::min(1.0f, flown_ / kArcTime);
    const float e = u * u * (3.0f - 2.0f * u);   // smooth start and arrival
    // A curve from the block through a point high over the character to the counter, which
    // is followed as the camera moves.
    const engine::vec3 over = target->position() + engine::vec3(0.0f, kArcHeight, 0.0f);
    const engine::vec3 to = pill->LandingPoint(kLandingDepth);
    const engine::vec3 p = (1.0f - e) * (1.0f - e) * from_ + 2.0f * e * (1.0f - e) * over + e * e * to;
    engine::Transform& t = transform();
    t.SetPosition(p);
    t.SetLocalScale(scale_ * (1.0f + (kLandingScale - 1.0f) * e));
    if (u < 1.0f) return;
    pill->Pulse();
    Quarrow::Audio::Sounds::Play(Quarrow::Audio::Sfx::Coin, 0.8f);
    engine::Object::Destroy(&gameObject());
}

void CoinHolder::OnTriggerEnter(engine::Collider& other) {
    // On its way to the counter the coin passes over the character.
    if (arcing_) return;
    if (!other.gameObject().GetComponent<Quarrow::Character::PlayerMain>()) return;
    Quarrow::Audio::Sounds::Play(Quarrow::Audio::Sfx::Coin, 0.8f);
    engine::Object::Destroy(&gameObject());
}
