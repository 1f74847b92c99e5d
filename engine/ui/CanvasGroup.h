#pragma once
// A group of user-interface objects faded and switched as one: `alpha` multiplies every graphic
// below (nested groups multiply), `interactable` false turns off the buttons below, and
// `blocksRaycasts` false lets taps pass through the graphics below.
#include "engine/core/Component.h"

namespace engine {

class CanvasGroup final : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;

    bool receivesFrameCallbacks() const override { return false; }
};

}
