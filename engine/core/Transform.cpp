/*
 * Turns local poses into world poses and back, and edits the hierarchy. Nothing in world space is
 * cached: each query walks the parent_ links to the root, so its cost grows with depth. World
 * setters go the other way, taking the parents' part out before storing a local value. SetParent
 * keeps three things in step: parent_, the parent's children_ and the scene's list of roots.
 */
#include "engine/core/Transform.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine {

mat4 Transform::localToWorldMatrix() const {
    mat4 local = glm::translate(mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(mat4(1.0f), localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

quat Transform::rotation() const { return parent_ ? glm::normalize(parent_->rotation() * localRotation_) : localRotation_; }

void Transform::SetRotation(const quat& q) {
    // World is parent * local, so the parent's inverse goes on the left to leave the local turn.
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : glm::normalize(q);
    Touch();
}

vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

// A point is carried up the chain one place, turn and size at a time: what the product of
// the matrices does to it, without making them.
vec3 Transform::TransformPoint(const vec3& local) const {
    vec3 p = local;
    for (const Transform* t = this; t; t = t->parent_) p = t->localPosition_ + glm::mat3_cast(t->localRotation_) * (t->localScale_ * p);
    return p;
}

// Back down the chain, each turn undone by its matrix's transpose (the same matrix the way up
// uses, so that a point carried up and down again comes back where it was).
vec3 Transform::InverseTransformPoint(const vec3& world) const {
    // The parents are undone first, outermost to innermost, the reverse of TransformPoint. Scale
    // components must be non-zero, as they divide here.
    const vec3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
    return (glm::transpose(glm::mat3_cast(localRotation_)) * (p - localPosition_)) / localScale_;
}

void Transform::LookAt(const vec3& worldPoint, const vec3& up) {
    vec3 dir = worldPoint - position();
    // Too short to give a direction; the rotation stays as it was.
    if (glm::length(dir) < 1e-6f) return;
    SetRotation(math::LookRotation(dir, up));
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
    if (parent == parent_) return;
    // Checked before anything is changed, so a throw leaves the hierarchy intact. Passing this
    // transform itself is caught too.
    for (Transform* p = parent; p; p = p->parent_)
        if (p == this) throw std::invalid_argument("Transform::SetParent: \"" + gameObject().name + "\" cannot become a child of its own descendant");
    // Read while the old parent is still linked; afterwards these would give the new pose.
    vec3 worldPos = position();
    quat worldRot = rotation();
    vec3 worldScale = lossyScale();
    bool wasActive = gameObject().activeInHierarchy();
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    } else {
        gameObject().scene().RemoveRoot(&gameObject());
    }
    parent_ = parent;
    // WatchChanges stops at the first watched transform, so the flag is cleared to let the walk
    // reach the new parents.
    if (watched_) {  // its new parents move it too
        watched_ = false;
        WatchChanges();
    }
    Touch();
    if (parent_) parent_->children_.push_back(this);
    else gameObject().scene().AddRoot(&gameObject());
    if (keepWorld) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        vec3 parentScale = parent_ ? parent_->lossyScale() : vec3(1.0f);
        // World scale 3 under a parent scale of -2 gives 3 / 2 * -1 = -1.5. A parent scale of 0
        // gives 0, since its sign is 0.
        localScale_ = worldScale / glm::max(glm::abs(parentScale), vec3(1e-6f)) * glm::sign(parentScale);
    }
    gameObject().HierarchyActivationChanged(wasActive);
}

Transform& Transform::GetChild(int index) const {
    if (index < 0 || index >= int(children_.size()))
        throw std::out_of_range("Transform::GetChild: index " + std::to_string(index) + " is outside 0.." +
                                std::to_string(int(children_.size()) - 1) + " of \"" + gameObject().name + "\"");
    return *children_[size_t(index)];
}

int Transform::GetSiblingIndex() const {
    // A root searches an empty list and so gets 0.
    const auto& list = parent_ ? parent_->children_ : ChildList{};
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? 0 : int(it - list.begin());
}

// An empty path returns this transform. The first child with a matching name is taken without
// going back: if only a second "a" holds "b", "a/b" gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : current->children_)
            if (c->gameObject().name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(current);
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

// The walk starts at this transform, so it counts as a child of itself.
bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

}
