#pragma once
// A minimal runner: all it does is switch its path follower on.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class SplineFollower;
}

namespace Quarrow::Character {

class Character : public engine::Behaviour {
public:
    /// The path follower on the same object, found when the component starts.
    engine::Ref<engine::SplineFollower> splineFollower;

    void StartMove();

protected:
    void Start() override;
};

}
