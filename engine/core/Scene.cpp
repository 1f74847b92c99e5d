#include "engine/core/Scene.h"

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/core/detail/KeptRoom.h"

#include <algorithm>
#include <cstdint>

namespace engine {

namespace {
// The scene's tables start as large as the last scene's on this thread grew.
using SceneRoom = detail::KeptRoom<Scene, 14>;
}

Scene::Scene(int buildIndex, std::string name) : buildIndex_(buildIndex), name_(std::move(name)) {
    // A frame's destructions (a volley's spent shots, a break's pieces going later) fit without
    // the lists growing in play.
    for (auto* list : {&destroyQueue_, &destroyScratch_}) list->reserve(256);
    for (auto* list : {&delayed_, &dueScratch_}) list->reserve(256);
    SceneRoom::Reserve(objects_, roots_, callbacks_, passes_[0], passes_[1], passes_[2], passes_[3], startQueue_,
                       pendingAwake_, built_, builtScratch_, pendingScratch_, orderedScratch_, wakeScratch_);
}

Scene::~Scene() {
    DestroyAll();
    SceneRoom::Keep(objects_, roots_, callbacks_, passes_[0], passes_[1], passes_[2], passes_[3], startQueue_,
                    pendingAwake_, built_, builtScratch_, pendingScratch_, orderedScratch_, wakeScratch_);
}

GameObject* Scene::Find(std::string_view objectName) const {
    for (GameObject* root : roots_)
        if (root && root->name == objectName) return root;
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
        g.transform_->parent_ = parent;  // a new transform: nothing watches it yet
        parent->children_.push_back(g.transform_);
        g.activeInHierarchy_ = parent->gameObject().activeInHierarchy();
    } else {
        AddRoot(&g);
    }
    return g;
}

void Scene::AddRoot(GameObject* object) {
    object->rootIndex_ = roots_.size();
    roots_.push_back(object);
}

void Scene::RemoveRoot(GameObject* object) {
    const size_t at = object->rootIndex_;
    if (at >= roots_.size() || roots_[at] != object) return;
    roots_[at] = nullptr;
    ++rootHoles_;
}

void Scene::CloseUpRoots() const {
    if (rootHoles_ == 0) return;
    size_t out = 0;
    for (GameObject* root : roots_) {
        if (!root) continue;
        root->rootIndex_ = out;
        roots_[out++] = root;
    }
    roots_.resize(out);
    rootHoles_ = 0;
}

void Scene::RegisterComponent(Component& c) {
    if (!c.receivesFrameCallbacks()) return;
    c.slot_ = int(callbacks_.size());
    callbacks_.push_back({&c, c.frameCallbacks_, false});
    for (int pass = 0; pass < 4; ++pass)
        if (c.frameCallbacks_ & (1u << pass)) passes_[pass].push_back(uint32_t(c.slot_));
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
        if (!c.started_) startQueue_.emplace_back(c);
        Refresh(c);
        c.OnEnable();
    }
}

void Scene::EnableCallbacks(Component& c, bool enable) {
    if (enable) {
        Wake(c);
    } else if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        Refresh(c);
        c.OnDisable();
        c.subscriptions.Clear();
        if (c.ranRoutines_) Engine::Current().routines().StopOwnedBy(static_cast<Behaviour*>(&c));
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
    // Swapped with kept lists, not moved out: their memory serves the next template too. A
    // nested wake (Awake instantiating) takes fresh lists.
    std::vector<Component*> pending, ordered;
    std::vector<Ref<GameObject>> built;
    std::vector<Ref<Component>> refs;
    pending.swap(pendingScratch_);
    ordered.swap(orderedScratch_);
    built.swap(builtScratch_);
    refs.swap(wakeScratch_);
    pending.swap(pendingAwake_);
    built.swap(built_);
    // Hierarchy order: each tree made while waiting, depth first from its top (a new object
    // whose parent is older), the tops in the order they were made. Only the new trees are
    // walked, so a template placed under a parent with many children costs its own size.
    ordered.clear();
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
    refs.assign(ordered.begin(), ordered.end());
    for (auto& ref : refs)
        if (ref && ref->gameObject().activeInHierarchy()) Wake(*ref);
    pending.clear();
    ordered.clear();
    built.clear();
    refs.clear();
    pendingScratch_.swap(pending);
    orderedScratch_.swap(ordered);
    builtScratch_.swap(built);
    wakeScratch_.swap(refs);
}

void Scene::Refresh(Component& c) {
    if (c.slot_ >= 0) callbacks_[size_t(c.slot_)].running = c.started_ && c.enabledCalled_ && !c.retired_;
}

void Scene::RunStarts() {
    if (startQueue_.empty()) return;
    // Creation order, as the callback list holds them (a scene load enables in hierarchy order).
    // Slots are unique, so a plain sort keeps that order (and needs no buffer).
    std::sort(startQueue_.begin(), startQueue_.end(), [](const Ref<Component>& a, const Ref<Component>& b) {
        const Component* x = a.get();
        const Component* y = b.get();
        return (x ? x->slot_ : INT32_MAX) < (y ? y->slot_ : INT32_MAX);
    });
    // Index loop: Start may create objects, whose components then start in this pass too.
    PassGuard guard(passDepth_);
    for (size_t i = 0; i < startQueue_.size(); ++i) {
        Component* c = startQueue_[i].get();
        if (c && !c->started_ && c->awoken_ && c->enabledCalled_ && !c->retired_) {
            c->started_ = true;
            Refresh(*c);
            c->Start();
        }
    }
    startQueue_.clear();
}

// Components made during a pass wait for the next one; a slot emptied during it is skipped.
void Scene::RunPass(int pass, void (Component::*call)()) {
    PassGuard guard(passDepth_);
    const std::vector<uint32_t>& list = passes_[pass];
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        const CallbackSlot slot = callbacks_[list[i]];
        if (slot.running) (slot.component->*call)();
    }
}

static_assert(detail::kFixedUpdate == 1 && detail::kUpdate == 2 && detail::kLateUpdate == 4 && detail::kOnGUI == 8,
              "a pass's list is the one of its callback's bit");
void Scene::RunFixedUpdate() { RunPass(0, &Component::FixedUpdate); }
void Scene::RunUpdate() { RunPass(1, &Component::Update); }
void Scene::RunLateUpdate() { RunPass(2, &Component::LateUpdate); }
void Scene::RunOnGUI() { RunPass(3, &Component::OnGUI); }

void Scene::ForEachActive(const std::function<void(Component&)>& f) {
    PassGuard guard(passDepth_);
    for (size_t i = 0; i < callbacks_.size(); ++i) {
        Component* c = callbacks_[i].component;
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
    // An object is a game object or a component.
    if (object.isGameObject()) DestroyGameObject(static_cast<GameObject&>(object));
    else DestroyComponent(static_cast<Component&>(object));
    // Outside the frame's passes (tools, a scene build) the lists may close up now; inside one
    // they wait for the end of the frame so that the pass visits every slot once.
    if (passDepth_ == 0) Compact();
}

void Scene::Retire(Component& c) {
    if (c.retired_) return;
    if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        Refresh(c);
        c.OnDisable();
    }
    c.subscriptions.Clear();
    if (c.ranRoutines_) Engine::Current().routines().StopOwnedBy(static_cast<Behaviour*>(&c));
    c.retired_ = true;
    Refresh(c);
    if (c.awoken_) c.OnDestroy();
    c.subscriptions.Clear();
}

void Scene::DestroyGameObject(GameObject& g) {
    if (g.dying_) return;  // a destruction callback asked again for an object on its way out
    g.dying_ = true;
    // Children first (a copy: each leaves the list as it goes), in recycled memory.
    const Transform::ChildList children = g.transform_->children();
    for (Transform* child : children) DestroyGameObject(child->gameObject());
    for (size_t i = 0; i < g.components_.size(); ++i) Retire(*g.components_[i]);
    // Callbacks may have added children or components while retiring; destroy them too.
    while (!g.transform_->children().empty()) DestroyGameObject(g.transform_->children().back()->gameObject());
    for (auto& c : g.components_) {
        Retire(*c);
        c->ReleaseHandle();
        if (c->slot_ >= 0) {
            callbacks_[size_t(c->slot_)] = {};
            c->slot_ = -1;
            ++nulls_;
        }
    }
    g.ReleaseHandle();
    if (Transform* parent = g.transform_->parent_) {
        auto& siblings = parent->children_;
        auto it = std::find(siblings.begin(), siblings.end(), g.transform_);
        if (it != siblings.end()) siblings.erase(it);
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
    if (&c == &c.transform()) {
        DestroyGameObject(c.gameObject());
        return;
    }
    GameObject& g = c.gameObject();
    Retire(c);
    c.ReleaseHandle();
    if (c.slot_ >= 0) {
        callbacks_[size_t(c.slot_)] = {};
        c.slot_ = -1;
        ++nulls_;
    }
    pendingAwake_.erase(std::remove(pendingAwake_.begin(), pendingAwake_.end(), &c), pendingAwake_.end());
    auto& list = g.components_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);
    g.contactCallbacks_ = 0;
    for (const auto& other : list) g.contactCallbacks_ |= other->contactCallbacks_;
}

void Scene::ProcessDestroys(double gameTime) {
    if (!delayed_.empty()) {
        std::vector<Delayed> due;
        due.swap(dueScratch_);  // kept from frame to frame; a nested call takes a fresh list
        auto it = std::partition(delayed_.begin(), delayed_.end(), [&](const Delayed& d) { return d.time > gameTime + 1e-9; });
        due.assign(std::make_move_iterator(it), std::make_move_iterator(delayed_.end()));
        delayed_.erase(it, delayed_.end());
        for (auto& d : due)
            if (d.target->target) RequestDestroy(*d.target->target, 0.0f);
        due.clear();
        if (dueScratch_.capacity() < due.capacity()) dueScratch_.swap(due);
    }
    // Destruction callbacks may ask for more destruction: keep going until the queue is empty.
    while (!destroyQueue_.empty()) {
        std::vector<std::shared_ptr<detail::Handle>> queue;
        queue.swap(destroyScratch_);
        queue.swap(destroyQueue_);
        for (auto& h : queue)
            if (h->target) DestroyNow(*h->target);
        queue.clear();
        if (destroyScratch_.capacity() < queue.capacity()) destroyScratch_.swap(queue);
    }
    Compact();
}

void Scene::Compact() {
    if (passDepth_ > 0) return;
    if (rootHoles_ * 4 >= roots_.size()) CloseUpRoots();
    if (nulls_ == 0 || nulls_ * 4 < callbacks_.size()) return;
    std::erase_if(startQueue_, [](const Ref<Component>& r) { return !r; });
    size_t out = 0;
    for (const CallbackSlot& slot : callbacks_) {
        if (!slot.component) continue;
        slot.component->slot_ = int(out);
        callbacks_[out++] = slot;
    }
    callbacks_.resize(out);
    nulls_ = 0;
    // The passes' lists keep creation order: each is rebuilt from the closed-up list.
    for (auto& list : passes_) list.clear();
    for (size_t i = 0; i < callbacks_.size(); ++i)
        for (int pass = 0; pass < 4; ++pass)
            if (callbacks_[i].callbacks & (1u << pass)) passes_[pass].push_back(uint32_t(i));
}

namespace {
void CollectTree(Transform& t, std::vector<Ref<Component>>& out) {
    for (auto& c : t.gameObject().components()) out.emplace_back(c.get());
    for (Transform* child : t.children()) CollectTree(*child, out);
}
}

void Scene::DestroyAll() {
    // A scene going away: every component is disabled, then every component is destroyed, and
    // only then is memory freed, so that disable and destroy callbacks (saving the grid,
    // unsubscribing) still find the rest of the scene in place.
    std::vector<Ref<Component>> all;
    CloseUpRoots();
    for (GameObject* root : std::vector<GameObject*>(roots_)) CollectTree(root->transform(), all);
    for (auto& ref : all) {
        if (!ref) continue;
        Component& c = *ref;
        if (c.enabledCalled_ && !c.retired_) {
            c.enabledCalled_ = false;
            Refresh(c);
            c.OnDisable();
        }
        c.subscriptions.Clear();
        if (c.ranRoutines_) Engine::Current().routines().StopOwnedBy(static_cast<Behaviour*>(&c));
    }
    for (auto& ref : all)
        if (ref) Retire(*ref);
    CloseUpRoots();
    while (!roots_.empty()) {
        for (size_t i = 0; i < roots_.size(); ++i)
            if (roots_[i]) DestroyGameObject(*roots_[i]);
        CloseUpRoots();
    }
    destroyQueue_.clear();
    delayed_.clear();
    Compact();
}

}
