#pragma once
// The "+coins" that floats up from a broken block: gold, drawn over everything, rising and
// fading out in under a second, then gone.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class TextLabel;
}

namespace Quarrow::Hud {

class CoinPopup : public engine::Behaviour {
public:
    engine::Ref<engine::TextLabel> label;
    float life = 0.85f;   // seconds of game time
    float rise = 1.3f;    // world units over its life

    /// A popup showing "+`coins`" above the world point `at` (a block's centre).
    static CoinPopup& Spawn(engine::vec3 at, int coins);

protected:
    void Update() override;

private:
    float age_ = 0.0f;
    engine::vec3 start_{0.0f};
};

}
