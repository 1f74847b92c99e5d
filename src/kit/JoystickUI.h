#pragma once
// An on-screen joystick: a background circle and a touch icon on a canvas, sized from radii in
// canvas units and placed from screen positions in pixels. The canvas scales with the screen's
// height, so one canvas unit is h / ry screen pixels on a screen h pixels tall.
//
// The two circles are anchored at the canvas's bottom-left corner, so that a screen position
// divided by the scale factor is their anchored position.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class CanvasGroup;
class CanvasScaler;
class RectTransform;
}

class JoystickUI : public engine::Behaviour {
public:
    engine::Ref<engine::RectTransform> circleBackground;
    engine::Ref<engine::RectTransform> circleTouch;
    float touchIconRadius = 0.0f;        // canvas units, 0..360: "Touch icon radius in reference resolution"
    float backgroundRadius = 0.0f;       // canvas units, 0..360: "Background radius in reference resolution"
    float backgroundRadiusInPixels = 0.0f;
    bool isEnabled = true;
    bool isVisible = false;
    engine::Ref<engine::CanvasScaler> canvasScaler;
    engine::Ref<engine::CanvasGroup> canvasGroup;   // on the same object when not set
    engine::vec2 resolutionScaleFactor{1.0f};       // screen pixels per canvas unit, x and y
    float joystickParamsScaleFactor = 1.0f;         // screen pixels per canvas unit, for sizes

    static constexpr float kMaxRadius = 360.0f;

    /// The background's radius in screen pixels.
    float JoystickScaledBackgroundRadius() const { return backgroundRadiusInPixels; }

    bool IsEnabled() const { return isEnabled; }
    /// Activates or deactivates the joystick's object.
    void SetIsEnabled(bool enabled);
    bool IsVisible() const { return isVisible; }
    /// Shows (opacity 1) or hides (opacity 0) the joystick through its canvas group.
    void SetIsVisible(bool visible);

    /// Sizes both circles: diameters of twice the radii, canvas units.
    void SetUpJoystick(float backgroundRadius, float touchIconRadius);
    /// Places the background at `circleCenter` and the icon at `touchPos` (screen pixels; the
    /// touch's third component is ignored). Does nothing while the joystick is disabled.
    void UpdatePositions(engine::vec2 circleCenter, engine::vec3 touchPos);

protected:
    void Awake() override;
};
