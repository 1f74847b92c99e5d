#pragma once
// The merge tutorial: a pointing hand that fades in, presses, slides right and fades out, over
// and over, until the player first picks up a block of the grid. Then it is gone for good.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/routine/Routine.h"
#include "engine/ui/Graphic.h"


namespace Quarrow::MetaUpgrade {

class MetaTutorial : public engine::Behaviour {
public:
    // One cycle of the hand, positions in canvas units local to the hand's parent.
    static constexpr engine::vec3 kStartPosition{-75.0f, -125.0f, 0.0f};
    static constexpr float kEndX = 150.0f;
    static constexpr float kPressedScale = 0.9f;
    static constexpr float kFadeSeconds = 0.5f;
    static constexpr float kPressSeconds = 0.75f;
    static constexpr float kSlideSeconds = 0.75f;

    engine::Ref<engine::Image> hand;  // the first image on this object or below it

    /// Hides the hand, stops the animation and marks the tutorial done. Called by the grid at
    /// every pick-up of a block.
    void StopTutorial();

protected:
    void Awake() override;

private:
    void CompleteTutorial();
    engine::Routine TutorialAnimation();
};

}
