#include "engine/core/Scene.h"

#include "engine/core/Engine.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace engine {

Scene::Scene(int buildIndex, std::string name) : buildIndex_(buildIndex), name_(std::move(name)) {}

Scene::~Scene() { DestroyAll(); }

GameObject* Scene::Find(std::string_view objectName) const {
    for (GameObject* root : roots_)
        if (root->name == objectName) return root;
    return nullptr;
}

GameObject& Scene::CreateObject(std::string objectName, Transform* parent) {
    auto owned = std::unique_ptr<GameObject>(new GameObject(*this, std::move(objectName)));
    GameObject& g = *owned;
    g.objectIndex_ = objects_.size();
    objects_.push_back(std::move(owned));
    if (awakeSuspended()) {
        g.building_ = true;
        built_.emplace_back(g);
    }
    if (parent) {
        g.transform_->parent_ = parent;
        parent->children_.push_back(g.transform_);
        g.activeInHierarchy_ = parent->gameObject().activeInHierarchy();
    } else {
        roots_.push_back(&g);
    }
    return g;
}

void Scene::AddRoot(GameObject* object) { roots_.push_back(object); }

void Scene::RemoveRoot(GameObject* object) { roots_.erase(std::remove(roots_.begin(), roots_.end(), object), roots_.end()); }

void Scene::RegisterComponent(Component& c) {
    if (!c.receivesFrameCallbacks()) return;
    c.slot_ = int(callbacks_.size());
    callbacks_.push_back(&c);
    if (awakeSuspended()) {
        c.pendingAwake_ = true;
        pendingAwake_.push_back(&c);
    } else if (c.gameObject().activeInHierarchy()) {
        Wake(c);
    }
}

void Scene::Wake(Component& c) {
    if (c.retired_) return;
    if (!c.awoken_) {
        c.awoken_ = true;
        c.Awake();
    }
    if (c.enabled_ && !c.enabledCalled_ && !c.retired_ && c.gameObject().activeInHierarchy()) {
        c.enabledCalled_ = true;
        c.OnEnable();
    }
}

void Scene::EnableCallbacks(Component& c, bool enable) {
    if (enable) {
        Wake(c);
    } else if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        c.OnDisable();
        if (auto* b = dynamic_cast<Behaviour*>(&c)) Engine::Current().routines().StopOwnedBy(b);
    }
}


void Scene::CollectPending(Transform& t, std::vector<Component*>& out) {
    for (auto& c : t.gameObject().components())
        if (c->pendingAwake_) {
            c->pendingAwake_ = false;
            out.push_back(c.get());
        }
    for (Transform* child : t.children()) CollectPending(*child, out);
}

void Scene::ResumeAwake() {
    if (suspend_ == 0 || --suspend_ > 0) return;
    auto pending = std::move(pendingAwake_);
    pendingAwake_.clear();
    auto built = std::move(built_);
    built_.clear();
    // Hierarchy order: each tree made while waiting, depth first from its top (a new object
    // whose parent is older), the tops in the order they were made. Only the new trees are
    // walked, so a template placed under a parent with many children costs its own size.
    std::vector<Component*> ordered;
    ordered.reserve(pending.size());
    for (auto& ref : built) {
        GameObject* g = ref.get();
        if (!g) continue;
        Transform* parent = g->transform_->parent_;
        if (parent && parent->gameObject().building_) continue;
        CollectPending(*g->transform_, ordered);
    }
    for (auto& ref : built)
        if (ref) ref->building_ = false;
    // Components added to older objects while waiting wake after the new trees.
    for (Component* c : pending)
        if (c->pendingAwake_) {
            c->pendingAwake_ = false;
            ordered.push_back(c);
        }
    std::vector<Ref<Component>> refs(ordered.begin(), ordered.end());
    for (auto& ref : refs)
        if (ref && ref->gameObject().activeInHierarchy()) Wake(*ref);
}

void Scene::RunStarts() {
    // Index loop: Start may create objects, whose components then start in this pass too.
    for (size_t i = 0; i < callbacks_.size(); ++i) {
        Component* c = callbacks_[i];
        if (c && !c->started_ && c->awoken_ && c->enabledCalled_ && !c->retired_) {
            c->started_ = true;
            c->Start();
        }
    }
}

#define QUARROW_FOR_EACH_RUNNING(call)                                      \
    for (size_t i = 0, n = callbacks_.size(); i < n; ++i) {                 \
        Component* c = callbacks_[i];                                       \
        if (c && c->started_ && c->enabledCalled_) c->call;                 \
    }

void Scene::RunFixedUpdate() { QUARROW_FOR_EACH_RUNNING(FixedUpdate()) }
void Scene::RunUpdate() { QUARROW_FOR_EACH_RUNNING(Update()) }
void Scene::RunLateUpdate() { QUARROW_FOR_EACH_RUNNING(LateUpdate()) }
void Scene::RunOnGUI() { QUARROW_FOR_EACH_RUNNING(OnGUI()) }
#undef QUARROW_FOR_EACH_RUNNING

void Scene::ForEachActive(const std::function<void(Component&)>& f) {
    for (size_t i = 0; i < callbacks_.size(); ++i) {
        Component* c = callbacks_[i];
        if (c && c->enabledCalled_) f(*c);
    }
}

void Scene::RequestDestroy(Object& object, float delay) {
    if (delay > 0.0f) {
        delayed_.push_back({Time::timeAsDouble() + delay, object.handle()});
        return;
    }
    if (object.destroyRequested()) return;
    object.MarkDestroyRequested();
    destroyQueue_.push_back(object.handle());
}

void Scene::DestroyNow(Object& object) {
    if (auto* g = dynamic_cast<GameObject*>(&object)) DestroyGameObject(*g);
    else if (auto* c = dynamic_cast<Component*>(&object)) DestroyComponent(*c);
}

void Scene::Retire(Component& c) {
    if (c.retired_) return;
    if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        c.OnDisable();
    }
    if (auto* b = dynamic_cast<Behaviour*>(&c)) Engine::Current().routines().StopOwnedBy(b);
    c.retired_ = true;
    if (c.awoken_) c.OnDestroy();
}

void Scene::DestroyGameObject(GameObject& g) {
    if (g.dying_) return;  // a destruction callback asked again for an object on its way out
    g.dying_ = true;
    // Children first.
    auto children = g.transform_->children();
    for (Transform* child : children) DestroyGameObject(child->gameObject());
    for (size_t i = 0; i < g.components_.size(); ++i) Retire(*g.components_[i]);
    // Callbacks may have added children or components while retiring; destroy them too.
    while (!g.transform_->children().empty()) DestroyGameObject(g.transform_->children().back()->gameObject());
    for (auto& c : g.components_) {
        Retire(*c);
        c->ReleaseHandle();
        if (c->slot_ >= 0) {
            callbacks_[size_t(c->slot_)] = nullptr;
            c->slot_ = -1;
            ++nulls_;
        }
    }
    g.ReleaseHandle();
    if (Transform* parent = g.transform_->parent_) {
        auto& siblings = parent->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), g.transform_), siblings.end());
    } else {
        RemoveRoot(&g);
    }
    pendingAwake_.erase(std::remove_if(pendingAwake_.begin(), pendingAwake_.end(),
                                       [&](Component* c) { return &c->gameObject() == &g; }),
                        pendingAwake_.end());
    // Swap-remove from the owner list; freeing the object frees its components.
    size_t index = g.objectIndex_;
    std::unique_ptr<GameObject> owned = std::move(objects_[index]);
    if (index + 1 != objects_.size()) {
        objects_[index] = std::move(objects_.back());
        objects_[index]->objectIndex_ = index;
    }
    objects_.pop_back();
    owned.reset();
}

void Scene::DestroyComponent(Component& c) {
    if (dynamic_cast<Transform*>(&c)) {
        DestroyGameObject(c.gameObject());
        return;
    }
    GameObject& g = c.gameObject();
    Retire(c);
    c.ReleaseHandle();
    if (c.slot_ >= 0) {
        callbacks_[size_t(c.slot_)] = nullptr;
        c.slot_ = -1;
        ++nulls_;
    }
    pendingAwake_.erase(std::remove(pendingAwake_.begin(), pendingAwake_.end(), &c), pendingAwake_.end());
    auto& list = g.components_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);
}

void Scene::ProcessDestroys(double gameTime) {
    if (!delayed_.empty()) {
        std::vector<Delayed> due;
        auto it = std::partition(delayed_.begin(), delayed_.end(), [&](const Delayed& d) { return d.time > gameTime + 1e-9; });
        due.assign(it, delayed_.end());
        delayed_.erase(it, delayed_.end());
        for (auto& d : due)
            if (d.target->target) RequestDestroy(*d.target->target, 0.0f);
    }
    // Destruction callbacks may ask for more destruction: keep going until the queue is empty.
    while (!destroyQueue_.empty()) {
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& h : queue)
            if (h->target) DestroyNow(*h->target);
    }
    Compact();
}

void Scene::Compact() {
    if (nulls_ == 0 || nulls_ * 4 < callbacks_.size()) return;
    size_t out = 0;
    for (Component* c : callbacks_) {
        if (!c) continue;
        c->slot_ = int(out);
        callbacks_[out++] = c;
    }
    callbacks_.resize(out);
    nulls_ = 0;
}

void Scene::DestroyAll() {
    while (!roots_.empty()) DestroyGameObject(*roots_.front());
    destroyQueue_.clear();
    delayed_.clear();
    Compact();
}

}
