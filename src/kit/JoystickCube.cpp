/*
 * Turns one finger on the joystick into cube motion. Update claims a finger, steers while it stays
 * down and lets go when it lifts or vanishes. FixedUpdate moves the cube from the direction and
 * coefficient stored by the latest Update. Derived classes decide which touches count and where
 * the centre sits.
 */
#include "kit/JoystickCube.h"

#include "kit/JoystickUI.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"

void JoystickCube::FixedUpdate() {
    const float step = engine::Time::fixedDeltaTime();
    transform().SetPosition(transform().position() + moveDirection * moveCoef * speed * step);
}

void JoystickCube::Update() {
    if (!joystick || !joystick->IsEnabled()) {
        if (finger_ >= 0) Let();
        return;
    }
    const engine::Touch* held = nullptr;
    for (const engine::Touch& t : engine::Input::touches()) {
        // Tested only while no finger is held, so a second touch cannot take over.
        if (finger_ < 0 && t.phase == engine::TouchPhase::Began && Grabs(t.position)) {
            finger_ = t.fingerId;
            Grabbed(t.position);
        }
        if (t.fingerId == finger_) held = &t;
    }
    if (finger_ < 0) return;
    // A finger that vanished from the list was taken by the user interface.
    if (!held || held->phase == engine::TouchPhase::Ended || held->phase == engine::TouchPhase::Canceled) {
        Let();
        return;
    }
    Steer(*held);
}

void JoystickCube::Steer(const engine::Touch& touch) {
    lastFingerPos = engine::vec3(touch.position, 0.0f);
    fingerDirection = lastFingerPos - circleCenter;
    const float distance = glm::length(fingerDirection);
    const float radius = joystick->JoystickScaledBackgroundRadius();
    // With the centre at (200, 200), the finger at (260, 280) and a radius of 200, the distance is
    // 100, the coefficient 0.5 and the direction (0.6, 0, 0.8).
    moveCoef = radius > 0.0f ? std::min(distance / radius, 1.0f) : 0.0f;
    moveDirection = distance > 0.0f ? glm::normalize(engine::vec3(fingerDirection.x, 0.0f, fingerDirection.y)) : engine::vec3(0.0f);
    // Follow may shift the centre, so the circles are drawn after it.
    Follow(distance, radius);
    ShowFinger();
}

void JoystickCube::Let() {
    finger_ = -1;
    moveCoef = 0.0f;
    moveDirection = engine::vec3(0.0f);
    fingerDirection = engine::vec3(0.0f);
    lastFingerPos = circleCenter;
    Released();
}

void JoystickCube::ShowFinger() {
    engine::vec3 offset = lastFingerPos - circleCenter;
    const float radius = joystick->JoystickScaledBackgroundRadius();
    const float length = glm::length(offset);
    if (length > radius && length > 0.0f) offset *= radius / length;
    joystick->UpdatePositions(engine::vec2(circleCenter), circleCenter + offset);
}
