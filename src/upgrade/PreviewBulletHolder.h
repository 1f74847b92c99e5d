#pragma once
// A bullet of the upgrade screen's preview gun. It flies straight along its own forward axis
// and is gone two seconds after it was fired. Nothing reads its contacts.
#include "engine/core/Component.h"

class PreviewBulletHolder : public engine::Behaviour {
public:
    static constexpr float kSpeed = 15.0f;     // world units per second
    static constexpr float kLifetime = 2.0f;   // seconds of game time
    /// Above this height on the screen (a fraction of it, from the bottom) the bullet is no
    /// longer drawn: it fades out under the gun's figures and never crosses the coin pill.
    float hideAbove = 1.0f;

    /// Moves the bullet on as `seconds` of flight would (at most one unit a frame).
    void Advance(float seconds);

protected:
    void Start() override;
    void Update() override;

private:
    void HideAboveTheLine();
};
