#pragma once
// Position, rotation and scale of a game object, local to its parent, and the hierarchy.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/detail/Pool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

class Transform final : public Component {
public:
    // ---- local ----
    const vec3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const vec3& p) { localPosition_ = p; Touch(); }
    const quat& localRotation() const { return localRotation_; }
    void SetLocalRotation(const quat& q) { localRotation_ = glm::normalize(q); Touch(); }
    const vec3& localScale() const { return localScale_; }
    void SetLocalScale(const vec3& s) { localScale_ = s; Touch(); }
    void SetLocalScale(float s) { localScale_ = vec3(s); Touch(); }
    vec3 localEulerAngles() const { return math::EulerAngles(localRotation_); }
    void SetLocalEulerAngles(const vec3& degrees) { localRotation_ = math::Euler(degrees); Touch(); }

    // ---- world ----
    vec3 position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }
    void SetPosition(const vec3& p) {
        localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
        Touch();
    }
    quat rotation() const;
    void SetRotation(const quat& q);
    vec3 eulerAngles() const { return math::EulerAngles(rotation()); }
    void SetEulerAngles(const vec3& degrees) { SetRotation(math::Euler(degrees)); }
    vec3 lossyScale() const;
    void SetPositionAndRotation(const vec3& p, const quat& q) {
        SetPosition(p);
        SetRotation(q);
    }

    vec3 forward() const { return rotation() * vec3(0, 0, 1); }
    vec3 right() const { return rotation() * vec3(1, 0, 0); }
    vec3 up() const { return rotation() * vec3(0, 1, 0); }

    mat4 localToWorldMatrix() const;
    mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
    vec3 TransformPoint(const vec3& local) const;
    vec3 InverseTransformPoint(const vec3& world) const;
    vec3 TransformDirection(const vec3& local) const { return rotation() * local; }
    vec3 InverseTransformDirection(const vec3& world) const { return glm::inverse(rotation()) * world; }

    void Translate(const vec3& delta) { SetPosition(position() + delta); }
    void Rotate(const vec3& eulerDegrees) {
        localRotation_ = glm::normalize(localRotation_ * math::Euler(eulerDegrees));
        Touch();
    }
    void LookAt(const vec3& worldPoint, const vec3& up = vec3(0, 1, 0));

    // ---- hierarchy ----
    Transform* parent() const { return parent_; }
    /// Re-parents; with `keepWorld` the world position, rotation and scale stay as they are.
    void SetParent(Transform* parent, bool keepWorld = true);
    int childCount() const { return int(children_.size()); }
    Transform& GetChild(int index) const;   // throws std::out_of_range
    /// The children in order, in recycled memory (an object given its first child asks nothing of the heap).
    using ChildList = std::vector<Transform*, detail::PoolAllocator<Transform*>>;
    const ChildList& children() const { return children_; }
    int GetSiblingIndex() const;
    /// Direct child by name, or a path "a/b/c"; null when absent.
    Transform* Find(std::string_view path) const;
    Transform& root();
    bool IsChildOf(const Transform& other) const;

    bool receivesFrameCallbacks() const override { return false; }

    // ---- changes ----
    /// Every change of a transform's place, turn, size or parent takes the next tick of one
    /// clock shared by all transforms. A copy of the world pose taken at tick T still holds
    /// while ChangedAt() <= T: neither this transform nor any above it changed since.
    static uint64_t changeClock() { return clock_; }
    uint64_t ChangedAt() const {
        uint64_t latest = stamp_;
        for (const Transform* t = parent_; t; t = t->parent_) latest = std::max(latest, t->stamp_);
        return latest;
    }
    /// Watches this transform and every one above it, now and after any re-parenting: from
    /// then on each change to any of them also moves `watchedChanges()`. A service that keeps
    /// copies of many poses that seldom move (the physics world, of its static colliders)
    /// looks at them only when that clock moved. Watching never stops.
    void WatchChanges() {
        for (Transform* t = this; t && !t->watched_; t = t->parent_) t->watched_ = true;
    }
    static uint64_t watchedChanges() { return watchedClock_.load(std::memory_order_relaxed); }

private:
    friend class GameObject;
    friend class Scene;
    void Touch() {
        stamp_ = ++clock_;
        if (watched_) watchedClock_.fetch_add(1, std::memory_order_relaxed);
    }
    static inline uint64_t clock_ = 0;
    static inline std::atomic<uint64_t> watchedClock_{0};
    // In the order the physics world reads them every step (has it changed, is it a root, where
    // is it): the first four share one cache line.
    uint64_t stamp_ = ++clock_;
    Transform* parent_ = nullptr;
    vec3 localPosition_{0.0f};
    vec3 localScale_{1.0f};
    quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    bool watched_ = false;
    ChildList children_;
};

}
