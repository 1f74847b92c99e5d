/*
 * Builds game objects, attaches components and spreads activation changes down the hierarchy. An
 * object is active when its own flag is set and its parent, if it has one, is active. SetActive
 * leads to HierarchyActivationChanged, which has the stored states of the subtree updated before
 * any callback runs. Waking components and running their enable and disable callbacks is left to
 * the scene.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

namespace engine {

GameObject& GameObject::Create(std::string name, Transform* parent) {
    // A child joins its parent's scene, which need not be the active one.
    Scene& scene = parent ? parent->gameObject().scene() : Engine::Current().activeScene();
    return scene.CreateObject(std::move(name), parent);
}

GameObject::GameObject(Scene& scene, std::string objectName) : scene_(&scene) {
    isGameObject_ = true;
    name = std::move(objectName);
    auto t = std::make_unique<Transform>();
    transform_ = t.get();
    t->gameObject_ = this;
    t->transform_ = t.get();
    t->awoken_ = true;
    t->typeTag_ = &detail::kTypeTag<Transform>;
    t->contactCallbacks_ = 0;
    // The transform is set up by hand and does not go through Attach, so it is not registered with
    // the scene here; it is the object's first component.
    components_.push_back(std::move(t));
}

GameObject::~GameObject() = default;

void GameObject::Attach(std::unique_ptr<Component> component, unsigned char frameCallbacks) {
    Component& c = *component;
    c.gameObject_ = this;
    c.transform_ = transform_;
    c.frameCallbacks_ = frameCallbacks;
    c.name = name;
    contactCallbacks_ |= c.contactCallbacks_;
    components_.push_back(std::move(component));
    // Last, because registering may run Awake, which needs the fields above and the component in
    // the list.
    scene_->RegisterComponent(c);
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    bool was = activeInHierarchy_;
    activeSelf_ = active;
    HierarchyActivationChanged(was);
}

void GameObject::HierarchyActivationChanged(bool wasActive) {
    Transform* parent = transform_->parent();
    bool now = activeSelf_ && (!parent || parent->gameObject().activeInHierarchy());
    if (now == wasActive && now == activeInHierarchy_) return;
    PropagateActivation();
}

void GameObject::PropagateActivation() {
    // First every object of the subtree takes its new state, then the callbacks run in
    // hierarchy order: a parent's Awake or OnEnable already finds its children active.
    ChangeList changed;
    CollectActivationChanges(changed);
    for (auto& ref : changed) {
        // An earlier callback may have destroyed this object, leaving its Ref empty.
        if (!ref) continue;
        GameObject& g = *ref;
        bool now = g.activeInHierarchy_;
        // Index loop: a callback may add components to this object.
        for (size_t i = 0; i < g.components_.size(); ++i) {
            Component& c = *g.components_[i];
            if (c.retired_ || !c.receivesFrameCallbacks()) continue;
            if (g.activeInHierarchy_ != now) break;  // a callback switched the object again
            if (now) {
                if (!scene_->awakeSuspended()) scene_->Wake(c);
            } else {
                scene_->EnableCallbacks(c, false);
            }
        }
    }
}

void GameObject::CollectActivationChanges(ChangeList& changed) {
    Transform* parent = transform_->parent();
    bool now = activeSelf_ && (!parent || parent->gameObject().activeInHierarchy());
    if (now != activeInHierarchy_) {
        activeInHierarchy_ = now;
        changed.emplace_back(*this);
    }
    // Children follow even when this object did not change (their own flags decide).
    for (Transform* child : transform_->children()) {
        GameObject& g = child->gameObject();
        // Skips a child whose stored state is already right: under a parent turning active, a
        // child with activeSelf_ false stays inactive and its subtree is not walked.
        if ((g.activeSelf_ && now) != g.activeInHierarchy_) g.CollectActivationChanges(changed);
    }
}

void GameObject::SendMessage(std::string_view message) {
    // By index, since an operation may add components and move the list's storage.
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->ReceiveMessage(message);
}

}
