/*
 * Slows game time for a held moment, then ramps it back up. Beat notes the scale it found and
 * starts Run, which records each value it sets. Restore closes the beat, both at the routine's end
 * and on disabling.
 */
#include "runflow/SlowMotion.h"

#include "engine/core/Ref.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace {
engine::Ref<SlowMotion> g_current;
}

SlowMotion* SlowMotion::Current() { return g_current.get(); }

void SlowMotion::Play() {
    if (SlowMotion* beat = Current()) beat->Beat();
}

void SlowMotion::OnEnable() { g_current = *this; }

void SlowMotion::OnDisable() {
    if (g_current.get() == this) g_current = {};
    Restore();
}

void SlowMotion::Beat() {
    // A second beat started now would record the slowed scale as the one to return to.
    if (playing_ || !isActiveAndEnabled()) return;
    playing_ = true;
    before_ = engine::Time::timeScale();
    StartRoutine(Run());
}

engine::Routine SlowMotion::Run() {
    set_ = before_ * scale;
    engine::Time::SetTimeScale(set_);
    co_await engine::WaitRealtime(hold);
    for (float t = 0.0f; t < ramp && playing_;) {
        co_await engine::NextFrame();
        t += engine::Time::unscaledDeltaTime();
        if (engine::Time::timeScale() != set_) break;   // paused meanwhile: leave it be
        const float u = std::min(1.0f, t / ramp);
        // From a found scale of 1, halfway up the ramp: 0.3 + 0.7 * 0.5 = 0.65.
        set_ = before_ * (scale + (1.0f - scale) * u);
        engine::Time::SetTimeScale(set_);
    }
    Restore();
}

void SlowMotion::Restore() {
    if (!playing_) return;
    playing_ = false;
    if (engine::Time::timeScale() == set_) engine::Time::SetTimeScale(before_);
}
