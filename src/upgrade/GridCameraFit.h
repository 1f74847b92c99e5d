#pragma once
// Keeps the whole merge grid on screen whatever the phone's shape: the camera looks at `aim`
// along its own forward axis from `distance` away, and backs off on a screen too narrow for
// `halfWidth` world units either side of the aim (a 9:19.5 phone), so no cell is cut off.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Quarrow::MetaUpgrade {

class GridCameraFit : public engine::Behaviour {
public:
    engine::vec3 aim{0.0f};      // world point at the middle of the screen
    float distance = 11.5f;      // world units from the aim on a screen wide enough
    float halfWidth = 3.6f;      // world units that must show either side of the aim

    /// The distance the camera needs for the current screen.
    float FittedDistance() const;
    /// Places the camera (on the same object) at once.
    void Fit();

protected:
    void Awake() override { Fit(); }
    void LateUpdate() override { Fit(); }   // the window may change shape
};

}
