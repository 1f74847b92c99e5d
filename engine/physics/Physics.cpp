#include "engine/physics/Physics.h"

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

vec3 Physics::gravity{0.0f, -9.81f, 0.0f};

Transform* RaycastHit::transform() const { return collider ? &collider->transform() : nullptr; }

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) {
    return Engine::Current().Service<PhysicsWorld>().Raycast(ray, hit, maxDistance);
}

bool Physics::Raycast(const vec3& origin, const vec3& direction, RaycastHit& hit, float maxDistance) {
    return Raycast(Ray{origin, direction}, hit, maxDistance);
}

bool Physics::RaycastFromScreen(const Camera& camera, const vec2& screenPoint, RaycastHit& hit, float maxDistance) {
    return Raycast(camera.ScreenPointToRay(screenPoint), hit, maxDistance);
}

int Physics::OverlapSphere(const vec3& center, float radius, std::span<Collider*> results) {
    return Engine::Current().Service<PhysicsWorld>().OverlapSphere(center, radius, results);
}

}
