#include "player/BulletHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"
#include "engine/physics/Collider.h"
#include "player/PlayerMain.h"

namespace Quarrow::Data {

void BulletHolder::Awake() {
    myTransform = &transform();
    moveDirection = transform().forward();
    // No pool: every bullet ends itself, on its first real contact or after about a second.
    engine::Object::Destroy(&gameObject(), 0.85f + engine::Random::Range(-0.1f, 0.25f));
}

void BulletHolder::Init(int damage) {
    myDamage = damage;
    moveDirection = transform().right();
}

void BulletHolder::Update() {
    engine::Transform& t = transform();
    // Toward a point one unit away: never more than one unit in a frame.
    t.SetPosition(engine::math::MoveTowards(t.position(), t.position() - moveDirection, speed * engine::Time::deltaTime()));
}

void BulletHolder::OnTriggerEnter(engine::Collider& other) {
    // A bullet acts once: a second contact in the same physics step finds it already spent.
    if (gameObject().destroyRequested()) return;

    engine::GameObject& hit = other.gameObject();
    // What a bullet flies through.
    if (hit.GetComponent<engine::SplineComputer>()) return;
    if (hit.GetComponent<Quarrow::Character::PlayerMain>()) return;
    if (hit.GetComponent<BulletHolder>()) return;

    engine::Object::Destroy(&gameObject());
}

}
