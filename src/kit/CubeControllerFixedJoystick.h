#pragma once
// A cube driven by a joystick that stays where it was put: a finger that goes down on the
// joystick's background (or just beside it) steers until it lifts.
#include "kit/JoystickCube.h"

class CubeControllerFixedJoystick : public JoystickCube {
public:
    /// How far around the background a finger still takes the joystick, as a share of its radius.
    float grabReach = 1.3f;

protected:
    void Start() override;
    bool Grabs(engine::vec2 position) const override;
    void Grabbed(engine::vec2 position) override;
    void Released() override;
};
