#include "obstacles/BossBulletHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "engine/tween/Tween.h"
#include "player/PlayerMain.h"
#include "runflow/RunFlow.h"

namespace Quarrow::Boss {

void BossBulletHolder::Awake() {
    myTransform = &transform();
    myMesh = GetComponentInChildren<engine::MeshRenderer>(true);
}

void BossBulletHolder::Start() {
    if (myMesh) {
        // The ball rolls toward the character: one turn backwards about x every period.
        engine::Transform& mesh = myMesh->transform();
        const engine::quat rest = mesh.localRotation();
        engine::Ref<engine::Transform> meshRef(mesh);
        engine::DOTween::To<float>([] { return 0.0f; },
                                   [meshRef, rest](float angle) {
                                       if (meshRef) meshRef->SetLocalRotation(rest * engine::math::Euler(angle, 0.0f, 0.0f));
                                   },
                                   -360.0f, kSpinPeriod)
            .SetEase(engine::Ease::Linear)
            .SetLoops(-1, engine::LoopType::Restart)
            .SetTarget(mesh);
    }
    engine::Object::Destroy(&gameObject(), kLifetime);
}

void BossBulletHolder::Update() {
    engine::Transform& t = transform();
    // Down the road, never more than one unit in a frame.
    const engine::vec3 p = t.position();
    t.SetPosition(engine::math::MoveTowards(p, p - engine::vec3(0.0f, 0.0f, 1.0f), speed * engine::Time::deltaTime()));
}

void BossBulletHolder::OnTriggerEnter(engine::Collider& other) {
    if (other.gameObject().GetComponent<Quarrow::Character::PlayerMain>() && Quarrow::Managers::RunFlow::active)
        Quarrow::Managers::RunFlow::active->Lose();
}

void BossBulletHolder::Destroy() {
    if (OnDeath) OnDeath();
    speed = 0.0f;
    if (myMesh) {
        // A ball drawn on the bullet's own object is switched off alone, so that the effect
        // below it can still show.
        if (&myMesh->gameObject() == &gameObject()) myMesh->SetEnabled(false);
        else myMesh->gameObject().SetActive(false);
    }
    if (auto* own = GetComponent<engine::Collider>()) own->SetEnabled(false);
    if (deathParticle) deathParticle->gameObject().SetActive(true);
}

}
