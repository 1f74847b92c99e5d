#pragma once
// What a collision callback receives: the other side of the contact and where it touched.
#include "engine/core/Math.h"

#include <span>

namespace engine {

class Collider;
class Rigidbody;
class GameObject;
class Transform;

/// One point of a contact, in world space.
struct ContactPoint {
    vec3 point{0.0f};
    vec3 normal{0.0f, 1.0f, 0.0f};  // unit, pointing from the other collider toward this one
    float separation = 0.0f;        // negative while the shapes overlap, world units
};

/// Handed to OnCollisionEnter / Stay / Exit. Everything in it is valid for the duration of the
/// callback only (the contact points live in the physics world's per-step buffer).
struct Collision {
    Collider* collider = nullptr;        // the other collider
    Rigidbody* rigidbody = nullptr;      // the other collider's body, or null when it is static
    GameObject* gameObject = nullptr;    // the other collider's object
    Transform* transform = nullptr;      // the other collider's transform
    vec3 relativeVelocity{0.0f};         // the other body's velocity minus this one's, units/s
    std::span<const ContactPoint> contacts;  // empty on exit

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int index) const { return contacts[static_cast<size_t>(index)]; }
};

}
