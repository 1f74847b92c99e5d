/*
 * Ties colliders to the physics world and holds their shape data. Enabling registers a collider;
 * disabling, destroying or destructing it unregisters it, and the slot test lets whichever comes
 * later do nothing. The setters store new shape values and end in ShapeChanged, which raises the
 * shape version, while bounds is worked out afresh from the transform at each call.
 */
#include "engine/physics/Collider.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/detail/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <limits>

namespace engine {

Collider::~Collider() {
    if (world_ && worldSlot_ >= 0) world_->Unregister(*this);
}

// While registered, the world's own record answers; otherwise the parents are searched.
Rigidbody* Collider::attachedRigidbody() const {
    if (world_ && worldSlot_ >= 0) return world_->AttachedBody(*this);
    return GetComponentInParent<Rigidbody>();
}

Bounds Collider::bounds() const {
    const Transform& t = transform();
    const vec3 pos = t.position();
    const quat rot = t.rotation();
    const vec3 scale = t.lossyScale();
    const glm::mat3 r = glm::mat3_cast(rot);
    const glm::mat3 absR(glm::abs(r[0]), glm::abs(r[1]), glm::abs(r[2]));
    Bounds b;
    switch (shape_) {
    case Shape::Box: {
        auto& box = static_cast<const BoxCollider&>(*this);
        b.center = pos + rot * (box.center() * scale);
        // The absolute rotation matrix gives the tightest world box round the turned one: half
        // edges (1, 2, 1) turned 90 degrees about z become (2, 1, 1).
        b.extents = absR * (glm::abs(box.size() * scale) * 0.5f);
        break;
    }
    case Shape::Sphere: {
        auto& sphere = static_cast<const SphereCollider&>(*this);
        vec3 s = glm::abs(scale);
        b.center = pos + rot * (sphere.center() * scale);
        // Radius 0.5 under scale (1, -3, 2) gives 1.5 on each axis.
        b.extents = vec3(sphere.radius() * std::max({s.x, s.y, s.z}));
        break;
    }
    case Shape::ConvexMesh: {
        auto& mesh = static_cast<const MeshCollider&>(*this);
        // Without this exit lo and hi would keep their starting values, and the extents would come
        // out as minus infinity.
        if (mesh.convexPoints().empty()) {
            b.center = pos;
            break;
        }
        vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
        for (const vec3& p : mesh.convexPoints()) {
            vec3 w = pos + rot * (p * scale);
            lo = glm::min(lo, w);
            hi = glm::max(hi, w);
        }
        b.center = (lo + hi) * 0.5f;
        b.extents = (hi - lo) * 0.5f;
        break;
    }
    }
    return b;
}

void Collider::OnEnable() {
    world_ = &Engine::Current().Service<PhysicsWorld>();
    world_->Register(*this);
}

void Collider::OnDisable() {
    if (world_ && worldSlot_ >= 0) world_->Unregister(*this);
}

void Collider::OnDestroy() {
    if (world_ && worldSlot_ >= 0) world_->Unregister(*this);
}

void BoxCollider::SetCenter(const vec3& center) {
    if (center == center_) return;
    center_ = center;
    ShapeChanged();
}

void BoxCollider::SetSize(const vec3& size) {
    // The sign goes before the comparison, so (-1, 1, 1) on a unit box counts as no change.
    vec3 s = glm::abs(size);
    if (s == size_) return;
    size_ = s;
    ShapeChanged();
}

void SphereCollider::SetCenter(const vec3& center) {
    if (center == center_) return;
    center_ = center;
    ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
    float r = radius < 0.0f ? -radius : radius;
    if (r == radius_) return;
    radius_ = r;
    ShapeChanged();
}

const std::vector<vec3>& MeshCollider::convexPoints() const {
    static const std::vector<vec3> none;
    return points_ ? *points_ : none;
}

void MeshCollider::SetConvexPoints(std::vector<vec3> points) {
    points_ = std::make_shared<const std::vector<vec3>>(std::move(points));
    pointsAreHull_ = false;
    // The old face planes describe the earlier corners and must not outlive them.
    faces_ = nullptr;
    ShapeChanged();
}

void MeshCollider::SetConvexHull(std::vector<vec3> corners, std::shared_ptr<const std::vector<vec4>> faces) {
    SetConvexHull(std::make_shared<const std::vector<vec3>>(std::move(corners)), std::move(faces));
}

void MeshCollider::SetConvexHull(std::shared_ptr<const std::vector<vec3>> corners, std::shared_ptr<const std::vector<vec4>> faces) {
    points_ = std::move(corners);
    pointsAreHull_ = true;
    faces_ = std::move(faces);
    ShapeChanged();
}

void MeshCollider::SetMesh(const Mesh& mesh) { SetConvexPoints(mesh.vertices); }

}
