#pragma once
// What only drives an engine: a frame, a scene loaded at once, a scene load asked for. The
// frame's drivers (window, headless, browser), the test world and a play session that steps an
// engine itself call these; components ask for scenes through SceneManager.
#include "engine/core/Engine.h"

#include <memory>
#include <utility>

namespace engine {

class EngineDriver {
public:
    /// One frame of `unscaledDelta` seconds, in the engine's fixed order.
    static void RunFrame(Engine& engine, float unscaledDelta) { engine.RunFrame(unscaledDelta); }
    /// Loads a scene at once (outside a frame): the start of a run, tests.
    static void LoadSceneNow(Engine& engine, int buildIndex) { engine.LoadSceneNow(buildIndex); }
    /// Replaces the active scene at the end of the frame, as SceneManager::LoadScene does.
    static void RequestLoad(Engine& engine, int buildIndex, std::shared_ptr<AsyncOperation> operation = nullptr) {
        engine.RequestLoad(buildIndex, std::move(operation));
    }
};

}
