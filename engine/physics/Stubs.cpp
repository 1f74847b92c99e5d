// Temporary bodies so that the interface links while the world is being written.
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/core/GameObject.h"

namespace engine {

// World units per second squared, down the Y axis.
vec3 Physics::gravity{0.0f, -9.81f, 0.0f};

Collider::~Collider() = default;
// Looked up through the object tree at each call, so the answer does not depend on registration.
Rigidbody* Collider::attachedRigidbody() const { return GetComponentInParent<Rigidbody>(); }
Bounds Collider::bounds() const { return {}; }
void Collider::OnEnable() {}
void Collider::OnDisable() {}
void Collider::OnDestroy() {}
void BoxCollider::SetCenter(const vec3& c) { center_ = c; ShapeChanged(); }
// A negative size is mirrored per axis: (-2, 1, 3) is kept as (2, 1, 3). The value is stored
// before ShapeChanged() is called.
void BoxCollider::SetSize(const vec3& s) { size_ = glm::abs(s); ShapeChanged(); }
void SphereCollider::SetCenter(const vec3& c) { center_ = c; ShapeChanged(); }
// Same rule as the box: -0.5 is kept as 0.5.
void SphereCollider::SetRadius(float r) { radius_ = r < 0 ? -r : r; ShapeChanged(); }
void MeshCollider::SetConvexPoints(std::vector<vec3> p) { points_ = std::move(p); ShapeChanged(); }
// Only the vertices are passed on, not the triangles. SetConvexPoints takes its list by value, so
// the mesh keeps its own.
void MeshCollider::SetMesh(const Mesh& m) { SetConvexPoints(m.vertices); }

Rigidbody::~Rigidbody() = default;
// Reads back what SetVelocity stored; no step changes it here.
vec3 Rigidbody::velocity() const { return velocity_; }
void Rigidbody::SetVelocity(const vec3& v) { velocity_ = v; }
vec3 Rigidbody::angularVelocity() const { return angularVelocity_; }
void Rigidbody::SetAngularVelocity(const vec3& w) { angularVelocity_ = w; }
vec3 Rigidbody::position() const { return transform().position(); }
quat Rigidbody::rotation() const { return transform().rotation(); }
// Only recorded: position() reads the transform, so it does not show the requested place.
void Rigidbody::MovePosition(const vec3& p) { movePosition_ = p; hasMovePosition_ = true; }
void Rigidbody::MoveRotation(const quat& q) { moveRotation_ = q; hasMoveRotation_ = true; }
// Pushes are discarded, and the pending fields stay at zero.
void Rigidbody::AddForce(const vec3&, ForceMode) {}
void Rigidbody::AddRelativeForce(const vec3&, ForceMode) {}
void Rigidbody::AddTorque(const vec3&, ForceMode) {}
void Rigidbody::AddForceAtPosition(const vec3&, const vec3&, ForceMode) {}
void Rigidbody::AddExplosionForce(float, const vec3&, float, float, ForceMode) {}
// False even straight after Sleep(), which does nothing here.
bool Rigidbody::IsSleeping() const { return false; }
void Rigidbody::WakeUp() {}
void Rigidbody::Sleep() {}
// Leaves world_ null and worldSlot_ at -1, so the body counts as unregistered throughout.
void Rigidbody::OnEnable() {}
void Rigidbody::OnDisable() {}
void Rigidbody::OnDestroy() {}

// Null when the hit has no collider, so callers test it before use.
Transform* RaycastHit::transform() const { return collider ? &collider->transform() : nullptr; }
// Returns false without writing the hit, which therefore still holds whatever the caller put
// there.
bool Physics::Raycast(const Ray&, RaycastHit&, float) { return false; }
bool Physics::Raycast(const vec3&, const vec3&, RaycastHit&, float) { return false; }
bool Physics::RaycastFromScreen(const Camera&, const vec2&, RaycastHit&, float) { return false; }
// The count says how many entries of the span are filled; at 0, none of them may be read.
int Physics::OverlapSphere(const vec3&, float, std::span<Collider*>) { return 0; }

// Has to be complete before the destructor below, because unique_ptr<Impl> needs the full type to
// delete it. The defaulted constructor leaves impl_ null.
struct PhysicsWorld::Impl {};
PhysicsWorld::PhysicsWorld() = default;
PhysicsWorld::~PhysicsWorld() = default;
void PhysicsWorld::OnInput() {}
// A step moves no body, writes no transform and calls no contact callback.
void PhysicsWorld::OnFixedStep(float) {}
void PhysicsWorld::OnSceneUnloading() {}
void PhysicsWorld::Step(float) {}
void PhysicsWorld::Sync() {}
bool PhysicsWorld::Raycast(const Ray&, RaycastHit&, float) { return false; }
int PhysicsWorld::OverlapSphere(const vec3&, float, std::span<Collider*>) { return 0; }
int PhysicsWorld::colliderCount() const { return 0; }
int PhysicsWorld::bodyCount() const { return 0; }
int PhysicsWorld::contactPairCount() const { return 0; }
// Registering hands out no slot, which agrees with the counts above staying at 0.
void PhysicsWorld::Register(Collider&) {}
void PhysicsWorld::Unregister(Collider&) {}
void PhysicsWorld::Register(Rigidbody&) {}
void PhysicsWorld::Unregister(Rigidbody&) {}
void PhysicsWorld::MarkShapeDirty(Collider&) {}
void PhysicsWorld::MarkBodyDirty(Rigidbody&) {}
// The Rigidbody members above answer from their own fields and transform, so they never pass on
// these fixed values.
vec3 PhysicsWorld::BodyVelocity(const Rigidbody&) const { return {}; }
vec3 PhysicsWorld::BodyAngularVelocity(const Rigidbody&) const { return {}; }
vec3 PhysicsWorld::BodyPosition(const Rigidbody&) const { return {}; }
quat PhysicsWorld::BodyRotation(const Rigidbody&) const { return {}; }
void PhysicsWorld::SetBodyVelocity(Rigidbody&, const vec3&) {}
void PhysicsWorld::SetBodyAngularVelocity(Rigidbody&, const vec3&) {}
bool PhysicsWorld::BodySleeping(const Rigidbody&) const { return false; }
void PhysicsWorld::SetBodySleeping(Rigidbody&, bool) {}
Bounds PhysicsWorld::ColliderBounds(const Collider&) const { return {}; }

}
