/*
 * Reads the first finger once a frame and turns its phase into signals and a drag distance. A
 * touch-down sets the point the drag is measured from, a move measures against it, and a lift
 * zeroes the distance. Values are updated before the matching signal is raised, so listeners can
 * read them at once.
 */
#include "player/UserInput.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"

engine::Signal<> UserInput::OnFirstTouch;
engine::Signal<> UserInput::OnTouchBegan;
engine::Signal<> UserInput::OnTouchEnded;
engine::Signal<> UserInput::OnTouchMoved;
engine::Signal<> UserInput::OnTouchContinued;
float UserInput::moveHorizontalDelta = 0.0f;
engine::vec2 UserInput::centerTouchPos{0.0f};
engine::vec2 UserInput::lastTouchPos{0.0f};

void UserInput::ResetPositions() {
    if (engine::Input::touchCount() > 0) centerTouchPos = engine::Input::GetTouch(0).position;
    // With no finger down the old centre stays, and the last position is drawn back to it to agree
    // with the zero distance.
    lastTouchPos = centerTouchPos;
    moveHorizontalDelta = 0.0f;
}

void UserInput::Update() {
    using engine::TouchPhase;
    if (engine::Input::touchCount() <= 0) return;
    engine::Log::Info("[UserInput] Input.touchCount > 0");

    // Only the first finger steers and fires; a second finger has no say of its own.
    const engine::Touch touch = engine::Input::GetTouch(0);
    switch (touch.phase) {
    case TouchPhase::Began:
        engine::Log::Info("[UserInput] touch.phase == TouchPhase.Began");
        ResetPositions();
        if (!touchWas) {
            engine::Log::Info("[UserInput] !touchWas : OnFirstTouch?.Invoke");
            OnFirstTouch.Raise();
            touchWas = true;
        }
        OnTouchBegan.Raise();
        break;
    case TouchPhase::Ended:
        // Zeroed first, so the continued signal raised later in this same frame also finds no
        // drag.
        moveHorizontalDelta = 0.0f;
        OnTouchEnded.Raise();
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
    case TouchPhase::Canceled:
        break;
    }

    if (touch.phase == TouchPhase::Moved) {
        lastTouchPos = touch.position;
        // A finger put down at x 400 and moved to 520 gives 120; a ResetPositions call then makes
        // 520 the new zero.
        moveHorizontalDelta = lastTouchPos.x - centerTouchPos.x;
        OnTouchMoved.Raise();
    }

    OnTouchContinued.Raise();
}
