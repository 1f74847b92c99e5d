#pragma once
// The boss's hit points as a bar under the heads-up display: it comes on when the road ends
// and a boss waits at its end, empties as the boss is hit, and goes once the boss is down. It
// stands in for the number the boss carries along the road, which it hides for the finale.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class GameObject;
class Image;
}
namespace Quarrow::Boss {
class BossHolder;
}

class BossHpBar : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> bar;   // shown for the fight
    engine::Ref<engine::Image> fill;       // its width is the share of hit points left

    /// The share of the boss's hit points left, 0..1 (0 without a boss).
    float Share() const;

protected:
    void OnEnable() override;
    void Update() override;

private:
    void StartFight();

    engine::Ref<Quarrow::Boss::BossHolder> boss_;
    int full_ = 0;   // the boss's hit points as the fight began
};
