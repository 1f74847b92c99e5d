/*
 * One shared clock state that BeginFrame advances and the getters read; between EnterFixedStep and
 * ExitFixedStep only deltaTime() and inFixedStep() answer differently.
 */
#include "engine/core/Time.h"

#include <algorithm>

namespace engine {
namespace {
struct TimeState {
    float delta = 0, unscaled = 0, scale = 1;
    double time = 0, real = 0;
    uint64_t frame = 0;
    bool fixed = false;
};
TimeState g;
}

float Time::deltaTime() { return g.fixed ? kFixedStep : g.delta; }
float Time::unscaledDeltaTime() { return g.unscaled; }
float Time::time() { return float(g.time); }
double Time::timeAsDouble() { return g.time; }
double Time::realtimeSinceStartup() { return g.real; }
float Time::timeScale() { return g.scale; }
void Time::SetTimeScale(float scale) { g.scale = std::max(0.0f, scale); }
uint64_t Time::frameCount() { return g.frame; }
bool Time::inFixedStep() { return g.fixed; }

void Time::Reset() { g = TimeState{}; }

void Time::BeginFrame(float unscaledDelta) {
    ++g.frame;
    g.unscaled = unscaledDelta;
    // Scaled once here, so a SetTimeScale made later in the frame reaches deltaTime() at the next
    // BeginFrame: 0.02 s at scale 0.5 gives 0.01.
    g.delta = unscaledDelta * g.scale;
    g.time += g.delta;
    g.real += unscaledDelta;
}

void Time::EnterFixedStep() { g.fixed = true; }
void Time::ExitFixedStep() { g.fixed = false; }

}
