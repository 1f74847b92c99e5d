/*
 * Fixes the joystick's centre once at start, in screen pixels, and afterwards only tests touches
 * against it and redraws the icon.
 */
#include "kit/CubeControllerFixedJoystick.h"

#include "kit/JoystickUI.h"

#include "engine/ui/RectTransform.h"

void CubeControllerFixedJoystick::Start() {
    if (!joystick) return;
    // The joystick's home is where its background was laid out.
    if (joystick->circleBackground)
        circleCenter = engine::vec3(joystick->circleBackground->anchoredPosition() * joystick->resolutionScaleFactor, 0.0f);
    lastFingerPos = circleCenter;
    joystick->SetIsVisible(true);
    ShowFinger();
}

bool CubeControllerFixedJoystick::Grabs(engine::vec2 position) const {
    // With a radius of 100 pixels and a reach of 1.3, a touch 130 pixels from the centre still
    // counts.
    return glm::length(position - engine::vec2(circleCenter)) <= joystick->JoystickScaledBackgroundRadius() * grabReach;
}

void CubeControllerFixedJoystick::Grabbed(engine::vec2) {}

void CubeControllerFixedJoystick::Released() { ShowFinger(); }
