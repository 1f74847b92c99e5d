// Bullet's copy of the scene: building objects and bodies from colliders (kept in step with the
// scene by PhysicsSync.cpp), and attaching colliders to the bodies they move with.
#include "engine/physics/detail/WorldImpl.h"

#include "engine/core/Log.h"
#include "engine/core/detail/KeptRoom.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

namespace {
thread_local std::unique_ptr<btSequentialImpulseConstraintSolver> spareSolver;
thread_local std::unique_ptr<btHashedOverlappingPairCache> sparePairCache;
}

void KeepSolver::operator()(btSequentialImpulseConstraintSolver* solver) const {
    solver->reset();  // the seed its optional shuffling starts from, as a new one has it
    spareSolver.reset(solver);
}

void KeepPairCache::operator()(btHashedOverlappingPairCache* cache) const {
    if (cache->getNumOverlappingPairs() != 0) {  // not left empty: nothing to hand on
        delete cache;
        return;
    }
    cache->setOverlapFilterCallback(nullptr);
    sparePairCache.reset(cache);
}

std::unique_ptr<btSequentialImpulseConstraintSolver, KeepSolver> KeptSolver() {
    auto* solver = spareSolver ? spareSolver.release() : new btSequentialImpulseConstraintSolver();
    return std::unique_ptr<btSequentialImpulseConstraintSolver, KeepSolver>(solver);
}

std::unique_ptr<btHashedOverlappingPairCache, KeepPairCache> KeptPairCache() {
    auto* cache = sparePairCache ? sparePairCache.release() : new btHashedOverlappingPairCache();
    return std::unique_ptr<btHashedOverlappingPairCache, KeepPairCache>(cache);
}

namespace {
// The world's tables start as large as the last world's on this thread grew.
using WorldRoom = detail::KeptRoom<PhysicsWorld::Impl, 8>;
}

PhysicsWorld::Impl::Impl() {
    // A body that has stayed below Bullet's resting speeds this long goes to sleep (Bullet's own
    // wait is 2 s, as long as a broken block's pieces last): asleep, it costs no contact tests
    // against what does not move.
    gDeactivationTime = kSleepAfter;
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.setForceUpdateAllAabbs(false);
    // Moved boxes are paired once per step, tree against tree, rather than one by one as
    // each moves; and a moving box is grown ahead along its motion by half its size, so that
    // a body walking the road is refitted in the tree every few steps, not at every one.
    broadphase.m_deferedcollide = true;
    broadphase.m_prediction = 0.5f;
    world.setGravity(ToBt(gravity));
    // Room for a busy scene from the start, so that the lists of a step seldom grow mid-level.
    asked.reserve(1024);
    queryHits.reserve(256);
    freeColliders.reserve(1024);
    freeBodies.reserve(1024);
    WorldRoom::Reserve(colliders, restingStatics, bodies, bodySteps, freeColliders, freeBodies, asked, queryHits);
}

PhysicsWorld::Impl::~Impl() {
    for (auto& b : bodies)
        if (b->rb && b->inWorld) world.removeRigidBody(b->rb.get());
    for (auto& c : colliders)
        if (c->object && c->inWorld) world.removeCollisionObject(c->object.get());
    // Bodies before the shapes they use, joints before the bodies they hold.
    for (auto& b : bodies) {
        if (b->rb) joints.Release(b->rb.get());
        b->rb.reset();
        b->compound.reset();
    }
    for (auto& c : colliders) {
        c->object.reset();
        c->shape.reset();
        c->faces.reset();
    }
    WorldRoom::Keep(colliders, restingStatics, bodies, bodySteps, freeColliders, freeBodies, asked, queryHits);
    KeepEntries(colliders, bodies);
}

namespace detail::physics {
namespace {
thread_local std::vector<std::unique_ptr<ColliderEntry>> spareColliders;
thread_local std::vector<std::unique_ptr<BodyEntry>> spareBodies;
}

std::unique_ptr<ColliderEntry> NewColliderEntry() {
    if (spareColliders.empty()) return std::make_unique<ColliderEntry>();
    std::unique_ptr<ColliderEntry> e = std::move(spareColliders.back());
    spareColliders.pop_back();
    *e = ColliderEntry{};
    return e;
}

std::unique_ptr<BodyEntry> NewBodyEntry() {
    if (spareBodies.empty()) {
        auto b = std::make_unique<BodyEntry>();
        b->colliders.reserve(4);
        b->solids.reserve(4);
        return b;
    }
    std::unique_ptr<BodyEntry> b = std::move(spareBodies.back());
    spareBodies.pop_back();
    std::vector<int> colliders = std::move(b->colliders), solids = std::move(b->solids);
    *b = BodyEntry{};
    b->colliders = std::move(colliders);
    b->solids = std::move(solids);
    b->colliders.clear();
    b->solids.clear();
    return b;
}

void KeepEntries(std::vector<std::unique_ptr<ColliderEntry>>& colliders, std::vector<std::unique_ptr<BodyEntry>>& bodies) {
    for (auto& e : colliders) spareColliders.push_back(std::move(e));
    for (auto& b : bodies) spareBodies.push_back(std::move(b));
    colliders.clear();
    bodies.clear();
}

}  // namespace detail::physics

int PhysicsWorld::Impl::FindBody(const Collider& c, const Rigidbody* excluding) const {
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        auto* body = t->gameObject().GetComponent<Rigidbody>();
        if (body && body != excluding && body->worldSlot() >= 0) return body->worldSlot();
    }
    return -1;
}

namespace {
// The three kinds of collider are final: their tags say it, with no cast.
Collider* AsCollider(Component* c) {
    const void* tag = c->typeTag();
    if (tag == &detail::kTypeTag<BoxCollider> || tag == &detail::kTypeTag<SphereCollider> || tag == &detail::kTypeTag<MeshCollider>)
        return static_cast<Collider*>(c);
    return nullptr;
}
}

// Walks the tree under a new body (without a list: a bullet's body is made every shot).
void PhysicsWorld::Impl::Adopt(Transform& t) {
    if (!t.gameObject().activeInHierarchy()) return;
    for (const auto& component : t.gameObject().components()) {
        auto* c = AsCollider(component.get());
        if (!c || c->worldSlot() < 0 || size_t(c->worldSlot()) >= colliders.size() || C(c->worldSlot()).collider != c)
            continue;
        const int slot = c->worldSlot();
        int found = FindBody(*c, nullptr);
        if (found == C(slot).body) continue;
        Detach(slot);
        RemoveOwnObject(C(slot));
        Attach(slot, found);
    }
    for (Transform* child : t.children()) Adopt(*child);
}

// Bullet leaves a body asleep on what is taken away from under it, or moved; so do not we.
void PhysicsWorld::Impl::WakeAround(const btCollisionObject& object) {
    btVector3 lo, hi;
    object.getCollisionShape()->getAabb(object.getWorldTransform(), lo, hi);
    const btVector3 reach(kSolidTouch * 2, kSolidTouch * 2, kSolidTouch * 2);
    lo -= reach;
    hi += reach;
    for (const auto& entry : bodies) {
        BodyEntry& b = *entry;
        if (!b.live || !b.rb || !b.inWorld || b.kinematic || b.rb.get() == &object || b.rb->isActive()) continue;
        btVector3 blo, bhi;
        b.rb->getAabb(blo, bhi);
        if (TestAabbAgainstAabb2(lo, hi, blo, bhi)) b.rb->activate(true);
    }
}

void PhysicsWorld::Impl::RemoveOwnObject(ColliderEntry& e) {
    if (e.object && e.inWorld) {
        WakeAround(*e.object);
        world.removeCollisionObject(e.object.get());
        CountSolid(e.layer, -1);
    }
    if (e.resting) sweep.RestingChanged();
    e.resting = false;
    e.inWorld = false;
}

void PhysicsWorld::Impl::RemoveBodyFromWorld(BodyEntry& b) {
    if (b.rb) joints.Release(b.rb.get());
    if (b.rb && b.inWorld) {
        WakeAround(*b.rb);
        world.removeRigidBody(b.rb.get());
        --bodiesInWorld;
    }
    b.inWorld = false;
    Dirty(b);
}

void PhysicsWorld::Impl::Detach(int slot) {
    ColliderEntry& e = C(slot);
    if (e.body < 0) return;
    BodyEntry& b = B(e.body);
    auto& list = b.colliders;
    list.erase(std::remove(list.begin(), list.end(), slot), list.end());
    if (std::find(b.solids.begin(), b.solids.end(), slot) != b.solids.end()) RemoveBodyFromWorld(b);
    Dirty(b);
    e.body = -1;
}

void PhysicsWorld::Impl::Attach(int slot, int body) {
    ColliderEntry& e = C(slot);
    e.body = body;
    if (body >= 0) {
        BodyEntry& b = B(body);
        b.colliders.push_back(slot);
        Dirty(b);
    }
    e.built = false;
    restingStatics[size_t(slot)] = 0;
}

namespace {
// A box's rounding: thin beside its size, so that a small box is not made round.
float BoxMargin(const vec3& half) { return std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z})); }
}

std::unique_ptr<btCollisionShape> PhysicsWorld::Impl::MakeShape(ColliderEntry& e, const vec3& scale) {
    Collider& c = *e.collider;
    e.local = btTransform::getIdentity();
    e.faces = nullptr;
    switch (c.shape()) {
    case Collider::Shape::Box: {
        auto& box = static_cast<BoxCollider&>(c);
        vec3 half = glm::max(glm::abs(box.size() * scale) * 0.5f, vec3(1e-4f));
        auto shape = std::make_unique<btBoxShape>(ToBt(half));
        shape->setMargin(BoxMargin(half));
        e.local.setOrigin(ToBt(box.center() * scale));
        e.pointsScale = scale;
        return shape;
    }
    case Collider::Shape::Sphere: {
        auto& sphere = static_cast<SphereCollider&>(c);
        vec3 s = glm::abs(scale);
        float r = std::max(sphere.radius() * std::max({s.x, s.y, s.z}), 1e-4f);
        e.local.setOrigin(ToBt(sphere.center() * scale));
        return std::make_unique<btSphereShape>(r);
    }
    case Collider::Shape::ConvexMesh: {
        auto& mesh = static_cast<MeshCollider&>(c);
        const auto& pts = mesh.convexPoints();
        vec3 lo(1e30f), hi(-1e30f);
        for (const vec3& p : pts) {
            lo = glm::min(lo, p * scale);
            hi = glm::max(hi, p * scale);
        }
        vec3 span = hi - lo;
        if (pts.size() < 4 || std::min({span.x, span.y, span.z}) <= 1e-5f) {
            if (!e.warned)
                Log::Warning("MeshCollider on \"" + c.gameObject().name + "\": its " + std::to_string(pts.size()) +
                             " points span no volume, so it touches nothing; give it at least four points "
                             "that are not all in one plane");
            e.warned = true;
            return nullptr;
        }
        // All the points at once: one block of memory, one box of bounds.
        scaledPoints.clear();
        for (const vec3& p : pts) scaledPoints.push_back(ToBt(p * scale));
        auto shape = std::make_unique<btConvexHullShape>(&scaledPoints[0].x(), int(scaledPoints.size()), int(sizeof(btVector3)));
        if (!mesh.pointsAreHull()) shape->optimizeConvexHull();
        shape->setMargin(kHullMargin);
        e.pointsScale = scale;
        if (mesh.pointsAreHull()) e.faces = mesh.hullFaces();
        return shape;
    }
    }
    return nullptr;
}

void PhysicsWorld::Impl::BuildCollider(int slot, const WorldPose& pose) {
    ColliderEntry& e = C(slot);
    Collider& c = *e.collider;
    RemoveOwnObject(e);
    if (e.body >= 0 && !e.trigger) RemoveBodyFromWorld(B(e.body));  // its shape is about to go
    e.object.reset();
    e.sensor = false;
    e.ball = false;
    e.shape = MakeShape(e, pose.scale);
    e.trigger = c.isTrigger;
    e.shapeVersion = c.shapeVersion();
    e.scale = pose.scale;
    e.layer = c.gameObject().layer;
    e.detect = e.body < 0 || B(e.body).body->detectCollisions;
    e.built = true;
    restingStatics[size_t(slot)] = e.body < 0;
    if (e.body < 0) c.transform().WatchChanges();  // static: looked at when a watched place changed
    e.synced = Transform::changeClock();
    e.pos = pose.position;
    e.rot = pose.rotation;
    if (e.body >= 0) Dirty(B(e.body));
    if (!e.shape) return;
    if (e.body >= 0 && !e.trigger) return;  // a part of its body's shape
    e.info = {slot, e.body, e.detect, e.trigger, e.layer};
    e.object = std::make_unique<btCollisionObject>();
    e.object->setCollisionShape(e.shape.get());
    e.object->setUserPointer(&e.info);
    e.centred = e.local.getOrigin().isZero();
    e.ball = e.centred && e.shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
    if (e.ball) e.ballRadius = static_cast<const btSphereShape*>(e.shape.get())->getRadius();
    e.object->setWorldTransform(e.ball ? btTransform(btMatrix3x3::getIdentity(), ToBt(pose.position))
                                       : Pose(pose.position, pose.rotation) * e.local);
    e.alignedBox = IsAlignedBox(*e.object);
    if (e.trigger) {
        // Found by the trigger sweep, never by Bullet.
        e.sensor = true;
        if (e.body >= 0 && e.detect) sweep.ListCollider(slot);
        e.resting = e.body < 0;
        if (e.resting) sweep.RestingChanged();
        return;
    }
    e.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    world.addCollisionObject(e.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    CountSolid(e.layer, +1);
    // Static objects sleep: Bullet then skips their boxes every step; they are refreshed
    // by hand when their transform moves.
    e.object->forceActivationState(ISLAND_SLEEPING);
    e.inWorld = true;
    e.resting = true;
    sweep.RestingChanged();
}

// A body's one hull or box whose object only changed size (a piece shrinking away): Bullet
// scales the shape it has, and the body keeps its place in the world, its contacts and its
// motion, where a rebuild would make both again at every step. Anything else is rebuilt.
bool PhysicsWorld::Impl::Rescale(int slot, const vec3& scale) {
    ColliderEntry& e = C(slot);
    if (e.body < 0 || e.trigger || !e.shape) return false;
    const int type = e.shape->getShapeType();
    if (type != CONVEX_HULL_SHAPE_PROXYTYPE && type != BOX_SHAPE_PROXYTYPE) return false;
    BodyEntry& b = B(e.body);
    if (!b.rb || b.dirty || b.compound || !b.offsetless || b.solids.size() != 1 || b.solids[0] != slot) return false;
    // Below this the shape is scaled no further: a piece shrinking to nothing is out of sight by
    // then, and its points made into a hull again at its size would span no volume.
    constexpr float kSmallest = 1e-3f;
    if (glm::any(glm::lessThan(scale, vec3(0.0f))) || glm::any(glm::lessThan(e.pointsScale, vec3(kSmallest)))) return false;
    auto& convex = static_cast<btConvexShape&>(*e.shape);
    // Which way is down, in the shape's own axes, and how low the shape reaches that way now.
    const btTransform& pose = b.rb->getWorldTransform();
    const btVector3 down = ToBt(gravity);
    const bool asleep = !b.kinematic && !b.rb->isActive() && !down.fuzzyZero();
    const btVector3 downLocal = asleep ? down.normalized() * pose.getBasis() : btVector3(0, 0, 0);
    const btScalar lowBefore = asleep ? convex.localGetSupportingVertex(downLocal).dot(downLocal) : 0;
    e.shape->setLocalScaling(ToBt(glm::max(scale, vec3(kSmallest)) / e.pointsScale));
    if (type == BOX_SHAPE_PROXYTYPE) {
        auto& box = static_cast<btBoxShape&>(*e.shape);
        box.setMargin(BoxMargin(ToGlm(box.getHalfExtentsWithMargin())));
    }
    e.scale = scale;
    if (!b.kinematic) {
        btVector3 inertia(0, 0, 0);
        e.shape->calculateLocalInertia(b.mass, inertia);
        if (inertia.isZero()) inertia = btVector3(1, 1, 1) * (b.mass * 0.1f);
        b.rb->setMassProps(b.mass, inertia);
        b.rb->updateInertiaTensor();
    }
    if (asleep) {
        // A piece at rest stays asleep as it shrinks: it is let down by as much as its lowest
        // point rose, so that it still lies on what held it, and is not woken to fall there
        // at every step (which would keep it awake to the end).
        const btScalar rise = lowBefore - convex.localGetSupportingVertex(downLocal).dot(downLocal);
        btTransform lowered = pose;
        lowered.setOrigin(pose.getOrigin() + down.normalized() * rise);
        b.rb->setWorldTransform(lowered);
        b.rb->setInterpolationWorldTransform(lowered);
        Transform& t = *b.transform;
        const vec3 at = ToGlm(lowered.getOrigin());
        if (t.parent()) t.SetPosition(at);
        else t.SetLocalPosition(at);
        b.pos = t.parent() ? t.position() : t.localPosition();
        b.synced = Transform::changeClock();
    }
    if (b.inWorld) {
        world.updateSingleAabb(b.rb.get());
        // Its contact points were kept on the body's old surface: found afresh at the next step.
        if (btBroadphaseProxy* proxy = b.rb->getBroadphaseHandle())
            broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &dispatcher);
    }
    return true;
}

void PhysicsWorld::Impl::BuildBody(int slot) {
    BodyEntry& b = B(slot);
    Rigidbody& body = *b.body;
    vec3 v = body.velocity_, w = body.angularVelocity_;
    if (b.rb) {
        v = ToGlm(b.rb->getLinearVelocity());
        w = ToGlm(b.rb->getAngularVelocity());
    }
    RemoveBodyFromWorld(b);
    Uncount(b);
    b.rb.reset();
    b.compound.reset();
    b.dirty = false;
    b.kinematic = body.isKinematic;
    b.useGravity = body.useGravity;
    b.detect = body.detectCollisions;
    const Damping damping = DampingOf(body);
    b.mass = damping.mass;
    b.drag = damping.drag;
    b.angularDrag = damping.angularDrag;
    b.layer = body.gameObject().layer;
    b.solids.clear();
    for (int cs : b.colliders) {
        const ColliderEntry& e = C(cs);
        if (e.built && !e.trigger && e.shape) b.solids.push_back(cs);
    }
    std::sort(b.solids.begin(), b.solids.end(), [&](int x, int y) { return C(x).id < C(y).id; });
    const WorldPose pose = PoseOf(body.transform());
    b.synced = Transform::changeClock();
    b.pos = pose.position;
    b.rot = pose.rotation;
    if (b.solids.empty() && b.kinematic) return;  // moves its triggers only; no rigid body needed

    btCollisionShape* shape = &emptyShape;
    b.offset = btTransform::getIdentity();
    const btTransform bodyPose = Pose(pose.position, pose.rotation);
    auto relative = [&](const ColliderEntry& e) {
        const Transform& t = e.collider->transform();
        if (&t == &body.transform()) return e.local;
        WorldPose cp = PoseOf(t);
        return bodyPose.inverse() * Pose(cp.position, cp.rotation) * e.local;
    };
    if (b.solids.size() == 1) {
        ColliderEntry& e = C(b.solids[0]);
        shape = e.shape.get();
        b.offset = relative(e);
    } else if (b.solids.size() > 1) {
        b.compound = std::make_unique<btCompoundShape>(false, int(b.solids.size()));
        for (int cs : b.solids) b.compound->addChildShape(relative(C(cs)), C(cs).shape.get());
        shape = b.compound.get();
    }
    btVector3 inertia(0, 0, 0);
    float mass = b.kinematic ? 0.0f : b.mass;
    if (mass > 0.0f && shape != &emptyShape) shape->calculateLocalInertia(mass, inertia);
    if (mass > 0.0f && inertia.isZero()) inertia = btVector3(1, 1, 1) * (mass * 0.1f);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_linearDamping = 1.0f - std::exp(-b.drag);
    info.m_angularDamping = 1.0f - std::exp(-b.angularDrag);
    b.rb = std::make_unique<btRigidBody>(info);
    b.offsetless = b.offset.getOrigin().isZero() && b.offset.getBasis() == btMatrix3x3::getIdentity();
    b.boxShape = shape->getShapeType() == BOX_SHAPE_PROXYTYPE;
    b.boxed = false;
    btTransform t = bodyPose * b.offset;
    b.rb->setWorldTransform(t);
    b.rb->setInterpolationWorldTransform(t);
    bool detect = b.detect && shape != &emptyShape;
    b.info = {-1, slot, detect, false, b.layer};
    b.rb->setUserPointer(&b.info);
    if (b.kinematic) {
        b.rb->setCollisionFlags(b.rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    } else if (!b.useGravity) {
        b.rb->setFlags(b.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    }
    if (detect) {
        sweep.ListBody(slot);
        CountSolid(b.layer, +1);
        b.counted = true;
        b.countedLayer = b.layer;
    }
    if (b.kinematic) {  // placed in Bullet's world, or kept out of it, by PlaceKinematicBodies
        placementDirty = true;
        return;
    }
    AddToWorld(b);
    if (!b.useGravity) b.rb->setGravity(btVector3(0, 0, 0));
    b.rb->setLinearVelocity(ToBt(v));
    b.rb->setAngularVelocity(ToBt(w));
    b.rb->activate(true);
}

void PhysicsWorld::Impl::AddToWorld(BodyEntry& b) {
    const bool detect = b.info.detect;
    world.addRigidBody(b.rb.get(), detect ? btBroadphaseProxy::DefaultFilter : 0, detect ? btBroadphaseProxy::AllFilter : 0);
    b.inWorld = true;
    ++bodiesInWorld;
    if (b.kinematic) b.rb->forceActivationState(DISABLE_DEACTIVATION);
}

void PhysicsWorld::Impl::CountSolid(int layer, int delta) {
    int& n = solidsOnLayer[unsigned(layer) & 31u];
    n += delta;
    const uint32_t bit = Physics::LayerBit(layer);
    solidLayers = n > 0 ? solidLayers | bit : solidLayers & ~bit;
    solidLayersTwice = n > 1 ? solidLayersTwice | bit : solidLayersTwice & ~bit;
}

void PhysicsWorld::Impl::Uncount(BodyEntry& b) {
    if (!b.counted) return;
    CountSolid(b.countedLayer, -1);
    b.counted = false;
}

int detail::physics::EntryTables::Resolve(const btCollisionObject* obj, int childIndex) const {
    auto* info = static_cast<const ObjInfo*>(obj->getUserPointer());
    if (!info) return -1;
    if (info->collider >= 0) return info->collider;
    if (info->body < 0) return -1;
    const BodyEntry& b = B(info->body);
    if (b.solids.size() == 1) return b.solids[0];
    if (childIndex >= 0 && size_t(childIndex) < b.solids.size()) return b.solids[size_t(childIndex)];
    return -1;
}

vec3 detail::physics::EntryTables::VelocityOf(int slot) const {
    const ColliderEntry& e = C(slot);
    if (e.body < 0) return vec3(0.0f);
    const BodyEntry& b = B(e.body);
    return b.rb ? ToGlm(b.rb->getLinearVelocity()) : vec3(0.0f);
}

}
