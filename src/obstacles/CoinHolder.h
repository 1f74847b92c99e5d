#pragma once
// The coin inside a block. When the block breaks the coin leaves it and flies to the
// character; touching the character removes it. The coins themselves are paid when the
// block breaks, not when the coin arrives.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Transform;
}

class CoinHolder : public engine::Behaviour {
public:
    /// What the coin flies to; none until the coin is released.
    engine::Ref<engine::Transform> target;

    /// World units per second of the flight.
    static constexpr float kFlightSpeed = 10.0f;

    /// Releases the coin: it becomes a root object (so it outlives its block) and flies to
    /// `target`. A null target leaves the coin where it is.
    void MoveToPlayer(engine::Transform* target);

    void OnTriggerEnter(engine::Collider& other) override;

protected:
    void Update() override;
};
