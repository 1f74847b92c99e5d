#pragma once
// Colliders: the shapes the physics world tests. A collider with no rigid body on its object or
// above it is static. Colliders register with the physics world while enabled on an active
// object; disabling or destroying one ends its contacts silently (no exit callbacks).
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Mesh.h"
#include "engine/core/Watched.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Rigidbody;
class PhysicsWorld;

class Collider : public Component {
public:
    enum class Shape { Box, Sphere, ConvexMesh };

    /// A trigger reports OnTrigger* contacts and pushes nothing. May be switched at any time;
    /// the change takes effect at the next physics step or query.
    Watched<bool> isTrigger = false;

    ~Collider() override;

    Shape shape() const { return shape_; }
    /// The rigid body this collider moves with: on its own object or the nearest one above it.
    Rigidbody* attachedRigidbody() const;
    /// The world-space axis-aligned box around the shape, as its transform stands now.
    Bounds bounds() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    explicit Collider(Shape shape) : shape_(shape) {}
    void ShapeChanged() {
        ++shapeVersion_;
        if (worldSlot_ >= 0) NoteSettingChanged();
    }

private:
    friend class PhysicsWorld;
    // Kept by the physics world: what it built from, and where.
    uint64_t shapeVersion() const { return shapeVersion_; }
    int worldSlot() const { return worldSlot_; }  // index in its collider table, -1 when not registered
    Shape shape_;
    uint64_t shapeVersion_ = 1;
    int worldSlot_ = -1;
    PhysicsWorld* world_ = nullptr;
};

/// An axis-aligned box in the object's space (scaled by the object's scale).
class BoxCollider final : public Collider {
public:
    BoxCollider() : Collider(Shape::Box) {}
    BoxCollider(vec3 size, vec3 center = vec3(0.0f)) : Collider(Shape::Box), center_(center), size_(size) {}

    vec3 center() const { return center_; }
    vec3 size() const { return size_; }          // full edge lengths, local units
    void SetCenter(const vec3& center);
    void SetSize(const vec3& size);              // negative components are taken as positive

private:
    vec3 center_{0.0f};
    vec3 size_{1.0f};
};

/// A sphere in the object's space; its radius is scaled by the largest axis of the object's scale.
class SphereCollider final : public Collider {
public:
    SphereCollider() : Collider(Shape::Sphere) {}
    explicit SphereCollider(float radius, vec3 center = vec3(0.0f))
        : Collider(Shape::Sphere), center_(center), radius_(radius) {}

    vec3 center() const { return center_; }
    float radius() const { return radius_; }
    void SetCenter(const vec3& center);
    void SetRadius(float radius);                // negative is taken as positive

private:
    vec3 center_{0.0f};
    float radius_ = 0.5f;
};

/// The convex hull of a point cloud in the object's space (scaled by the object's scale).
/// Concave meshes are treated as their hull.
class MeshCollider final : public Collider {
public:
    MeshCollider() : Collider(Shape::ConvexMesh) {}

    /// The hull of these points. Fewer than four points, or points that span no volume, give a
    /// collider that touches nothing (and logs why).
    void SetConvexPoints(std::vector<vec3> points);
    /// Points that already are the corners of a convex solid (a demolition piece, say): taken
    /// as they are, so no hull has to be worked out. Points inside the solid make it no bigger.
    /// `faces`, when known: the solid's face planes (xyz the outward normal, w the offset no
    /// corner lies beyond), which let a trigger ball be tested against it without GJK.
    void SetConvexHull(std::vector<vec3> corners, std::shared_ptr<const std::vector<vec4>> faces = nullptr);
    /// The same with corners shared with others (every collider of one demolition piece).
    void SetConvexHull(std::shared_ptr<const std::vector<vec3>> corners, std::shared_ptr<const std::vector<vec4>> faces = nullptr);
    /// The hull of the mesh's vertices (copied now; later edits of the mesh are not seen).
    void SetMesh(const Mesh& mesh);
    const std::vector<vec3>& convexPoints() const;
    /// Whether the points were given as a hull's corners (SetConvexHull).
    bool pointsAreHull() const { return pointsAreHull_; }
    const std::shared_ptr<const std::vector<vec4>>& hullFaces() const { return faces_; }

private:
    std::shared_ptr<const std::vector<vec3>> points_;
    std::shared_ptr<const std::vector<vec4>> faces_;
    bool pointsAreHull_ = false;
};

}
