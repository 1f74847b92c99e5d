#pragma once
// A headless world for tests and tools: an engine context stepped frame by frame with a
// fixed frame time and a scripted input source. No window, no GL.
#include "engine/core/Engine.h"
#include "engine/core/EngineDriver.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefab.h"
#include "engine/core/Scene.h"
#include "engine/input/ScriptedInput.h"

#include <functional>

namespace engine {

class World {
public:
    explicit World(float frameTime = 1.0f / 60.0f);
    ~World();

    Engine& engine() { return engine_; }
    Scene& scene() { return engine_.activeScene(); }
    ScriptedInput& input() { return input_; }
    float frameTime() const { return frameTime_; }
    uint64_t frame() const;   // frames run so far (the next frame's events go to frame() + 1)

    void Step(int frames = 1);
    void StepSeconds(float seconds);
    /// Steps until `done` holds or `maxFrames` ran; true when it held.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 100000);
    void LoadScene(int buildIndex) { EngineDriver::LoadSceneNow(engine_, buildIndex); }

    /// Touch helpers, scheduled for the next frame.
    void TouchDown(vec2 p, int finger = 0) { input_.TouchDown(frame() + 1, p, finger); }
    void TouchMove(vec2 p, int finger = 0) { input_.TouchMove(frame() + 1, p, finger); }
    void TouchUp(vec2 p, int finger = 0) { input_.TouchUp(frame() + 1, p, finger); }

private:
    Engine engine_;
    ScriptedInput input_;
    float frameTime_;
};

}
