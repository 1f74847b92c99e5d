#pragma once
// The run camera's shake: a short wobble of the camera's position, on a barrel's blast and on
// a loss. It sits on the virtual camera as an extension and moves the camera after the noise
// stage, so the follow and the aim never see it. `shakeEnabled` is the plain switch for the
// player's setting: off, nothing shakes and a shake in progress stops at once.
#include "engine/camera/CameraExtension.h"
#include "engine/core/Math.h"

class ScreenShake : public engine::CameraExtension {
public:
    /// Off: no shake at all (the player's "shake" setting).
    bool shakeEnabled = true;
    float frequency = 18.0f;          // wobbles a second
    float blastAmplitude = 0.22f;     // a barrel's blast: world units, seconds
    float blastTime = 0.3f;
    float loseAmplitude = 0.35f;      // a loss
    float loseTime = 0.5f;

    /// The run scene's shake, or none.
    static ScreenShake* Current();
    /// Shakes the run scene's camera for a barrel's blast, when there is one.
    static void Blast();

    /// Starts a shake of `amplitude` world units that dies away over `duration` seconds of real
    /// time (a slow-motion beat does not stretch it). A weaker one during a stronger does nothing.
    void Shake(float amplitude, float duration);
    /// Switches shaking on or off; off also ends a shake in progress.
    void SetShakeEnabled(bool on);
    /// How far the camera is moved now, world units.
    float Amplitude() const;

    void PostPipelineStageCallback(engine::VirtualCamera& vcam, engine::CameraStage stage, engine::CameraState& state,
                                   float deltaTime) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnLose();

    float amplitude_ = 0.0f;   // at the start of the shake
    float duration_ = 0.0f;
    float left_ = 0.0f;        // seconds still to go
    float phase_ = 0.0f;       // seconds since the shake began
};
