#pragma once
// Scene queries of the active engine's physics world. Queries see triggers, and colliders of
// bodies with collision detection off are skipped. The world is brought up to date with the
// scene (collider sizes, trigger flags, kinematic transforms) before each query.
#include "engine/core/Camera.h"
#include "engine/core/Math.h"

#include <cstdint>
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

    // ---- layers (GameObject::layer) ----
    static constexpr int kLayerCount = 32;
    static constexpr uint32_t AllLayers = 0xffffffffu;
    /// Whether colliders on layers `a` and `b` meet (contacts are found and reported) or pass
    /// through each other unseen, at no cost per pair. Every pair of layers meets at first.
    /// Process-wide, like gravity; a change takes effect at the next physics step.
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);
    /// Every pair of layers meets again (tests that changed the matrix).
    static void ResetLayerCollisions();
    /// The layers that `layer` meets, as a mask.
    static uint32_t LayersMetBy(int layer) { return collisionMatrix_[unsigned(layer) & 31u]; }
    static bool LayersMeet(int a, int b) { return (collisionMatrix_[unsigned(a) & 31u] >> (unsigned(b) & 31u)) & 1u; }
    static constexpr uint32_t LayerBit(int layer) { return 1u << (unsigned(layer) & 31u); }
    /// Moves on at every change of the matrix, so that the physics world notices one.
    static uint64_t layerMatrixVersion() { return matrixVersion_; }

    /// The first collider along the ray within `maxDistance` (a ray starting inside a collider
    /// does not hit that collider). False, and `hit` untouched, when nothing is hit.
    /// `layerMask`: only colliders on these layers (LayerBit(n) | ...) are seen.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = 1e30f, uint32_t layerMask = AllLayers);
    static bool Raycast(const vec3& origin, const vec3& direction, RaycastHit& hit, float maxDistance = 1e30f,
                        uint32_t layerMask = AllLayers);
    /// Raycast along the ray from `camera` through a screen point (pixels, origin bottom left).
    static bool RaycastFromScreen(const Camera& camera, const vec2& screenPoint, RaycastHit& hit,
                                  float maxDistance = 1e30f, uint32_t layerMask = AllLayers);

    /// Colliders overlapping (or touching) the sphere, written into `results`; returns how many
    /// were written (at most results.size(); any beyond that are dropped). Triggers are
    /// included; colliders come in the order they were created.
    static int OverlapSphere(const vec3& center, float radius, std::span<Collider*> results,
                             uint32_t layerMask = AllLayers);

private:
    static uint32_t collisionMatrix_[kLayerCount];  // bit b of entry a: layers a and b meet
    static uint64_t matrixVersion_;
};

}
