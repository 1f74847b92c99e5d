/*
 * Keeps the process-wide gravity and layer matrix, and passes scene queries on to the current
 * engine's PhysicsWorld. Each matrix edit also raises a version number, so a reader can compare
 * one number instead of 32 rows. The other ray queries build a Ray and end in the overload that
 * takes one.
 */
#include "engine/physics/Physics.h"

#include <cassert>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace engine {

vec3 Physics::gravity{0.0f, -9.81f, 0.0f};

// All 32 rows are spelled out, since one left off would be zero: a layer that meets nothing.
uint32_t Physics::collisionMatrix_[kLayerCount] = {
    AllLayers, AllLayers, AllLayers, AllLayers, AllLayers, AllLayers, AllLayers, AllLayers,
    AllLayers, AllLayers, AllLayers, AllLayers, AllLayers, AllLayers, AllLayers, AllLayers,
    AllLayers, AllLayers, AllLayers, AllLayers, AllLayers, AllLayers, AllLayers, AllLayers,
    AllLayers, AllLayers, AllLayers, AllLayers, AllLayers, AllLayers, AllLayers, AllLayers};

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    assert(a >= 0 && a < kLayerCount && b >= 0 && b < kLayerCount && "Physics: layers are 0 to 31");
    // Keeps the shifts below 32 where asserts are compiled out: layer 33 then acts as layer 1.
    const uint32_t ua = unsigned(a) & 31u, ub = unsigned(b) & 31u;
    if (ignore) {
        // Both rows change so that LayersMeet answers alike in either order: ignoring 3 and 5
        // clears bit 5 of row 3 and bit 3 of row 5.
        collisionMatrix_[ua] &= ~(1u << ub);
        collisionMatrix_[ub] &= ~(1u << ua);
    } else {
        collisionMatrix_[ua] |= 1u << ub;
        collisionMatrix_[ub] |= 1u << ua;
    }
    ++matrixVersion_;
}

uint64_t Physics::matrixVersion_ = 0;

bool Physics::GetIgnoreLayerCollision(int a, int b) { return !LayersMeet(a, b); }

void Physics::ResetLayerCollisions() {
    for (uint32_t& row : collisionMatrix_) row = AllLayers;
    // Counts on rather than restarting at 0, which could match a version already seen.
    ++matrixVersion_;
}

Transform* RaycastHit::transform() const { return collider ? &collider->transform() : nullptr; }

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask) {
    return Engine::Current().Service<PhysicsWorld>().Raycast(ray, hit, maxDistance, layerMask);
}

bool Physics::Raycast(const vec3& origin, const vec3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask) {
    return Raycast(Ray{origin, direction}, hit, maxDistance, layerMask);
}

bool Physics::RaycastFromScreen(const Camera& camera, const vec2& screenPoint, RaycastHit& hit, float maxDistance,
                                uint32_t layerMask) {
    return Raycast(camera.ScreenPointToRay(screenPoint), hit, maxDistance, layerMask);
}

int Physics::OverlapSphere(const vec3& center, float radius, std::span<Collider*> results, uint32_t layerMask) {
    return Engine::Current().Service<PhysicsWorld>().OverlapSphere(center, radius, results, layerMask);
}

}
