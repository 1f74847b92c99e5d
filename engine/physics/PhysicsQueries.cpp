// Queries: rays and sphere overlaps against the world as it stands (brought up to date first).
#include "engine/physics/detail/WorldImpl.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Finds the nearest hit by running three groups of objects through one callback: Bullet's world,
// the triggers, then the kept-out bodies. On false, `hit` is left untouched.
bool PhysicsWorld::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask) {
    Impl& m = *impl_;
    float len = glm::length(ray.direction);
    // Written as negated comparisons so that NaN is rejected along with zero and negative values.
    if (!(len > 1e-12f) || !(maxDistance > 0.0f)) return false;
    m.Sync(true);
    // Objects may have moved in Sync, and the ray test finds its candidates by their bounding
    // boxes.
    m.world.updateAabbs();
    const vec3 dir = ray.direction / len;
    const float reach = std::min(maxDistance, kMaxRay);
    const btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + dir * reach);

    // Keeps the closest accepted hit. Its fraction carries over between the passes, so a later
    // pass can replace the hit only with a nearer one.
    struct Closest : btCollisionWorld::RayResultCallback {
        const Impl* impl;
        uint32_t layerMask;
        int slot = -1;
        btVector3 normal;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            if (!RayResultCallback::needsCollision(proxy)) return false;
            auto* info = static_cast<const ObjInfo*>(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
            return info && info->detect;
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            // For a compound shape Bullet passes the child's index in m_triangleIndex; -1 means no
            // child was given.
            int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            int s = impl->Resolve(r.m_collisionObject, child);
            // Returning the fraction unchanged lets the ray pass through a filtered collider and
            // still hit one behind it.
            if (s < 0 || !(Physics::LayerBit(impl->C(s).layer) & layerMask)) return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            slot = s;
            normal = normalInWorldSpace ? r.m_hitNormalLocal
                                        : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            return r.m_hitFraction;
        }
    } cb;
    cb.impl = &m;
    cb.layerMask = layerMask;
    m.world.rayTest(from, to, cb);
    // Triggers are not in Bullet's world: each one the ray's box meets, with the same test.
    const btTransform rayFrom(btQuaternion::getIdentity(), from), rayTo(btQuaternion::getIdentity(), to);
    for (const auto& entry : m.colliders) {
        const ColliderEntry& e = *entry;
        if (!e.live || !e.sensor || !e.detect || !(Physics::LayerBit(e.layer) & layerMask)) continue;
        btVector3 lo, hi;
        // A cheap box test first, so the exact test runs only for shapes the ray might reach.
        e.shape->getAabb(e.object->getWorldTransform(), lo, hi);
        if (!SegmentMeetsBox(from, to, lo, hi)) continue;
        btCollisionWorld::rayTestSingle(rayFrom, rayTo, e.object.get(), e.shape.get(), e.object->getWorldTransform(), cb);
    }
    // So are the kinematic bodies nothing in it can touch.
    for (const auto& entry : m.bodies) {
        const BodyEntry& b = *entry;
        if (!m.KeptOut(b)) continue;
        btVector3 lo, hi;
        b.rb->getCollisionShape()->getAabb(b.rb->getWorldTransform(), lo, hi);
        if (!SegmentMeetsBox(from, to, lo, hi)) continue;
        btCollisionWorld::rayTestSingle(rayFrom, rayTo, b.rb.get(), b.rb->getCollisionShape(), b.rb->getWorldTransform(), cb);
    }
    if (cb.slot < 0) return false;
    const ColliderEntry& e = m.C(cb.slot);
    hit.collider = e.collider;
    hit.rigidbody = e.body >= 0 ? m.B(e.body).body : nullptr;
    // The fraction is of the capped length, not of maxDistance: 0.25 with a reach of 50 gives
    // 12.5.
    hit.distance = cb.m_closestHitFraction * reach;
    hit.point = ray.origin + dir * hit.distance;
    vec3 nrm = ToGlm(cb.normal);
    float nl = glm::length(nrm);
    // A normal too short to normalise is replaced by one facing back along the ray.
    hit.normal = nl > 1e-12f ? nrm / nl : -dir;
    return true;
}

// Writes the colliders touching the sphere into `results`, in id order, and returns how many were
// written. The count never exceeds the size of `results`: five hits with room for three return 3,
// the ones with the lowest ids.
int PhysicsWorld::OverlapSphere(const vec3& center, float radius, std::span<Collider*> results, uint32_t layerMask) {
    Impl& m = *impl_;
    // Rejects NaN and negative radii; zero is accepted and raised to a tiny sphere below.
    if (!(radius >= 0.0f)) return 0;
    m.Sync(true);
    m.world.updateAabbs();
    btSphereShape sphere(std::max(radius, 1e-6f));
    // The probe is never added to the world; it lives on the stack for this call only.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));

    // Collects the slot of each touching collider. One collider can be added several times, once
    // per contact point, so the list is made unique later.
    struct Gather : btCollisionWorld::ContactResultCallback {
        const Impl* impl;
        const btCollisionObject* probe;
        std::vector<int>* hits;
        uint32_t layerMask;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            if (!ContactResultCallback::needsCollision(proxy)) return false;
            auto* info = static_cast<const ObjInfo*>(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
            return info && info->detect;
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                                 const btCollisionObjectWrapper* w1, int, int index1) override {
            // A positive distance means the shapes are near but still apart.
            if (cp.getDistance() > 0.0f) return 0;
            // The probe may come as either object, so the other object and its matching child
            // index are picked together.
            bool firstIsProbe = w0->getCollisionObject() == probe;
            const btCollisionObject* other = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
            int s = impl->Resolve(other, firstIsProbe ? index1 : index0);
            if (s >= 0 && (Physics::LayerBit(impl->C(s).layer) & layerMask)) hits->push_back(s);
            return 0;
        }
    } cb;
    cb.impl = &m;
    cb.probe = &probe;
    // The buffer is kept between calls to save allocations, so old hits must go first.
    m.queryHits.clear();
    cb.hits = &m.queryHits;
    cb.layerMask = layerMask;
    m.world.contactTest(&probe, cb);
    for (size_t i = 0; i < m.colliders.size(); ++i) {
        const ColliderEntry& e = m.C(int(i));
        if (!e.live || !e.sensor || !e.detect || !(Physics::LayerBit(e.layer) & layerMask)) continue;
        // The world's contact test does not see triggers, so each is tested against the sphere
        // directly.
        if (ShapesTouch(&sphere, probe.getWorldTransform(), e.shape.get(), e.object->getWorldTransform()))
            m.queryHits.push_back(int(i));
    }
    for (const auto& entry : m.bodies)
        if (m.KeptOut(*entry)) m.world.contactPairTest(&probe, entry->rb.get(), cb);
    auto& hits = m.queryHits;
    // Sorting by id puts repeats side by side for unique, and makes the result independent of the
    // order Bullet found them in.
    std::sort(hits.begin(), hits.end(), [&](int a, int b) { return m.C(a).id < m.C(b).id; });
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    size_t n = std::min(hits.size(), results.size());
    for (size_t i = 0; i < n; ++i) results[i] = m.C(hits[i]).collider;
    return int(n);
}

}
