#pragma once
// The engine context: the active scene, the routine scheduler, the tweens, the services
// that modules plug into the frame, and the frame itself (RunFrame), in one place.
#include "engine/routine/Routine.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class Scene;
class TweenManager;
class InputSource;
struct InputEvent;

namespace detail {
// Each service type's number, given the first time it is asked for.
inline size_t NextServiceSlot() {
    static std::atomic<size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}
template <class T> size_t ServiceSlot() {
    static const size_t slot = NextServiceSlot();
    return slot;
}
}

/// A module's part in the frame (physics, animation, camera rig, renderer...). Each hook runs
/// at its stage of RunFrame; services run in ascending `order()` within a stage, the rows of
/// the ServiceOrder table.
class EngineService {
public:
    virtual ~EngineService() = default;
    virtual int order() const { return 0; }
    virtual void OnInput() {}                    // after the frame's touches are known
    virtual void OnFixedStep(float /*step*/) {}  // after FixedUpdate, once per fixed step
    virtual void OnUpdate(float /*dt*/) {}       // after Update (animators, particles)
    virtual void OnLateUpdate(float /*dt*/) {}   // after LateUpdate (the camera rig)
    virtual void OnRender() {}                   // after OnGUI (window driver only draws)
    virtual void OnEndOfFrame() {}               // after destructions took effect
    virtual void OnSceneUnloading() {}           // before the old scene's objects go
};

/// A scene load in the background: activates at the end of a frame once allowed. A later
/// LoadScene or LoadSceneAsync replaces it: it is then done without activating (progress < 1).
class AsyncOperation {
public:
    float progress = 0.0f;            // 0.9 when ready and held back, 1 when done
    bool allowSceneActivation = true;
    bool isDone = false;
    int buildIndex = -1;
};

class SceneManager {
public:
    using Builder = std::function<void()>;
    /// Registers a scene built in code under a build index (process-wide).
    static void Register(int buildIndex, std::string name, Builder build);
    static bool IsRegistered(int buildIndex);
    static int sceneCountInBuildSettings();
    /// Replaces the active scene at the end of this frame.
    static void LoadScene(int buildIndex);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
    static Scene& GetActiveScene();
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static bool HasCurrent();

    Scene& activeScene() { return *scene_; }
    RoutineScheduler& routines() { return *routines_; }
    TweenManager& tweens() { return *tweens_; }

    /// The service of type T, created on first use. Found by a number its type is given once
    /// (a collider asks for the physics world each time it is enabled: every shot).
    template <class T> T& Service() {
        const size_t slot = detail::ServiceSlot<T>();
        if (slot < byType_.size() && byType_[slot]) return static_cast<T&>(*byType_[slot]);
        auto key = std::type_index(typeid(T));
        auto it = services_.find(key);
        T* found;
        if (it == services_.end()) {
            auto owned = std::make_unique<T>();
            found = owned.get();
            AddService(key, std::move(owned));
        } else {
            found = static_cast<T*>(it->second.get());
        }
        if (byType_.size() <= slot) byType_.resize(slot + 1, nullptr);
        byType_[slot] = found;
        return *found;
    }
    template <class T> T* FindService() const {
        const size_t slot = detail::ServiceSlot<T>();
        if (slot < byType_.size() && byType_[slot]) return static_cast<T*>(byType_[slot]);
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    /// Where the frame's input comes from (window events, a script). Not owned.
    void SetInputSource(InputSource* source) { input_ = source; }
    InputSource* inputSource() const { return input_; }

    /// Application quit: OnApplicationQuit of every live component.
    void NotifyQuit();
    void NotifyFocus(bool focused);

private:
    // Driving the engine: the frame, a scene at once, a load asked for (EngineDriver.h).
    friend class EngineDriver;
    friend class SceneManager;
    /// One frame of `unscaledDelta` seconds, in the engine's fixed order.
    void RunFrame(float unscaledDelta);
    /// Loads a scene at once (outside a frame): the start of a run, tests.
    void LoadSceneNow(int buildIndex);
    /// Replaces the active scene at the end of the frame (SceneManager's requests).
    void RequestLoad(int buildIndex, std::shared_ptr<AsyncOperation> operation);

    void AddService(std::type_index key, std::unique_ptr<EngineService> service);
    void ForEachService(const std::function<void(EngineService&)>& f);
    void ApplyPendingLoad();

    std::unique_ptr<Scene> scene_;
    std::unique_ptr<RoutineScheduler> routines_;
    std::unique_ptr<TweenManager> tweens_;
    std::unordered_map<std::type_index, std::unique_ptr<EngineService>> services_;
    std::vector<EngineService*> ordered_;
    std::vector<EngineService*> byType_;  // by detail::ServiceSlot<T>(); null where none is made yet
    std::vector<EngineService*> serviceScratch_;
    std::vector<InputEvent> events_;  // this frame's input, kept from frame to frame
    InputSource* input_ = nullptr;
    double accumulator_ = 0.0;
    struct PendingLoad {
        int buildIndex;
        std::shared_ptr<AsyncOperation> operation;
        uint64_t requestedFrame;
    };
    std::vector<PendingLoad> pending_;   // at most one: the latest request
    Engine* previous_ = nullptr;
};

}
