#pragma once
// Game time. Logic reads time only from here, never from the wall clock, so that headless
// runs and replays are exact.
#include <cstdint>

namespace engine {

class Time {
public:
    /// Seconds of the current frame, scaled (inside FixedUpdate: the fixed step).
    static float deltaTime();
    static float unscaledDeltaTime();
    /// Seconds of scaled game time since the engine started (at the start of this frame).
    static float time();
    static double timeAsDouble();
    /// Seconds of unscaled frame time since the engine started.
    static double realtimeSinceStartup();
    static float fixedDeltaTime() { return kFixedStep; }
    static float timeScale();
    static void SetTimeScale(float scale);
    static uint64_t frameCount();
    static bool inFixedStep();

    static constexpr float kFixedStep = 0.02f;  // seconds

private:
    // Driven by the engine's frame only.
    friend class Engine;
    static void Reset();
    static void BeginFrame(float unscaledDelta);
    static void EnterFixedStep();
    static void ExitFixedStep();
};

}
