#pragma once
// Prefab<T>: a template that builds an object tree and returns its T. Instantiate builds
// it, places the root and wakes every component (Awake, OnEnable) before returning.
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace engine {

template <class T>
class Prefab {
public:
    using Build = std::function<T&()>;
    Prefab() = default;
    Prefab(std::string prefabName, Build build) : name_(std::move(prefabName)), build_(std::move(build)) {}

    explicit operator bool() const { return bool(build_); }
    const std::string& name() const { return name_; }

    /// Builds the tree without waking it (Instantiate wakes it).
    T& BuildAsleep() const {
        if (!build_) throw std::logic_error("Prefab: no template was set for \"" + name_ + "\" (assign it when the scene is built)");
        return build_();
    }

    /// The prefab's root type can be widened: Prefab<Derived> to Prefab<Base>.
    template <class U>
        requires std::is_convertible_v<T*, U*>
    operator Prefab<U>() const {
        auto build = build_;
        return Prefab<U>(name_, [build]() -> U& { return build(); });
    }

private:
    std::string name_;
    Build build_;
};

/// Makes a prefab from a lambda that creates the objects and returns the root component.
template <class F>
auto MakePrefab(std::string name, F&& build) {
    using R = std::remove_reference_t<decltype(build())>;
    return Prefab<R>(std::move(name), std::forward<F>(build));
}

namespace detail {
/// Builds the tree asleep, lets `place` put its root, then wakes it. An exception from the
/// template's build leaves the scene waking new objects again.
template <class T, class Place>
T& BuildAndWake(const Prefab<T>& prefab, Transform* parent, Place&& place) {
    Scene& scene = parent ? parent->gameObject().scene() : Engine::Current().activeScene();
    scene.SuspendAwake();
    T* result = nullptr;
    try {
        result = &prefab.BuildAsleep();
        Transform& root = result->transform().root();
        if (parent) root.SetParent(parent, false);
        place(root);
    } catch (...) {
        scene.ResumeAwake();
        throw;
    }
    scene.ResumeAwake();
    return *result;
}
}

/// Builds the template under `parent` (or as a root) at the world position and rotation.
template <class T>
T& Instantiate(const Prefab<T>& prefab, Transform* parent, const vec3& position, const quat& rotation) {
    return detail::BuildAndWake(prefab, parent, [&](Transform& root) {
        root.SetPosition(position);
        root.SetRotation(rotation);
    });
}

/// Builds the template under `parent` keeping the template's own local placement.
template <class T>
T& Instantiate(const Prefab<T>& prefab, Transform* parent = nullptr) {
    return detail::BuildAndWake(prefab, parent, [](Transform&) {});
}

template <class T>
T& Instantiate(const Prefab<T>& prefab, const vec3& position, const quat& rotation) {
    return Instantiate(prefab, nullptr, position, rotation);
}

}
