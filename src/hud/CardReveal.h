#pragma once
// How a result card comes on: it sits on the panel's content and plays each time the content is
// shown. After `beat` seconds of real time (a loss lets the hit land first: the shake, the fall)
// the panel fades in and the card grows into place with a little overshoot; its buttons take
// taps only once it is there. A win's card also throws confetti down the screen.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/routine/Routine.h"

#include <cstdint>
#include <vector>

namespace engine {
class CanvasGroup;
class Image;
class RectTransform;
class Transform;
}

namespace Quarrow::Hud {

class CardReveal : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> card;           // what grows into place
    engine::Ref<engine::CanvasGroup> group;        // the panel's content, faded in
    engine::Ref<engine::RectTransform> confettiArea;   // where confetti falls; none: no confetti
    float beat = 0.0f;        // seconds of real time before the card comes on
    float grow = 0.4f;        // seconds of real time the card takes to grow
    int confettiPieces = 36;

    /// True once the card stands in place and takes taps.
    bool Revealed() const { return revealed_; }

protected:
    void OnEnable() override;

private:
    engine::Routine Reveal();
    void ThrowConfetti();
    float Uniform(float from, float to);

    bool revealed_ = false;
    std::vector<engine::Ref<engine::Image>> confetti_;
    uint32_t noise_ = 0x9E3779B9u;   // confetti draws from its own numbers, never the game's
};

}
