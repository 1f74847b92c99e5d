#pragma once
// Components: the pieces of behaviour attached to game objects. The engine calls the
// lifecycle operations below; a component overrides those it needs.
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/routine/Routine.h"
#include "engine/signal/Signal.h"

#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class GameObject;
class Transform;
class Collider;
struct Collision;
class Component;

namespace detail {
/// The per-frame callbacks a component type has; the scene calls only those.
enum FrameCallback : unsigned char {
    kFixedUpdate = 1,
    kUpdate = 2,
    kLateUpdate = 4,
    kOnGUI = 8,
    kAllFrameCallbacks = 15,
};
// True when T takes the callback from Component unchanged. A redeclaration anywhere below
// Component (public, protected, private or overloaded) makes it false, so doubt means "call".
template <class T> concept InheritsFixedUpdate = requires { { &T::FixedUpdate } -> std::same_as<void (Component::*)()>; };
template <class T> concept InheritsUpdate = requires { { &T::Update } -> std::same_as<void (Component::*)()>; };
template <class T> concept InheritsLateUpdate = requires { { &T::LateUpdate } -> std::same_as<void (Component::*)()>; };
template <class T> concept InheritsOnGUI = requires { { &T::OnGUI } -> std::same_as<void (Component::*)()>; };
template <class T> constexpr unsigned char FrameCallbacksOf() {
    return (InheritsFixedUpdate<T> ? 0 : kFixedUpdate) | (InheritsUpdate<T> ? 0 : kUpdate) |
           (InheritsLateUpdate<T> ? 0 : kLateUpdate) | (InheritsOnGUI<T> ? 0 : kOnGUI);
}

/// The contact callbacks a component type has; the physics world calls only those.
enum ContactCallback : unsigned char {
    kTriggerEnter = 1,
    kTriggerStay = 2,
    kTriggerExit = 4,
    kCollisionEnter = 8,
    kCollisionStay = 16,
    kCollisionExit = 32,
    kAllContactCallbacks = 63,
};
template <class T> concept InheritsTriggerEnter = requires { { &T::OnTriggerEnter } -> std::same_as<void (Component::*)(Collider&)>; };
template <class T> concept InheritsTriggerStay = requires { { &T::OnTriggerStay } -> std::same_as<void (Component::*)(Collider&)>; };
template <class T> concept InheritsTriggerExit = requires { { &T::OnTriggerExit } -> std::same_as<void (Component::*)(Collider&)>; };
template <class T> concept InheritsCollisionEnter = requires { { &T::OnCollisionEnter } -> std::same_as<void (Component::*)(Collision&)>; };
template <class T> concept InheritsCollisionStay = requires { { &T::OnCollisionStay } -> std::same_as<void (Component::*)(Collision&)>; };
template <class T> concept InheritsCollisionExit = requires { { &T::OnCollisionExit } -> std::same_as<void (Component::*)(Collision&)>; };
template <class T> constexpr unsigned char ContactCallbacksOf() {
    return (InheritsTriggerEnter<T> ? 0 : kTriggerEnter) | (InheritsTriggerStay<T> ? 0 : kTriggerStay) |
           (InheritsTriggerExit<T> ? 0 : kTriggerExit) | (InheritsCollisionEnter<T> ? 0 : kCollisionEnter) |
           (InheritsCollisionStay<T> ? 0 : kCollisionStay) | (InheritsCollisionExit<T> ? 0 : kCollisionExit);
}

/// One address per component type: GetComponent of a final type compares it instead of casting.
template <class T> inline constexpr char kTypeTag = 0;
}

class Component : public Object {
public:
    Component();
    ~Component() override;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const { return *transform_; }

    /// A disabled component gets no frame callbacks; its object's other components still do.
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    /// Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    /// Named operations that animation clip events and SendMessage call ("Win", "CanMeMadAgain").
    void RegisterMessage(std::string name, std::function<void()> operation);
    bool ReceiveMessage(std::string_view name);

    // ---- lifecycle, in the order the engine calls it ----
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // ---- events ----
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(Collision&) {}
    virtual void OnCollisionStay(Collision&) {}
    virtual void OnCollisionExit(Collision&) {}
    /// The pointer went down on this object's collider.
    virtual void OnMouseDown() {}
    virtual void OnApplicationQuit() {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnParticleSystemStopped() {}

    /// Does this component receive frame callbacks (Update and friends)? Transforms do not.
    virtual bool receivesFrameCallbacks() const { return true; }
    /// The contact callbacks its type overrides (detail::ContactCallback bits).
    unsigned char contactCallbacks() const { return contactCallbacks_; }
    /// Its exact type's tag (detail::kTypeTag), set when it is added.
    const void* typeTag() const { return typeTag_; }
    /// Whether its Start has run.
    bool started() const { return started_; }

private:
    friend class GameObject;
    friend class Scene;
    friend class Behaviour;
    GameObject* gameObject_ = nullptr;
    Transform* transform_ = nullptr;  // its object's, kept here for the many calls a frame
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;   // OnEnable ran and OnDisable has not
    bool pendingAwake_ = false;
    bool retired_ = false;         // disable and destroy callbacks have run
    int slot_ = -1;                // index in the scene's callback list
    bool ranRoutines_ = false;     // a Behaviour that started a routine: stop its own when it goes
    unsigned char frameCallbacks_ = detail::kAllFrameCallbacks;
    unsigned char contactCallbacks_ = detail::kAllContactCallbacks;
    const void* typeTag_ = nullptr;
    // The fields above are read for every component every frame; declared first, they share
    // a cache line with the end of Object's. Whatever is read less often comes after them.

public:
    /// The signals this component listens to. The engine drops every one of them when the
    /// component is disabled (or its object deactivated) and when it is destroyed, so a
    /// component subscribes in OnEnable (or Start) and never unsubscribes by hand:
    /// `subscriptions.Add(UserInput::OnFirstTouch, this, &Gun::Fire);`
    Subscriptions subscriptions;

private:
    std::unordered_map<std::string, std::function<void()>> messages_;
};

/// A component with timed routines.
class Behaviour : public Component {
public:
    ~Behaviour() override;

    /// Starts a routine owned by this behaviour. Its body runs at once up to its first wait.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
};

}
