/*
 * Gives game code its hold on one simulated body. While the body has a slot in the physics world,
 * velocity and pose are read from there; otherwise they come from the component's own fields and
 * transform. Moves, forces and torques take another path: they gather in fields here, and the body
 * is listed with the world for its next step. Enabling registers the body; disabling, OnDestroy
 * and the destructor unregister it, and whichever comes first clears the slot, so the others do
 * nothing.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace engine {

Rigidbody::~Rigidbody() {
    if (world_ && worldSlot_ >= 0) world_->Unregister(*this);
}

vec3 Rigidbody::velocity() const { return world_ && worldSlot_ >= 0 ? world_->BodyVelocity(*this) : velocity_; }

void Rigidbody::SetVelocity(const vec3& v) {
    if (world_ && worldSlot_ >= 0) world_->SetBodyVelocity(*this, v);
    else velocity_ = v;
}

vec3 Rigidbody::angularVelocity() const {
    return world_ && worldSlot_ >= 0 ? world_->BodyAngularVelocity(*this) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const vec3& w) {
    if (world_ && worldSlot_ >= 0) world_->SetBodyAngularVelocity(*this, w);
    else angularVelocity_ = w;
}

vec3 Rigidbody::position() const {
    return world_ && worldSlot_ >= 0 ? world_->BodyPosition(*this) : transform().position();
}

quat Rigidbody::rotation() const {
    return world_ && worldSlot_ >= 0 ? world_->BodyRotation(*this) : transform().rotation();
}

// Without a world nothing is listed, but the gathered values stay, and registering lists the body
// anyway.
void Rigidbody::Ask() {
    if (!asked_ && world_ && worldSlot_ >= 0) world_->NoteAsked(*this);
}

void Rigidbody::MovePosition(const vec3& p) {
    // A later call before the step replaces the target, whereas forces add up.
    movePosition_ = p;
    hasMovePosition_ = true;
    Ask();
}

void Rigidbody::MoveRotation(const quat& q) {
    moveRotation_ = glm::normalize(q);
    hasMoveRotation_ = true;
    Ask();
}

void Rigidbody::AddForce(const vec3& force, ForceMode mode) {
    switch (mode) {
    case ForceMode::Force: pendingForce_ += force; break;
    // Turned into a force with the mass at the time of the call: mass 2 and acceleration (0, 3, 0)
    // add (0, 6, 0).
    case ForceMode::Acceleration: pendingForce_ += force * mass.value(); break;
    case ForceMode::Impulse: pendingImpulse_ += force; break;
    case ForceMode::VelocityChange: pendingImpulse_ += force * mass.value(); break;
    }
    Ask();
}

void Rigidbody::AddRelativeForce(const vec3& force, ForceMode mode) { AddForce(rotation() * force, mode); }

void Rigidbody::AddTorque(const vec3& torque, ForceMode mode) {
    // Acceleration and velocity-change torques are taken per unit mass (inertia is not known
    // here); they are close enough for the small pieces that use them.
    switch (mode) {
    case ForceMode::Force: pendingTorque_ += torque; break;
    case ForceMode::Acceleration: pendingTorque_ += torque * mass.value(); break;
    case ForceMode::Impulse: pendingAngularImpulse_ += torque; break;
    case ForceMode::VelocityChange: pendingAngularImpulse_ += torque * mass.value(); break;
    }
    Ask();
}

void Rigidbody::AddForceAtPosition(const vec3& force, const vec3& point, ForceMode mode) {
    AddForce(force, mode);
    // Measured from the centre of mass, where a push causes no spin. A force of (0, 10, 0) applied
    // 2 units along x from it gives a torque of (0, 0, 20).
    vec3 arm = point - (world_ && worldSlot_ >= 0 ? world_->BodyCentreOfMass(*this) : position());
    AddTorque(glm::cross(arm, force), mode);
}

void Rigidbody::AddExplosionForce(float explosionForce, const vec3& explosionPosition, float explosionRadius,
                                  float upwardsModifier, ForceMode mode) {
    const vec3 centre = world_ && worldSlot_ >= 0 ? world_->BodyCentreOfMass(*this) : position();
    const Bounds b = world_ && worldSlot_ >= 0 ? world_->BodyBounds(*this) : Bounds{centre, vec3(0.0f)};
    // An explosion inside the bounds is its own closest point, so the distance is 0 and the
    // strength full.
    const vec3 closest = glm::clamp(explosionPosition, b.min(), b.max());
    const float distance = glm::length(closest - explosionPosition);
    float strength = explosionForce;
    if (explosionRadius > 0.0f) {
        if (distance > explosionRadius) return;
        // Radius 10, distance 4 and force 500 leave 300.
        strength *= 1.0f - distance / explosionRadius;
    }
    vec3 from = explosionPosition - vec3(0.0f, upwardsModifier, 0.0f);
    vec3 dir = centre - from;
    float len = glm::length(dir);
    // When the lowered explosion point falls on the centre there is no direction to take, and the
    // push goes straight up instead of dividing by zero.
    dir = len > 1e-6f ? dir / len : vec3(0.0f, 1.0f, 0.0f);
    // At the closest point, as said: a push beside the centre also sets the body spinning.
    AddForceAtPosition(dir * strength, closest, mode);
}

bool Rigidbody::IsSleeping() const { return world_ && worldSlot_ >= 0 && world_->BodySleeping(*this); }

void Rigidbody::WakeUp() {
    if (world_ && worldSlot_ >= 0) world_->SetBodySleeping(*this, false);
}

void Rigidbody::Sleep() {
    if (world_ && worldSlot_ >= 0) world_->SetBodySleeping(*this, true);
}

void Rigidbody::OnEnable() {
    world_ = &Engine::Current().Service<PhysicsWorld>();
    world_->Register(*this);
}

void Rigidbody::OnDisable() {
    if (world_ && worldSlot_ >= 0) world_->Unregister(*this);
}

void Rigidbody::OnDestroy() {
    if (world_ && worldSlot_ >= 0) world_->Unregister(*this);
}

}
