/*
 * Converts between canvas units and screen pixels for a two-circle joystick. Awake derives the
 * scale factors and then sizes the circles, an order that matters because SetUpJoystick uses the
 * factor for the pixel radius. UpdatePositions later divides pixel positions by the same scale.
 */
#include "kit/JoystickUI.h"

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

void JoystickUI::Awake() {
    if (!canvasScaler) canvasScaler = GetComponentInParent<engine::CanvasScaler>();
    const engine::vec2 reference = canvasScaler ? canvasScaler->referenceResolution : engine::vec2(1080.0f, 1920.0f);
    const float rx = reference.x, ry = reference.y;
    const float w = float(engine::Screen::width()), h = float(engine::Screen::height());
    // The aspect correction cancels the width, so both factors equal h / ry: with a 1080 by 1920
    // reference on a 1080 by 2400 screen, a is 1.25 and so are both scales.
    const float a = (rx / ry) / (w / h);
    if (!canvasGroup) canvasGroup = GetComponent<engine::CanvasGroup>();
    resolutionScaleFactor = engine::vec2(a * w / rx, h / ry);
    joystickParamsScaleFactor = a * w / rx;
    SetUpJoystick(backgroundRadius, touchIconRadius);
}

void JoystickUI::SetIsEnabled(bool enabled) {
    gameObject().SetActive(enabled);
    isEnabled = enabled;
}

void JoystickUI::SetIsVisible(bool visible) {
    if (canvasGroup) canvasGroup->alpha = visible ? 1.0f : 0.0f;
    isVisible = visible;
}

void JoystickUI::SetUpJoystick(float background, float touchIcon) {
    // Only this copy is in pixels: a radius of 150 at scale 1.25 gives 187.5, while the circles
    // keep canvas units.
    backgroundRadiusInPixels = joystickParamsScaleFactor * background;
    if (circleBackground) circleBackground->sizeDelta = engine::vec2(2.0f * background);
    if (circleTouch) circleTouch->sizeDelta = engine::vec2(2.0f * touchIcon);
}

void JoystickUI::UpdatePositions(engine::vec2 circleCenter, engine::vec3 touchPos) {
    if (!isEnabled) return;
    if (circleBackground) circleBackground->SetAnchoredPosition(circleCenter / resolutionScaleFactor);
    if (circleTouch) circleTouch->SetAnchoredPosition(engine::vec2(touchPos) / resolutionScaleFactor);
}
