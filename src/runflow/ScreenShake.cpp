/*
 * Adds a fading sine offset to the camera's position once the Noise stage is done. Shake stores a
 * size, a duration and a countdown; the pipeline callback runs the countdown in unscaled time, and
 * Amplitude turns what is left into the present size. Blast finds the enabled instance through a
 * file-local reference, while a loss arrives by the RunFlow signal.
 */
#include "runflow/ScreenShake.h"

#include "engine/core/Ref.h"
#include "engine/core/Time.h"
#include "runflow/RunFlow.h"

#include <cmath>

namespace {
engine::Ref<ScreenShake> g_current;
}

ScreenShake* ScreenShake::Current() { return g_current.get(); }

void ScreenShake::Blast() {
    if (ScreenShake* shake = Current()) shake->Shake(shake->blastAmplitude, shake->blastTime);
}

void ScreenShake::OnEnable() {
    g_current = *this;
    subscriptions.Add(Quarrow::Managers::RunFlow::OnPlayerLose, this, &ScreenShake::OnLose);
}

void ScreenShake::OnDisable() {
    if (g_current.get() == this) g_current = {};
    left_ = 0.0f;
}

void ScreenShake::OnLose() { Shake(loseAmplitude, loseTime); }

void ScreenShake::Shake(float amplitude, float duration) {
    if (!shakeEnabled || amplitude <= 0.0f || duration <= 0.0f) return;
    // The comparison is with what remains of the running shake, not its starting size: a 0.35
    // shake at half time is down to 0.0875, so a 0.22 blast replaces it.
    if (Amplitude() >= amplitude) return;
    amplitude_ = amplitude;
    duration_ = duration;
    left_ = duration;
    phase_ = 0.0f;
}

void ScreenShake::SetShakeEnabled(bool on) {
    shakeEnabled = on;
    if (!on) left_ = 0.0f;
}

float ScreenShake::Amplitude() const {
    if (left_ <= 0.0f || duration_ <= 0.0f) return 0.0f;
    const float k = left_ / duration_;
    return amplitude_ * k * k;   // dies away quickly, then settles
}

void ScreenShake::PostPipelineStageCallback(engine::VirtualCamera&, engine::CameraStage stage, engine::CameraState& state,
                                            float) {
    if (stage != engine::CameraStage::Noise || left_ <= 0.0f) return;
    // Catches the public flag being cleared directly, without SetShakeEnabled.
    if (!shakeEnabled) {
        left_ = 0.0f;
        return;
    }
    const float dt = engine::Time::unscaledDeltaTime();
    phase_ += dt;
    // Read before the countdown drops, so the first frame gets the full amplitude.
    const float a = Amplitude();
    left_ -= dt;
    // Two wobbles out of step, across and up the screen: no random numbers, so a shake never
    // changes what the game's shared generator deals next.
    const float w = 2.0f * 3.14159265f * frequency * phase_;
    const engine::vec3 right = state.orientation * engine::vec3(1.0f, 0.0f, 0.0f);
    const engine::vec3 up = state.orientation * engine::vec3(0.0f, 1.0f, 0.0f);
    state.position += a * (std::sin(w) * right + 0.7f * std::sin(1.37f * w + 1.1f) * up);
}
