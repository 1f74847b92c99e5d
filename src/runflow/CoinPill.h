#pragma once
// The coin counter at the top of the run screen as the place coins fly to: a broken block's
// coin arcs up over the character and lands in it, and the pill gives a short pulse for each.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"

namespace engine {
class RectTransform;
}

class CoinPill : public engine::Behaviour {
public:
    /// Where on the pill the coins land (the coin icon); the pill itself when none is set.
    engine::Ref<engine::RectTransform> icon;
    float pulseScale = 1.2f;     // the pill's size at the top of a pulse
    float pulseTime = 0.2f;      // seconds of unscaled time, there and back

    /// The pill on screen, or none (headless tests without a canvas, other scenes).
    static CoinPill* Current();

    /// The world point `depth` units in front of the main camera that shows under the icon.
    engine::vec3 LandingPoint(float depth) const;
    /// One pulse; a coin landing during a pulse starts it again from the pill's own size.
    void Pulse();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::vec3 restScale_{1.0f};
    engine::Tween pulse_;
};
