#pragma once
// A game object: a named node of the scene with a transform and components.
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/core/Watched.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Scene;

class GameObject final : public Object {
public:
    /// Creates an object in the active scene (as a root, or under `parent`).
    static GameObject& Create(std::string name, Transform* parent = nullptr);
    ~GameObject() override;

    Transform& transform() const { return *transform_; }
    Scene& scene() const { return *scene_; }

    /// The physics layer, 0 to 31: which colliders this object's colliders meet is set per
    /// pair of layers (Physics::IgnoreLayerCollision), and queries can take a mask of layers.
    /// Children do not inherit it. A change takes effect at the next physics step or query.
    Watched<int> layer = 0;

    /// Adds a component. Its Awake and OnEnable run before this returns when the object is
    /// active (and no template or scene is being built).
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent: T must derive from engine::Component");
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        ref.typeTag_ = &detail::kTypeTag<T>;
        ref.contactCallbacks_ = detail::ContactCallbacksOf<T>();
        Attach(std::move(owned), detail::FrameCallbacksOf<T>());
        return ref;
    }

    template <class T> T* GetComponent() const {
        if constexpr (std::is_final_v<T>) {
            // Nothing derives from a final type: its exact tag says it all, with no cast.
            for (auto& c : components_)
                if (c->typeTag_ == &detail::kTypeTag<T>) return static_cast<T*>(c.get());
        } else {
            for (auto& c : components_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    /// Depth first, own object first; active objects only unless told.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* child : transform_->children())
            if (auto* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T> T* GetComponentInParent() const {
        for (const GameObject* g = this; g; g = g->transform_->parent() ? &g->transform_->parent()->gameObject() : nullptr)
            if (auto* t = g->GetComponent<T>()) return t;
        return nullptr;
    }
    /// The contact callbacks (detail::ContactCallback bits) the types of its components have.
    unsigned char contactCallbacks() const { return contactCallbacks_; }

    using ComponentList = std::vector<std::unique_ptr<Component>, detail::PoolAllocator<std::unique_ptr<Component>>>;
    const ComponentList& components() const { return components_; }

    void SetActive(bool active);
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }

    /// Calls the operation registered under `name` on every component of this object.
    void SendMessage(std::string_view name);

    /// Recomputes activation after a change of parent (`wasActive`: before the change).
    void HierarchyActivationChanged(bool wasActive);

private:
    friend class Scene;
    friend class Component;
    GameObject(Scene& scene, std::string name);
    void Attach(std::unique_ptr<Component> component, unsigned char frameCallbacks);
    void PropagateActivation();
    // The objects whose activity changed, in recycled memory (an activation may start another).
    using ChangeList = std::vector<Ref<GameObject>, detail::PoolAllocator<Ref<GameObject>>>;
    void CollectActivationChanges(ChangeList& changed);
    template <class T> void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Transform* child : transform_->children()) child->gameObject().CollectInChildren<T>(out, includeInactive);
    }

    Scene* scene_;
    Transform* transform_;
    size_t objectIndex_ = 0;
    size_t rootIndex_ = 0;   // its place among the scene's roots, while it is one
    bool dying_ = false;
    bool building_ = false;  // made while the scene holds back Awake (a template, a scene load)
    ComponentList components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    unsigned char contactCallbacks_ = 0;
};

// ---- Component lookups, forwarded to the object ----
template <class T> T* Component::GetComponent() const { return gameObject_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }
template <class T> std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return gameObject_->GetComponentsInChildren<T>(includeInactive);
}

}
