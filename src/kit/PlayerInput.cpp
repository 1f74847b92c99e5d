/*
 * Turns the first finger's phase into static signals. Positions are stored before the signals that
 * report them, so a handler reads this frame's offset. The positions are shared by all instances,
 * while touchWas belongs to each one.
 */
#include "kit/PlayerInput.h"

#include "engine/input/Input.h"

engine::Signal<> PlayerInput::OnFirstTouch;
engine::Signal<> PlayerInput::OnTouchBegan;
engine::Signal<> PlayerInput::OnTouchEnded;
engine::Signal<> PlayerInput::OnTouchMoved;
engine::Signal<> PlayerInput::OnTouch;
engine::vec2 PlayerInput::moveDelta{0.0f};
engine::vec2 PlayerInput::centerTouchPos{0.0f};
engine::vec2 PlayerInput::lastTouchPos{0.0f};

void PlayerInput::ResetPositions() {
    // With no finger down the old start point stays, and the offset still becomes zero.
    if (engine::Input::touchCount() > 0) centerTouchPos = engine::Input::GetTouch(0).position;
    lastTouchPos = centerTouchPos;
    moveDelta = engine::vec2(0.0f);
}

void PlayerInput::Update() {
    using engine::TouchPhase;
    if (engine::Input::touchCount() <= 0) return;
    const engine::Touch touch = engine::Input::GetTouch(0);
    switch (touch.phase) {
    case TouchPhase::Began:
        ResetPositions();
        if (!touchWas) {
            OnFirstTouch.Raise();
            touchWas = true;
        }
        OnTouchBegan.Raise();
        break;
    case TouchPhase::Ended:
        OnTouchEnded.Raise();
        // OnTouch, raised below in the same frame, already reads zero.
        moveDelta = engine::vec2(0.0f);
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
    case TouchPhase::Canceled:
        break;
    }
    if (touch.phase == TouchPhase::Moved) {
        lastTouchPos = touch.position;
        // Down at (100, 200) and now at (130, 190) gives (30, -10).
        moveDelta = lastTouchPos - centerTouchPos;
        OnTouchMoved.Raise();
    }
    OnTouch.Raise();
}
