#pragma once
// The end of the run: a line across the road a little before its end. When the character
// reaches it, it stops running there and the road's end is announced (SecondPhase of the game
// flow controller), so the finale, at the road's very end, stands in front of it. The line
// moves with the road whenever the level builder rebuilds it.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class SplineComputer;
}
namespace Quarrow::Character {
class PlayerMain;
}

class RoadEnd : public engine::Behaviour {
public:
    engine::Ref<engine::SplineComputer> spline;
    engine::Ref<Quarrow::Character::PlayerMain> player;
    /// Where the character stops: this many road units before the road's end.
    float distanceBeforeEnd = 12.0f;

    /// Road units from the start to the line.
    double stopDistance() const;
    /// Whether the character has reached the line in this scene.
    bool reached() const { return reached_; }

protected:
    void LateUpdate() override;

private:
    bool reached_ = false;
};
