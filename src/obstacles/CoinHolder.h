#pragma once
// The coin inside a block. When the block breaks the coin leaves it and flies to the
// character. With the run screen's coin counter showing, it arcs up over the character and
// lands in the counter, trailing sparks, and the counter pulses; without one it flies
// straight at the character and touching the character removes it. The coins themselves
// are paid when the block breaks, not when the coin arrives.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class ParticleEffect;
class Transform;
}

class CoinHolder : public engine::Behaviour {
public:
    /// What the coin flies to; none until the coin is released.
    engine::Ref<engine::Transform> target;
    /// Sparks left behind in flight (optional; played from the release on).
    engine::Ref<engine::ParticleEffect> trail;

    /// World units per second of the straight flight.
    static constexpr float kFlightSpeed = 10.0f;
    /// Seconds of game time from the block to the counter.
    static constexpr float kArcTime = 0.75f;
    /// How high above the character the arc passes, world units.
    static constexpr float kArcHeight = 3.5f;
    /// The coin lands this far in front of the camera, world units, under the counter's icon.
    static constexpr float kLandingDepth = 3.0f;
    /// Its size when it lands, a fraction of its size in the block.
    static constexpr float kLandingScale = 0.35f;

    /// Releases the coin: it becomes a root object (so it outlives its block) and flies to
    /// `target`. A null target leaves the coin where it is.
    void MoveToPlayer(engine::Transform* target);
    /// Whether the coin is on its arc to the counter.
    bool Arcing() const { return arcing_; }

    void OnTriggerEnter(engine::Collider& other) override;

protected:
    void Update() override;

private:
    void FlyArc();

    bool arcing_ = false;
    float flown_ = 0.0f;          // seconds on the arc
    engine::vec3 from_{0.0f};     // where the arc began
    engine::vec3 scale_{1.0f};    // size in the block
};
