#pragma once
// Removes an effect's owner once the effect has played out: put it on the effect's object,
// whose stop action must be set to call back. A barrel, a broken block or a dead crowd enemy
// then leaves the scene when its effect ends.
#include "engine/core/Component.h"

namespace Quarrow::Controllers {

class ParticleSystemController : public engine::Component {
public:
    /// Destroys the parent object of this component's object (the effect's own object when
    /// it has no parent).
    void OnParticleSystemStopped() override;
};

}
