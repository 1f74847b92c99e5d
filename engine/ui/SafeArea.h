#pragma once
// Keeps a panel inside the screen's safe area (Screen::safeInsets: notches, rounded corners,
// the home bar): put it on a rect transform under a canvas, and anchor buttons and labels to
// the panel's edges instead of the screen's. Full-screen backdrops stay outside it.
#include "engine/core/Component.h"

namespace engine {

class SafeArea final : public Component {
public:
    /// Fits the rect transform on this object to the safe area of its canvas at once.
    void Apply();

    void Awake() override { Apply(); }
    void LateUpdate() override { Apply(); }   // the screen may turn or resize
};

}
