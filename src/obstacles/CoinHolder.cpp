#include "obstacles/CoinHolder.h"

#include "audio/GameSounds.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "player/PlayerMain.h"

void CoinHolder::MoveToPlayer(engine::Transform* newTarget) {
    // Out of the block, so that it flies on when the block's object goes.
    transform().SetParent(nullptr, true);
    target = newTarget;
}

void CoinHolder::Update() {
    // A coin whose target has gone stays where it is.
    if (!target) return;
    engine::Transform& t = transform();
    t.SetPosition(engine::math::MoveTowards(t.position(), target->position(), kFlightSpeed * engine::Time::deltaTime()));
}

void CoinHolder::OnTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().GetComponent<Quarrow::Character::PlayerMain>()) return;
    Quarrow::Audio::Sounds::Play(Quarrow::Audio::Sfx::Coin, 0.8f);
    engine::Object::Destroy(&gameObject());
}
