#pragma once
// What the two joystick cubes share: every physics step the cube moves along `moveDirection`
// at `moveCoef` × `speed`. A finger on its joystick sets the direction (screen right is world
// +x, screen up is world +z, away from the camera) and the coefficient (how far the finger is
// from the joystick's centre, as a share of its radius, at most 1). Letting go stops the cube.
//
// The finger is read every frame (touches are per frame; a frame may hold no physics step) and
// the cube moves in the physics step.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

class JoystickUI;

namespace engine {
struct Touch;
}

class JoystickCube : public engine::Behaviour {
public:
    engine::Ref<JoystickUI> joystick;
    float speed = 10.0f;                       // world units per second at a full deflection
    engine::vec3 circleCenter{0.0f};           // screen pixels: the joystick's centre
    engine::vec3 lastFingerPos{0.0f};          // screen pixels
    engine::vec3 fingerDirection{0.0f};        // screen pixels, from the centre to the finger
    float moveCoef = 0.0f;                     // 0..1
    engine::vec3 moveDirection{0.0f};          // unit length, or zero

    engine::vec3 MoveDirection() const { return moveDirection; }
    /// The finger driving the cube, or -1.
    int finger() const { return finger_; }

protected:
    void FixedUpdate() override;
    void Update() override;

    /// Whether a finger that went down at `position` (screen pixels) takes this joystick.
    virtual bool Grabs(engine::vec2 position) const = 0;
    /// A finger took the joystick.
    virtual void Grabbed(engine::vec2 position) = 0;
    /// The finger let go (lifted, cancelled, or taken by the user interface).
    virtual void Released() = 0;
    /// After the direction was taken from the finger: a floating joystick follows a finger that
    /// went past its rim.
    virtual void Follow(float /*distance*/, float /*radius*/) {}

    /// Places the joystick's circles: the icon at the finger, kept inside the background.
    void ShowFinger();

private:
    void Steer(const engine::Touch& touch);
    void Let();
    int finger_ = -1;
};
