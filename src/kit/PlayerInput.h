#pragma once
// A second touch reader, the two-dimensional sibling of the run scene's: once a frame it looks
// at the first finger and raises class-wide signals, with the finger's offset from where it
// went down. Unlike the run scene's reader it writes no log lines, and its subscribers of
// OnTouchEnded still read the last move's offset (it is zeroed after them).
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/signal/Signal.h"

class PlayerInput : public engine::Behaviour {
public:
    bool touchWas = false;

    // ---- class-wide: shared by the whole process ----
    static engine::Signal<> OnFirstTouch;
    static engine::Signal<> OnTouchBegan;
    static engine::Signal<> OnTouchEnded;
    static engine::Signal<> OnTouchMoved;
    static engine::Signal<> OnTouch;         // every frame with a finger down, always last

    /// The finger's offset from where it went down, screen pixels.
    static engine::vec2 MoveDelta() { return moveDelta; }
    static engine::vec2 LastTouchPos() { return lastTouchPos; }
    /// Where the finger went down, screen pixels.
    static engine::vec2 FirstTouchPos() { return centerTouchPos; }
    /// Makes the finger's present position (when one is down) the start of the offset.
    static void ResetPositions();

protected:
    void Update() override;

private:
    static engine::vec2 moveDelta;
    static engine::vec2 centerTouchPos;
    static engine::vec2 lastTouchPos;
};
