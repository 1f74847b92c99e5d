/*
 * Runs the frame and owns what takes part in it: the scene, routines, tweens, services and one
 * waiting scene load. SceneManager's static calls keep builders in a process-wide registry and
 * pass load requests to the current engine, which holds the latest until the end of a frame.
 * LoadSceneNow then tears the old scene down, installs an empty one and runs the builder with
 * Awake held back. Engines nest: each restores the previous current one when destroyed, so they
 * must go in reverse order of creation.
 */
#include "engine/core/Engine.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/tween/Tween.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace engine {
namespace {

Engine* g_current = nullptr;

struct SceneEntry {
    std::string name;
    SceneManager::Builder build;
};

// A function-local static, so Register also works from another file's static initialiser, before
// this file's own globals are set up.
std::map<int, SceneEntry>& Registry() {
    static std::map<int, SceneEntry> registry;
    return registry;
}

}

// ---------------------------------------------------------------- scene manager

void SceneManager::Register(int buildIndex, std::string name, Builder build) {
    Registry()[buildIndex] = {std::move(name), std::move(build)};
}

bool SceneManager::IsRegistered(int buildIndex) { return Registry().count(buildIndex) != 0; }

int SceneManager::sceneCountInBuildSettings() { return int(Registry().size()); }

void SceneManager::LoadScene(int buildIndex) { Engine::Current().RequestLoad(buildIndex, nullptr); }

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
    auto op = std::make_shared<AsyncOperation>();
    op->buildIndex = buildIndex;
    Engine::Current().RequestLoad(buildIndex, op);
    return op;
}

Scene& SceneManager::GetActiveScene() { return Engine::Current().activeScene(); }

// ---------------------------------------------------------------- engine

Engine::Engine()
    : scene_(std::make_unique<Scene>(-1, "Empty")),
      routines_(std::make_unique<RoutineScheduler>()),
      tweens_(std::make_unique<TweenManager>()),
      previous_(g_current) {
    g_current = this;
    Time::Reset();
    Input::Reset();
}

Engine::~Engine() {
    // g_current still names this engine during the teardown, so callbacks run by DestroyAll can
    // reach its routines and services; those go only after the scene's objects.
    tweens_->KillAll(false);
    scene_->DestroyAll();
    routines_->StopAll();
    services_.clear();
    ordered_.clear();
    g_current = previous_;
}

Engine& Engine::Current() {
    if (!g_current) throw std::logic_error("engine: no engine context exists (create an engine::World or a driver first)");
    return *g_current;
}

bool Engine::HasCurrent() { return g_current != nullptr; }

void Engine::AddService(std::type_index key, std::unique_ptr<EngineService> service) {
    EngineService* raw = service.get();
    services_.emplace(key, std::move(service));
    ordered_.push_back(raw);
    // Stable, so services with equal order() keep the order in which they were created.
    std::stable_sort(ordered_.begin(), ordered_.end(), [](auto* a, auto* b) { return a->order() < b->order(); });
}

void Engine::ForEachService(const std::function<void(EngineService&)>& f) {
    // A hook may create another service: walk a copy, in a list kept between calls so that the
    // frame allocates nothing for it (a nested walk takes a list of its own).
    std::vector<EngineService*> snapshot;
    snapshot.swap(serviceScratch_);
    snapshot.assign(ordered_.begin(), ordered_.end());
    for (EngineService* s : snapshot) f(*s);
    serviceScratch_.swap(snapshot);
}

void Engine::RunFrame(float unscaledDelta) {
    Time::BeginFrame(unscaledDelta);
    // The reference holds for the whole frame because a requested load replaces scene_ only in the
    // last step; LoadSceneNow must therefore not be called from a callback inside the frame.
    Scene& scene = *scene_;

    // 1. Input.
    std::vector<InputEvent>& events = events_;
    events.clear();
    if (input_) input_->Poll(Time::frameCount(), events);
    Input::BeginFrame(events);
    for (const auto& e : events) {
        if (e.kind == InputEvent::Kind::Focus) NotifyFocus(e.focused);
        if (e.kind == InputEvent::Kind::Quit) Application::Quit();
    }
    ForEachService([](EngineService& s) { s.OnInput(); });

    // 2. Start.
    scene.RunStarts();

    // 3. Fixed steps.
    accumulator_ += double(Time::deltaTime());
    const double step = Time::kFixedStep;
    // Whole steps are taken and the rest carries over: with a step of 0.02, a delta of 0.05 runs
    // two and leaves 0.01. The tolerance keeps rounding from putting off a step that is due, so
    // the accumulator can dip just below zero.
    while (accumulator_ + 1e-7 >= step) {
        accumulator_ -= step;
        Time::EnterFixedStep();
        scene.RunFixedUpdate();
        ForEachService([](EngineService& s) { s.OnFixedStep(Time::kFixedStep); });
        Time::ExitFixedStep();
    }

    // 4. Update.
    scene.RunUpdate();
    ForEachService([](EngineService& s) { s.OnUpdate(Time::deltaTime()); });

    // 5. Timed routines.
    routines_->ResumeReady();

    // 6. Tweens.
    tweens_->Advance(Time::deltaTime(), Time::unscaledDeltaTime());

    // 7. Late update and the camera rig.
    scene.RunLateUpdate();
    ForEachService([](EngineService& s) { s.OnLateUpdate(Time::deltaTime()); });

    // 8. Immediate-mode GUI, canvas layout and drawing.
    scene.RunOnGUI();
    ForEachService([](EngineService& s) { s.OnRender(); });

    // 9. End of frame: destructions, then a requested scene change.
    scene.ProcessDestroys(Time::timeAsDouble());
    ForEachService([](EngineService& s) { s.OnEndOfFrame(); });
    ApplyPendingLoad();
}

void Engine::RequestLoad(int buildIndex, std::shared_ptr<AsyncOperation> operation) {
    if (!SceneManager::IsRegistered(buildIndex)) {
        Log::Error("SceneManager: no scene is registered under build index " + std::to_string(buildIndex));
        return;
    }
    // The later request wins: whatever was waiting is over, without activating.
    for (PendingLoad& superseded : pending_)
        if (superseded.operation) superseded.operation->isDone = true;
    pending_.clear();
    pending_.push_back({buildIndex, std::move(operation), Time::frameCount()});
}

void Engine::ApplyPendingLoad() {
    if (pending_.empty()) return;
    PendingLoad& p = pending_.front();
    // A plain LoadScene has no operation and goes through at the end of the frame it was asked in.
    // An async one requested at frame count 10 returns early at 10, then waits at 0.9 until
    // allowSceneActivation is true.
    if (p.operation) {
        // Loading in the background takes a frame; then it waits to be allowed in.
        if (p.requestedFrame == Time::frameCount()) return;
        p.operation->progress = 0.9f;
        if (!p.operation->allowSceneActivation) return;
    }
    // Moved out and cleared first, so that a request made while the new scene is being built is
    // kept for a later frame, not wiped; p dangles after the clear.
    PendingLoad load = std::move(p);
    pending_.clear();
    LoadSceneNow(load.buildIndex);
    if (load.operation) {
        load.operation->progress = 1.0f;
        load.operation->isDone = true;
    }
}

void Engine::LoadSceneNow(int buildIndex) {
    auto it = Registry().find(buildIndex);
    // Checked before anything is torn down, so an unknown index leaves the current scene intact.
    if (it == Registry().end())
        throw std::out_of_range("SceneManager: no scene is registered under build index " + std::to_string(buildIndex));
    ForEachService([](EngineService& s) { s.OnSceneUnloading(); });
    tweens_->KillAll(false);
    scene_->DestroyAll();
    // scene_ must already be the new scene when build() runs, since GameObject::Create puts root
    // objects in the active scene.
    scene_ = std::make_unique<Scene>(buildIndex, it->second.name);
    scene_->SuspendAwake();
    try {
        it->second.build();
    } catch (...) {
        scene_->ResumeAwake();
        throw;
    }
    scene_->ResumeAwake();
}

void Engine::NotifyQuit() {
    scene_->ForEachActive([](Component& c) { c.OnApplicationQuit(); });
}

void Engine::NotifyFocus(bool focused) {
    Application::SetFocused(focused);
    scene_->ForEachActive([focused](Component& c) { c.OnApplicationFocus(focused); });
}

}
