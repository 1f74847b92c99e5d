#include "obstacles/ParticleSystemController.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace Quarrow::Controllers {

void ParticleSystemController::OnParticleSystemStopped() {
    // The effect is the last thing its owner shows: once it has played out, the owner goes.
    engine::Transform* parent = transform().parent();
    engine::Object::Destroy(parent ? &parent->gameObject() : &gameObject());
}

}
