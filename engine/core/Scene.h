#pragma once
// A scene: owns its game objects, keeps the components in creation order for the frame's
// callbacks, and carries out destruction at the end of the frame.
#include "engine/core/GameObject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Scene {
public:
    Scene(int buildIndex, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    int buildIndex() const { return buildIndex_; }
    const std::string& name() const { return name_; }
    const std::vector<GameObject*>& rootObjects() const {
        CloseUpRoots();
        return roots_;
    }
    size_t objectCount() const { return objects_.size(); }

    template <class T> T* FindObjectOfType(bool includeInactive = false) const {
        for (GameObject* root : roots_)
            if (root)
                if (auto* t = root->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (GameObject* root : roots_) {
            if (!root) continue;
            auto part = root->GetComponentsInChildren<T>(includeInactive);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }
    /// A root object by name (null when absent).
    GameObject* Find(std::string_view name) const;

    // ---- building ----
    /// While suspended, new components wait; ResumeAwake wakes them in hierarchy order.
    void SuspendAwake() { ++suspend_; }
    void ResumeAwake();
    bool awakeSuspended() const { return suspend_ > 0; }

    /// Calls `f` for every live, awake component on an active object, in creation order.
    void ForEachActive(const std::function<void(Component&)>& f);

private:
    // The engine's side of a scene: the frame's passes, creation and destruction. Game code
    // reaches them through GameObject, Component, Object::Destroy and the engine's frame.
    friend class Engine;
    friend class Object;
    friend class GameObject;
    friend class Component;
    friend class Transform;
    // ---- the frame ----
    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void RunOnGUI();
    void RequestDestroy(Object& object, float delay);
    void DestroyNow(Object& object);
    /// Carries out the destructions asked for during the frame and those whose delay is over.
    void ProcessDestroys(double gameTime);
    void DestroyAll();

    // ---- used by objects ----
    GameObject& CreateObject(std::string name, Transform* parent);
    void AddRoot(GameObject* object);
    void RemoveRoot(GameObject* object);
    void RegisterComponent(Component& component);
    void Wake(Component& component);           // Awake (once) and OnEnable
    void EnableCallbacks(Component& component, bool enable);

    struct Delayed {
        double time;
        std::shared_ptr<detail::Handle> target;
    };
    void DestroyGameObject(GameObject& object);
    void DestroyComponent(Component& component);
    void Retire(Component& component);  // disable + destroy callbacks, no memory change
    void Compact();
    static void CollectPending(Transform& t, std::vector<Component*>& out);

    int buildIndex_;
    std::string name_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    // In the order they became roots. A root that goes leaves a hole (its place is kept in
    // the object), closed up with the others at the end of the frame.
    mutable std::vector<GameObject*> roots_;
    mutable size_t rootHoles_ = 0;
    void CloseUpRoots() const;
    struct CallbackSlot {
        Component* component = nullptr;  // null where destroyed
        unsigned char callbacks = 0;     // the frame callbacks its type has
        bool running = false;            // started and enabled: frame callbacks go to it
    };
    void Refresh(Component& component);  // after its started / enabled state changed

    // Creation order: every component that takes lifecycle callbacks. The frame passes read
    // only their own lists of places in it, so that a pass visits just the components whose
    // type has that callback (most components have none, many have one).
    std::vector<CallbackSlot> callbacks_;
    std::vector<uint32_t> passes_[4];  // per frame callback (bit order), places in callbacks_
    void RunPass(int pass, void (Component::*call)());
    std::vector<Ref<Component>> startQueue_;   // enabled and not yet started
    int passDepth_ = 0;                        // >0 while a pass walks callbacks_
    struct PassGuard {
        int& depth;
        explicit PassGuard(int& d) : depth(d) { ++depth; }
        ~PassGuard() { --depth; }
    };
    std::vector<Component*> pendingAwake_;
    std::vector<Ref<GameObject>> built_;          // objects made while Awake is held back
    std::vector<std::shared_ptr<detail::Handle>> destroyQueue_;
    // Lists a frame fills and empties, kept so that steady play does not allocate.
    std::vector<Component*> pendingScratch_, orderedScratch_;
    std::vector<Ref<GameObject>> builtScratch_;
    std::vector<Ref<Component>> wakeScratch_;
    std::vector<std::shared_ptr<detail::Handle>> destroyScratch_;
    std::vector<Delayed> delayed_;
    std::vector<Delayed> dueScratch_;
    int suspend_ = 0;
    size_t nulls_ = 0;
};

}
