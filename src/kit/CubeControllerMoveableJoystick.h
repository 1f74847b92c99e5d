#pragma once
// A cube driven by a floating joystick: it jumps to where a finger goes down inside its touch
// area, follows a finger that goes past its rim, and goes back home when the finger lifts.
#include "kit/JoystickCube.h"

class CubeControllerMoveableJoystick : public JoystickCube {
public:
    /// The part of the screen where a finger calls the joystick, as fractions of the screen's
    /// width and height from the bottom left.
    engine::vec2 touchAreaMin{0.0f, 0.0f};
    engine::vec2 touchAreaMax{0.5f, 0.6f};

protected:
    void Start() override;
    bool Grabs(engine::vec2 position) const override;
    void Grabbed(engine::vec2 position) override;
    void Released() override;
    void Follow(float distance, float radius) override;

private:
    engine::vec2 home_{0.0f};   // screen pixels
};
