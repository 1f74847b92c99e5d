#pragma once
// The editing view's camera: it orbits a point on the road (yaw and pitch in degrees, distance
// in world units), pans that point and zooms toward it; a top-down mode looks straight down
// the road from above. The panels turn the mouse into these calls.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

class EditorCamera : public engine::Behaviour {
public:
    engine::vec3 target{0.0f, 0.0f, 20.0f};
    float yaw = 35.0f;       // degrees about the up axis, 0 looks along +z
    float pitch = 35.0f;     // degrees down from the horizon
    float distance = 30.0f;  // world units from the target
    bool topDown = false;

    static constexpr float kMinDistance = 3.0f;
    static constexpr float kMaxDistance = 600.0f;

    void Orbit(float yawDegrees, float pitchDegrees);
    /// Moves the target by screen-sized steps: `right` and `up` in pixels of a `viewHeight` view.
    void Pan(float right, float up, float viewHeight);
    /// Wheel notches: positive comes closer.
    void Zoom(float notches);
    /// Looks at a box of the world (centre and half extent) from a distance that shows it whole.
    void Frame(const engine::vec3& centre, float radius);
    /// Places the camera's transform now (LateUpdate does it every frame).
    void Apply();

protected:
    void LateUpdate() override;
};
