#pragma once
// Scene queries of the active engine's physics world. Queries see triggers, and colliders of
// bodies with collision detection off are skipped. The world is brought up to date with the
// scene (collider sizes, trigger flags, kinematic transforms) before each query.
#include "engine/core/Camera.h"
#include "engine/core/Math.h"

#include <span>

namespace engine {

class Collider;
class Rigidbody;
class Transform;

struct RaycastHit {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the collider's body, null when static
    vec3 point{0.0f};                // world space
    vec3 normal{0.0f};               // surface normal at the point, unit
    float distance = 0.0f;           // from the ray's origin, world units
    Transform* transform() const;
};

class Physics {
public:
    /// Acceleration applied to bodies with `useGravity`, units/s².
    static vec3 gravity;

    /// The first collider along the ray within `maxDistance` (a ray starting inside a collider
    /// does not hit that collider). False, and `hit` untouched, when nothing is hit.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = 1e30f);
    static bool Raycast(const vec3& origin, const vec3& direction, RaycastHit& hit, float maxDistance = 1e30f);
    /// Raycast along the ray from `camera` through a screen point (pixels, origin bottom left).
    static bool RaycastFromScreen(const Camera& camera, const vec2& screenPoint, RaycastHit& hit,
                                  float maxDistance = 1e30f);

    /// Colliders overlapping (or touching) the sphere, written into `results`; returns how many
    /// were written (at most results.size(); any beyond that are dropped). Triggers are
    /// included; colliders come in the order they were created.
    static int OverlapSphere(const vec3& center, float radius, std::span<Collider*> results);
};

}
