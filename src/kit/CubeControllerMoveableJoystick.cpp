#include "kit/CubeControllerMoveableJoystick.h"

#include "kit/JoystickUI.h"

#include "engine/core/Screen.h"
#include "engine/ui/RectTransform.h"

void CubeControllerMoveableJoystick::Start() {
    if (!joystick) return;
    // At rest the joystick waits at its home, where its background was laid out.
    if (joystick->circleBackground)
        home_ = joystick->circleBackground->anchoredPosition() * joystick->resolutionScaleFactor;
    Released();
}

bool CubeControllerMoveableJoystick::Grabs(engine::vec2 position) const {
    const engine::vec2 screen{float(engine::Screen::width()), float(engine::Screen::height())};
    const engine::vec2 at = position / screen;
    return at.x >= touchAreaMin.x && at.x <= touchAreaMax.x && at.y >= touchAreaMin.y && at.y <= touchAreaMax.y;
}

void CubeControllerMoveableJoystick::Grabbed(engine::vec2 position) {
    circleCenter = engine::vec3(position, 0.0f);
    lastFingerPos = circleCenter;
    joystick->SetIsVisible(true);
}

void CubeControllerMoveableJoystick::Released() {
    circleCenter = engine::vec3(home_, 0.0f);
    lastFingerPos = circleCenter;
    joystick->SetIsVisible(true);
    ShowFinger();
}

void CubeControllerMoveableJoystick::Follow(float distance, float radius) {
    // Dragged past the rim, the joystick comes along: the finger stays on its edge.
    if (distance > radius && distance > 0.0f) circleCenter = lastFingerPos - fingerDirection * (radius / distance);
}
