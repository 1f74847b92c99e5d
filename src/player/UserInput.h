#pragma once
// The run scene's touch reader. Once a frame it looks at the first finger on the screen and
// turns it into five class-wide signals and one number: how far the finger is, sideways, from
// where the drag is measured. Nothing else in the run scene reads touches.
//
// The reader's object is inactive as the scene is authored; the opening fade switches it on,
// so no touch is read before the run may begin.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/signal/Signal.h"

class UserInput : public engine::Behaviour {
public:
    /// Set at the first touch-down this reader sees; every run scene has its own reader, so
    /// every run raises OnFirstTouch again.
    bool touchWas = false;

    // ---- class-wide: shared by the whole process, kept across scene loads ----
    /// The first touch-down seen by this reader (once per run scene).
    static engine::Signal<> OnFirstTouch;
    /// Every touch-down, the first one included, after OnFirstTouch.
    static engine::Signal<> OnTouchBegan;
    /// The finger was lifted.
    static engine::Signal<> OnTouchEnded;
    /// The finger moved this frame, after the distance was updated.
    static engine::Signal<> OnTouchMoved;
    /// Every frame with at least one finger down, whatever it did; always last.
    static engine::Signal<> OnTouchContinued;

    /// The finger's sideways distance from `centerTouchPos`, screen pixels, positive to the
    /// right. Not reset from frame to frame: a finger held still keeps its distance.
    static float MoveHorizontalDelta() { return moveHorizontalDelta; }
    /// Makes the finger's present position the drag's new starting point (when a finger is
    /// down) and zeroes the distance.
    static void ResetPositions();

protected:
    void Update() override;

private:
    static float moveHorizontalDelta;       // screen pixels
    static engine::vec2 centerTouchPos;     // screen pixels: where the drag is measured from
    static engine::vec2 lastTouchPos;       // screen pixels: the finger's last moved position
};
