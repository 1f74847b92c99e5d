// The physics world over Bullet.
//
// Every collider stands for one Bullet object or one part of one:
// - a static collider (no body) or any trigger is an object of its own, posed from its
//   transform before each step;
// - the solid colliders of a body are the shape of that body's btRigidBody (a compound when
//   there are several), whose child index leads back to the collider.
// Pairs are let through the broadphase only when one side moves with a body and neither side
// has collision detection off, so static pairs are never tested. After each step the touching
// pairs are gathered from the contact manifolds, sorted by the colliders' creation ids and
// compared with the previous step's list to report enter, stay and exit.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Overlap.h"
#include "engine/physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace engine {
namespace {

btVector3 ToBt(const vec3& v) { return {v.x, v.y, v.z}; }
vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(const quat& q) { return {q.x, q.y, q.z, q.w}; }
quat ToGlm(const btQuaternion& q) { return quat(q.w(), q.x(), q.y(), q.z()); }
btTransform Pose(const vec3& p, const quat& q) { return btTransform(ToBt(q), ToBt(p)); }

// Solid contacts closer than this count as touching (resting bodies hover within it).
constexpr float kSolidTouch = 0.005f;
// Rays longer than this are cut to it (Bullet's box tests lose precision beyond).
constexpr float kMaxRay = 1.0e5f;
// Margin of convex hulls: Bullet grows hulls by it, so keep it small.
constexpr float kHullMargin = 0.005f;

struct ObjInfo {
    int collider = -1;  // own object of this collider slot; -1 for a body's rigid body
    int body = -1;      // the body slot it moves with; -1: static
    bool detect = true;
    bool trigger = false;
    int layer = 0;      // its object's layer (a body's: the body object's)
};

bool Meet(const ObjInfo& a, const ObjInfo& b) { return Physics::LayersMeet(a.layer, b.layer); }

struct WorldPose {
    vec3 position{0.0f};
    quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    vec3 scale{1.0f};
};

WorldPose PoseOf(const Transform& t) {
    if (!t.parent()) return {t.localPosition(), t.localRotation(), t.localScale()};
    return {t.position(), t.rotation(), t.lossyScale()};
}

struct ColliderEntry {
    Collider* collider = nullptr;
    uint64_t id = 0;
    bool live = false;
    int body = -1;
    // As built into Bullet.
    bool built = false;
    bool trigger = false;
    bool detect = true;
    uint64_t shapeVersion = 0;
    vec3 scale{1.0f};
    btTransform local = btTransform::getIdentity();  // shape centre in the collider object's space
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;       // own object (static or trigger)
    bool inWorld = false;
    ObjInfo info;
    vec3 pos{0.0f};
    quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    bool warned = false;
    int layer = 0;
};

struct BodyEntry {
    Rigidbody* body = nullptr;
    uint64_t id = 0;
    bool live = false;
    bool dirty = true;
    std::vector<int> colliders;  // every attached collider slot
    std::vector<int> solids;     // child index -> collider slot
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    btTransform offset = btTransform::getIdentity();  // object pose -> body frame
    bool inWorld = false;
    ObjInfo info;
    // As built.
    bool kinematic = false;
    bool useGravity = true;
    bool detect = true;
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    int layer = 0;
    // Object pose last taken or written.
    vec3 pos{0.0f};
    quat rot{1.0f, 0.0f, 0.0f, 0.0f};
};

struct PairRecord {
    uint64_t idA = 0, idB = 0;  // idA < idB
    int slotA = -1, slotB = -1;
    bool trigger = false;
    int firstPoint = 0, pointCount = 0;  // in the step's point buffer, normals toward A
    vec3 velocityA{0.0f}, velocityB{0.0f};

    bool SameKey(const PairRecord& o) const { return idA == o.idA && idB == o.idB && trigger == o.trigger; }
    bool operator<(const PairRecord& o) const {
        if (idA != o.idA) return idA < o.idA;
        if (idB != o.idB) return idB < o.idB;
        return trigger < o.trigger;
    }
};

enum class Phase { Enter, Stay, Exit };

struct Event {
    Phase phase;
    PairRecord pair;
};

class PairFilter : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
        auto* a = static_cast<const ObjInfo*>(o0->getUserPointer());
        auto* b = static_cast<const ObjInfo*>(o1->getUserPointer());
        if (!a || !b) return true;  // query objects
        if (!a->detect || !b->detect) return false;
        if (a->body < 0 && b->body < 0) return false;  // static pairs are never tested
        if (a->body == b->body) return false;           // a body does not touch itself
        return Meet(*a, *b);
    }
};

bool IsPrimitive(const btCollisionShape* s) {
    return s->getShapeType() == BOX_SHAPE_PROXYTYPE || s->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
}

// Overlap of two objects whose shapes are boxes or spheres centred on their transforms.
bool PrimitivesOverlap(const btCollisionObject* a, const btCollisionObject* b) {
    auto sphereOf = [](const btCollisionObject* o) {
        return physics::Sphere{ToGlm(o->getWorldTransform().getOrigin()),
                               static_cast<const btSphereShape*>(o->getCollisionShape())->getRadius()};
    };
    auto boxOf = [](const btCollisionObject* o) {
        const btMatrix3x3& m = o->getWorldTransform().getBasis();
        physics::OrientedBox box;
        box.centre = ToGlm(o->getWorldTransform().getOrigin());
        box.axes = glm::mat3(ToGlm(m.getColumn(0)), ToGlm(m.getColumn(1)), ToGlm(m.getColumn(2)));
        box.halfExtents = ToGlm(static_cast<const btBoxShape*>(o->getCollisionShape())->getHalfExtentsWithMargin());
        return box;
    };
    const bool sa = a->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
    const bool sb = b->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
    if (sa && sb) return physics::Overlaps(sphereOf(a), sphereOf(b));
    if (sa) return physics::Overlaps(boxOf(b), sphereOf(a));
    if (sb) return physics::Overlaps(boxOf(a), sphereOf(b));
    return physics::Overlaps(boxOf(a), boxOf(b));
}

}

// Trigger pairs of boxes and spheres skip Bullet's contact generation: an exact overlap test
// is all they need, and far cheaper than a penetration depth.
class PhysicsWorld::Dispatcher : public btCollisionDispatcher {
public:
    Dispatcher(btCollisionConfiguration* config, PhysicsWorld::Impl* owner) : btCollisionDispatcher(config), impl(owner) {
        setNearCallback(&Dispatcher::Near);
    }
    PhysicsWorld::Impl* impl;

private:
    static void Near(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
};

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config, this};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;
    btEmptyShape emptyShape;

    std::vector<std::unique_ptr<ColliderEntry>> colliders;
    std::vector<int> freeColliders;
    std::vector<std::unique_ptr<BodyEntry>> bodies;
    std::vector<int> freeBodies;
    int liveColliders = 0, liveBodies = 0;
    vec3 gravity{0.0f, -9.81f, 0.0f};

    // Per-step buffers, kept between steps so that a step does not allocate once warm.
    std::vector<PairRecord> pairs;      // touching now, sorted
    std::vector<PairRecord> current;
    std::vector<ContactPoint> points;
    std::vector<Event> events;
    std::vector<ContactPoint> flipped;
    std::vector<int> queryHits;

    Impl() {
        world.getPairCache()->setOverlapFilterCallback(&filter);
        world.setForceUpdateAllAabbs(false);
        // Moved boxes are paired once per step, tree against tree, rather than one by one as
        // each moves: far cheaper when hundreds of bullets move every step.
        broadphase.m_deferedcollide = true;
        world.setGravity(ToBt(gravity));
    }

    ~Impl() {
        for (auto& b : bodies)
            if (b->rb && b->inWorld) world.removeRigidBody(b->rb.get());
        for (auto& c : colliders)
            if (c->object && c->inWorld) world.removeCollisionObject(c->object.get());
    }

    ColliderEntry& C(int slot) { return *colliders[size_t(slot)]; }
    BodyEntry& B(int slot) { return *bodies[size_t(slot)]; }
    const ColliderEntry& C(int slot) const { return *colliders[size_t(slot)]; }
    const BodyEntry& B(int slot) const { return *bodies[size_t(slot)]; }

    // ---- attachment ----

    int FindBody(const Collider& c, const Rigidbody* excluding) const {
        for (const Transform* t = &c.transform(); t; t = t->parent()) {
            auto* body = t->gameObject().GetComponent<Rigidbody>();
            if (body && body != excluding && body->worldSlot() >= 0) return body->worldSlot();
        }
        return -1;
    }

    void RemoveOwnObject(ColliderEntry& e) {
        if (e.object && e.inWorld) world.removeCollisionObject(e.object.get());
        e.inWorld = false;
    }

    void RemoveBodyFromWorld(BodyEntry& b) {
        if (b.rb && b.inWorld) world.removeRigidBody(b.rb.get());
        b.inWorld = false;
        b.dirty = true;
    }

    void Detach(int slot) {
        ColliderEntry& e = C(slot);
        if (e.body < 0) return;
        BodyEntry& b = B(e.body);
        auto& list = b.colliders;
        list.erase(std::remove(list.begin(), list.end(), slot), list.end());
        if (std::find(b.solids.begin(), b.solids.end(), slot) != b.solids.end()) RemoveBodyFromWorld(b);
        b.dirty = true;
        e.body = -1;
    }

    void Attach(int slot, int body) {
        ColliderEntry& e = C(slot);
        e.body = body;
        if (body >= 0) {
            BodyEntry& b = B(body);
            b.colliders.push_back(slot);
            b.dirty = true;
        }
        e.built = false;
    }

    // ---- building ----

    std::unique_ptr<btCollisionShape> MakeShape(ColliderEntry& e, const vec3& scale) {
        Collider& c = *e.collider;
        e.local = btTransform::getIdentity();
        switch (c.shape()) {
        case Collider::Shape::Box: {
            auto& box = static_cast<BoxCollider&>(c);
            vec3 half = glm::max(glm::abs(box.size() * scale) * 0.5f, vec3(1e-4f));
            auto shape = std::make_unique<btBoxShape>(ToBt(half));
            shape->setMargin(std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z})));
            e.local.setOrigin(ToBt(box.center() * scale));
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
            auto shape = std::make_unique<btConvexHullShape>();
            for (const vec3& p : pts) shape->addPoint(ToBt(p * scale), false);
            shape->recalcLocalAabb();
            if (!mesh.pointsAreHull()) shape->optimizeConvexHull();
            shape->setMargin(kHullMargin);
            return shape;
        }
        }
        return nullptr;
    }

    void BuildCollider(int slot, const WorldPose& pose) {
        ColliderEntry& e = C(slot);
        Collider& c = *e.collider;
        RemoveOwnObject(e);
        if (e.body >= 0 && !e.trigger) RemoveBodyFromWorld(B(e.body));  // its shape is about to go
        e.object.reset();
        e.shape = MakeShape(e, pose.scale);
        e.trigger = c.isTrigger;
        e.shapeVersion = c.shapeVersion();
        e.scale = pose.scale;
        e.layer = c.gameObject().layer;
        e.detect = e.body < 0 || B(e.body).body->detectCollisions;
        e.built = true;
        e.pos = pose.position;
        e.rot = pose.rotation;
        if (e.body >= 0) B(e.body).dirty = true;
        if (!e.shape) return;
        if (e.body >= 0 && !e.trigger) return;  // a part of its body's shape
        e.info = {slot, e.body, e.detect, e.trigger, e.layer};
        e.object = std::make_unique<btCollisionObject>();
        e.object->setCollisionShape(e.shape.get());
        e.object->setUserPointer(&e.info);
        e.object->setWorldTransform(Pose(pose.position, pose.rotation) * e.local);
        int flags = e.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
        if (e.body < 0) {
            flags |= btCollisionObject::CF_STATIC_OBJECT;
        } else {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        }
        e.object->setCollisionFlags(flags);
        int group = e.detect ? btBroadphaseProxy::DefaultFilter : 0;
        int mask = e.detect ? btBroadphaseProxy::AllFilter : 0;
        world.addCollisionObject(e.object.get(), group, mask);
        // Static objects sleep: Bullet then skips their boxes every step; they are refreshed
        // by hand when their transform moves.
        e.object->forceActivationState(e.body < 0 ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
        e.inWorld = true;
    }

    void BuildBody(int slot) {
        BodyEntry& b = B(slot);
        Rigidbody& body = *b.body;
        vec3 v = body.velocity_, w = body.angularVelocity_;
        if (b.rb) {
            v = ToGlm(b.rb->getLinearVelocity());
            w = ToGlm(b.rb->getAngularVelocity());
        }
        RemoveBodyFromWorld(b);
        b.rb.reset();
        b.compound.reset();
        b.dirty = false;
        b.kinematic = body.isKinematic;
        b.useGravity = body.useGravity;
        b.detect = body.detectCollisions;
        b.mass = std::max(body.mass, 1e-4f);
        b.drag = std::max(body.drag, 0.0f);
        b.angularDrag = std::max(body.angularDrag, 0.0f);
        b.layer = body.gameObject().layer;
        b.solids.clear();
        for (int cs : b.colliders) {
            const ColliderEntry& e = C(cs);
            if (e.built && !e.trigger && e.shape) b.solids.push_back(cs);
        }
        std::sort(b.solids.begin(), b.solids.end(), [&](int x, int y) { return C(x).id < C(y).id; });
        const WorldPose pose = PoseOf(body.transform());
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
        int group = detect ? btBroadphaseProxy::DefaultFilter : 0;
        int mask = detect ? btBroadphaseProxy::AllFilter : 0;
        world.addRigidBody(b.rb.get(), group, mask);
        b.inWorld = true;
        if (b.kinematic) {
            b.rb->forceActivationState(DISABLE_DEACTIVATION);
        } else {
            if (!b.useGravity) b.rb->setGravity(btVector3(0, 0, 0));
            b.rb->setLinearVelocity(ToBt(v));
            b.rb->setAngularVelocity(ToBt(w));
            b.rb->activate(true);
        }
    }

    // ---- per step ----

    void Sync(bool forQuery) {
        if (Physics::gravity != gravity) {
            gravity = Physics::gravity;
            world.setGravity(ToBt(gravity));
        }
        // Bodies whose settings changed are rebuilt (their colliders too when detection changed).
        for (size_t i = 0; i < bodies.size(); ++i) {
            BodyEntry& b = *bodies[i];
            if (!b.live) continue;
            Rigidbody& body = *b.body;
            // Moves asked for take effect first, so the colliders below follow them.
            if (body.hasMovePosition_ || body.hasMoveRotation_) {
                Transform& t = body.transform();
                if (body.hasMovePosition_) t.SetPosition(body.movePosition_);
                if (body.hasMoveRotation_) t.SetRotation(body.moveRotation_);
                body.hasMovePosition_ = body.hasMoveRotation_ = false;
            }
            if (body.detectCollisions != b.detect)
                for (int cs : b.colliders) {
                    C(cs).built = false;
                    DropPairsOf(C(cs).id);  // switching detection off ends contacts silently
                }
            if (body.isKinematic != b.kinematic || body.useGravity != b.useGravity ||
                body.detectCollisions != b.detect || std::max(body.mass, 1e-4f) != b.mass ||
                std::max(body.drag, 0.0f) != b.drag || std::max(body.angularDrag, 0.0f) != b.angularDrag ||
                body.gameObject().layer != b.layer)
                b.dirty = true;
        }
        // Colliders: rebuild what changed, pose own objects.
        for (size_t i = 0; i < colliders.size(); ++i) {
            ColliderEntry& e = *colliders[i];
            if (!e.live) continue;
            const Collider& c = *e.collider;
            const WorldPose pose = PoseOf(c.transform());
            if (!e.built || c.isTrigger != e.trigger || c.shapeVersion() != e.shapeVersion || pose.scale != e.scale ||
                c.gameObject().layer != e.layer) {
                BuildCollider(int(i), pose);
                continue;
            }
            if (!e.object) continue;
            if (pose.position != e.pos || pose.rotation != e.rot) {
                e.pos = pose.position;
                e.rot = pose.rotation;
                e.object->setWorldTransform(Pose(pose.position, pose.rotation) * e.local);
                if (e.body < 0 || forQuery) world.updateSingleAabb(e.object.get());
            }
        }
        // Bodies: rebuild, take kinematic poses, notice teleports, apply what was asked for.
        for (size_t i = 0; i < bodies.size(); ++i) {
            BodyEntry& b = *bodies[i];
            if (!b.live) continue;
            if (b.dirty) BuildBody(int(i));
            Rigidbody& body = *b.body;
            Transform& t = body.transform();
            if (!b.rb) continue;
            const WorldPose pose = PoseOf(t);
            if (pose.position != b.pos || pose.rotation != b.rot) {
                b.pos = pose.position;
                b.rot = pose.rotation;
                btTransform bt = Pose(pose.position, pose.rotation) * b.offset;
                b.rb->setWorldTransform(bt);
                if (!b.kinematic) {
                    b.rb->setInterpolationWorldTransform(bt);
                    b.rb->activate(true);
                }
                if (forQuery) world.updateSingleAabb(b.rb.get());
            }
            if (forQuery) continue;
            if (!b.kinematic) {
                bool pushed = false;
                if (body.pendingForce_ != vec3(0.0f)) { b.rb->applyCentralForce(ToBt(body.pendingForce_)); pushed = true; }
                if (body.pendingTorque_ != vec3(0.0f)) { b.rb->applyTorque(ToBt(body.pendingTorque_)); pushed = true; }
                if (body.pendingImpulse_ != vec3(0.0f)) { b.rb->applyCentralImpulse(ToBt(body.pendingImpulse_)); pushed = true; }
                if (body.pendingAngularImpulse_ != vec3(0.0f)) { b.rb->applyTorqueImpulse(ToBt(body.pendingAngularImpulse_)); pushed = true; }
                if (pushed) b.rb->activate(true);
            }
            body.pendingForce_ = body.pendingTorque_ = body.pendingImpulse_ = body.pendingAngularImpulse_ = vec3(0.0f);
        }
    }

    void WriteBack() {
        for (auto& bp : bodies) {
            BodyEntry& b = *bp;
            if (!b.live || !b.rb || b.kinematic || !b.rb->isActive()) continue;
            btTransform objT = b.rb->getWorldTransform() * b.offset.inverse();
            Transform& t = b.body->transform();
            vec3 p = ToGlm(objT.getOrigin());
            quat q = glm::normalize(ToGlm(objT.getRotation()));
            if (!t.parent()) {
                t.SetLocalPosition(p);
                t.SetLocalRotation(q);
                b.pos = t.localPosition();
                b.rot = t.localRotation();
            } else {
                t.SetPosition(p);
                t.SetRotation(q);
                b.pos = t.position();
                b.rot = t.rotation();
            }
        }
    }

    int Resolve(const btCollisionObject* obj, int childIndex) const {
        auto* info = static_cast<const ObjInfo*>(obj->getUserPointer());
        if (!info) return -1;
        if (info->collider >= 0) return info->collider;
        if (info->body < 0) return -1;
        const BodyEntry& b = B(info->body);
        if (b.solids.size() == 1) return b.solids[0];
        if (childIndex >= 0 && size_t(childIndex) < b.solids.size()) return b.solids[size_t(childIndex)];
        return -1;
    }

    vec3 VelocityOf(int slot) const {
        const ColliderEntry& e = C(slot);
        if (e.body < 0) return vec3(0.0f);
        const BodyEntry& b = B(e.body);
        return b.rb ? ToGlm(b.rb->getLinearVelocity()) : vec3(0.0f);
    }

    void AddTriggerPair(const btCollisionObject* o0, const btCollisionObject* o1) {
        int s0 = Resolve(o0, -1), s1 = Resolve(o1, -1);
        if (s0 < 0 || s1 < 0 || s0 == s1) return;
        const bool swap = C(s1).id < C(s0).id;
        PairRecord r;
        r.trigger = true;
        r.idA = swap ? C(s1).id : C(s0).id;
        r.idB = swap ? C(s0).id : C(s1).id;
        r.slotA = swap ? s1 : s0;
        r.slotB = swap ? s0 : s1;
        current.push_back(r);
    }

    void CollectContacts() {
        const int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const int count = m->getNumContacts();
            if (count == 0) continue;
            const btManifoldPoint& first = m->getContactPoint(0);
            int s0 = Resolve(m->getBody0(), first.m_index0);
            int s1 = Resolve(m->getBody1(), first.m_index1);
            if (s0 < 0 || s1 < 0 || s0 == s1) continue;
            const ColliderEntry& e0 = C(s0);
            const ColliderEntry& e1 = C(s1);
            if (!Physics::LayersMeet(e0.layer, e1.layer)) continue;  // the matrix changed since they met
            const bool trigger = e0.trigger || e1.trigger;
            const float touch = trigger ? 0.0f : kSolidTouch;
            const bool swap = e1.id < e0.id;
            PairRecord r;
            r.trigger = trigger;
            r.idA = swap ? e1.id : e0.id;
            r.idB = swap ? e0.id : e1.id;
            r.slotA = swap ? s1 : s0;
            r.slotB = swap ? s0 : s1;
            r.firstPoint = int(points.size());
            for (int k = 0; k < count; ++k) {
                const btManifoldPoint& p = m->getContactPoint(k);
                if (p.getDistance() > touch) continue;
                btVector3 normal = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;  // toward A
                points.push_back({ToGlm((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f), ToGlm(normal),
                                  p.getDistance()});
            }
            r.pointCount = int(points.size()) - r.firstPoint;
            if (r.pointCount == 0) continue;
            r.velocityA = VelocityOf(r.slotA);
            r.velocityB = VelocityOf(r.slotB);
            current.push_back(r);
        }
        std::sort(current.begin(), current.end());
        // One record per pair (a pair can show up in more than one manifold).
        current.erase(std::unique(current.begin(), current.end(), [](const PairRecord& a, const PairRecord& b) { return a.SameKey(b); }),
                      current.end());
    }

    void BuildEvents() {
        events.clear();
        size_t i = 0, j = 0;
        while (i < current.size() || j < pairs.size()) {
            if (j == pairs.size() || (i < current.size() && current[i] < pairs[j])) {
                events.push_back({Phase::Enter, current[i++]});
            } else if (i == current.size() || pairs[j] < current[i]) {
                PairRecord gone = pairs[j++];
                gone.pointCount = 0;
                gone.velocityA = VelocityOf(gone.slotA);
                gone.velocityB = VelocityOf(gone.slotB);
                events.push_back({Phase::Exit, gone});
            } else {
                events.push_back({Phase::Stay, current[i++]});
                ++j;
            }
        }
        pairs.swap(current);
    }

    // Still reportable: registered under the same id and not on its way out.
    bool Reportable(int slot, uint64_t id) const {
        if (slot < 0 || size_t(slot) >= colliders.size()) return false;
        const ColliderEntry& e = C(slot);
        if (!e.live || e.id != id) return false;
        if (e.collider->destroyRequested()) return false;
        for (const Transform* t = &e.collider->transform(); t; t = t->parent())
            if (t->gameObject().destroyRequested()) return false;
        return true;
    }

    void Deliver(Phase phase, const PairRecord& r, bool sideA) {
        const int self = sideA ? r.slotA : r.slotB, other = sideA ? r.slotB : r.slotA;
        const uint64_t selfId = sideA ? r.idA : r.idB, otherId = sideA ? r.idB : r.idA;
        if (!Reportable(self, selfId) || !Reportable(other, otherId)) return;
        Collider& selfCollider = *C(self).collider;
        Collider& otherCollider = *C(other).collider;
        Collision collision;
        if (!r.trigger) {
            collision.collider = &otherCollider;
            collision.rigidbody = C(other).body >= 0 ? B(C(other).body).body : nullptr;
            collision.gameObject = &otherCollider.gameObject();
            collision.transform = &otherCollider.transform();
            collision.relativeVelocity = sideA ? r.velocityB - r.velocityA : r.velocityA - r.velocityB;
            if (r.pointCount > 0) {
                if (sideA) {
                    collision.contacts = std::span<const ContactPoint>(points.data() + r.firstPoint, size_t(r.pointCount));
                } else {
                    flipped.assign(points.begin() + r.firstPoint, points.begin() + r.firstPoint + r.pointCount);
                    for (auto& p : flipped) p.normal = -p.normal;
                    collision.contacts = std::span<const ContactPoint>(flipped.data(), flipped.size());
                }
            }
        }
        GameObject* targets[2] = {&selfCollider.gameObject(), nullptr};
        if (C(self).body >= 0) {
            GameObject* bodyObject = &B(C(self).body).body->gameObject();
            if (bodyObject != targets[0]) targets[1] = bodyObject;
        }
        for (GameObject* target : targets) {
            if (!target) continue;
            Ref<GameObject> alive(target);
            for (size_t k = 0; alive && k < target->components().size(); ++k) {
                if (!Reportable(self, selfId) || !Reportable(other, otherId)) return;
                Component& comp = *target->components()[k];
                if (r.trigger) {
                    switch (phase) {
                    case Phase::Enter: comp.OnTriggerEnter(otherCollider); break;
                    case Phase::Stay: comp.OnTriggerStay(otherCollider); break;
                    case Phase::Exit: comp.OnTriggerExit(otherCollider); break;
                    }
                } else {
                    switch (phase) {
                    case Phase::Enter: comp.OnCollisionEnter(collision); break;
                    case Phase::Stay: comp.OnCollisionStay(collision); break;
                    case Phase::Exit: comp.OnCollisionExit(collision); break;
                    }
                }
            }
        }
    }

    void Report() {
        for (size_t i = 0; i < events.size(); ++i) {
            const Event ev = events[i];
            Deliver(ev.phase, ev.pair, true);
            Deliver(ev.phase, ev.pair, false);
        }
    }

    void DropPairsOf(uint64_t id) {
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [&](const PairRecord& r) { return r.idA == id || r.idB == id; }),
                    pairs.end());
    }
};

void PhysicsWorld::Dispatcher::Near(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    auto* a = static_cast<const ObjInfo*>(o0->getUserPointer());
    auto* b = static_cast<const ObjInfo*>(o1->getUserPointer());
    if (a && b && !Meet(*a, *b)) return;  // the matrix changed since the pair was made
    if (a && b && (a->trigger || b->trigger) && IsPrimitive(o0->getCollisionShape()) && IsPrimitive(o1->getCollisionShape())) {
        if (PrimitivesOverlap(o0, o1)) static_cast<Dispatcher&>(dispatcher).impl->AddTriggerPair(o0, o1);
        return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// ---------------------------------------------------------------- service

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
    // Components that outlive the world (they should not) must not call back into it.
    for (auto& e : impl_->colliders)
        if (e->live) {
            e->collider->worldSlot_ = -1;
            e->collider->world_ = nullptr;
        }
    for (auto& b : impl_->bodies)
        if (b->live) {
            b->body->worldSlot_ = -1;
            b->body->world_ = nullptr;
        }
}

void PhysicsWorld::OnInput() {
    if (!Input::GetMouseButtonDown(0)) return;
    Camera* camera = Camera::main();
    if (!camera) return;
    RaycastHit hit;
    if (!Raycast(camera->ScreenPointToRay(Input::mousePosition()), hit, camera->farClipPlane)) return;
    Ref<GameObject> target(&hit.collider->gameObject());
    for (size_t k = 0; target && k < target->components().size(); ++k) target->components()[k]->OnMouseDown();
}

void PhysicsWorld::OnFixedStep(float step) { Step(step); }

void PhysicsWorld::OnSceneUnloading() { impl_->pairs.clear(); }

void PhysicsWorld::Step(float dt) {
    Impl& m = *impl_;
    m.Sync(false);
    m.current.clear();
    m.points.clear();
    m.world.stepSimulation(dt, 0, dt);
    m.WriteBack();
    m.CollectContacts();
    m.BuildEvents();
    m.Report();
}

void PhysicsWorld::Sync() { impl_->Sync(true); }

bool PhysicsWorld::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask) {
    Impl& m = *impl_;
    float len = glm::length(ray.direction);
    if (!(len > 1e-12f) || !(maxDistance > 0.0f)) return false;
    m.Sync(true);
    m.world.updateAabbs();
    const vec3 dir = ray.direction / len;
    const float reach = std::min(maxDistance, kMaxRay);
    const btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + dir * reach);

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
            int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            int s = impl->Resolve(r.m_collisionObject, child);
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
    if (cb.slot < 0) return false;
    const ColliderEntry& e = m.C(cb.slot);
    hit.collider = e.collider;
    hit.rigidbody = e.body >= 0 ? m.B(e.body).body : nullptr;
    hit.distance = cb.m_closestHitFraction * reach;
    hit.point = ray.origin + dir * hit.distance;
    vec3 nrm = ToGlm(cb.normal);
    float nl = glm::length(nrm);
    hit.normal = nl > 1e-12f ? nrm / nl : -dir;
    return true;
}

int PhysicsWorld::OverlapSphere(const vec3& center, float radius, std::span<Collider*> results, uint32_t layerMask) {
    Impl& m = *impl_;
    if (!(radius >= 0.0f)) return 0;
    m.Sync(true);
    m.world.updateAabbs();
    btSphereShape sphere(std::max(radius, 1e-6f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));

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
            if (cp.getDistance() > 0.0f) return 0;
            bool firstIsProbe = w0->getCollisionObject() == probe;
            const btCollisionObject* other = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
            int s = impl->Resolve(other, firstIsProbe ? index1 : index0);
            if (s >= 0 && (Physics::LayerBit(impl->C(s).layer) & layerMask)) hits->push_back(s);
            return 0;
        }
    } cb;
    cb.impl = &m;
    cb.probe = &probe;
    m.queryHits.clear();
    cb.hits = &m.queryHits;
    cb.layerMask = layerMask;
    m.world.contactTest(&probe, cb);
    auto& hits = m.queryHits;
    std::sort(hits.begin(), hits.end(), [&](int a, int b) { return m.C(a).id < m.C(b).id; });
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    size_t n = std::min(hits.size(), results.size());
    for (size_t i = 0; i < n; ++i) results[i] = m.C(hits[i]).collider;
    return int(n);
}

int PhysicsWorld::colliderCount() const { return impl_->liveColliders; }
int PhysicsWorld::bodyCount() const { return impl_->liveBodies; }
int PhysicsWorld::contactPairCount() const { return int(impl_->pairs.size()); }

// ---------------------------------------------------------------- registration

void PhysicsWorld::Register(Collider& collider) {
    Impl& m = *impl_;
    if (collider.worldSlot_ >= 0) return;
    int slot;
    if (!m.freeColliders.empty()) {
        slot = m.freeColliders.back();
        m.freeColliders.pop_back();
    } else {
        slot = int(m.colliders.size());
        m.colliders.push_back(std::make_unique<ColliderEntry>());
    }
    ColliderEntry& e = m.C(slot);
    e.collider = &collider;
    e.id = collider.GetInstanceID();
    e.live = true;
    e.built = false;
    e.warned = false;
    collider.worldSlot_ = slot;
    collider.world_ = this;
    ++m.liveColliders;
    m.Attach(slot, m.FindBody(collider, nullptr));
}

void PhysicsWorld::Unregister(Collider& collider) {
    Impl& m = *impl_;
    const int slot = collider.worldSlot_;
    if (slot < 0 || size_t(slot) >= m.colliders.size() || m.C(slot).collider != &collider) return;
    ColliderEntry& e = m.C(slot);
    m.Detach(slot);
    m.RemoveOwnObject(e);
    m.DropPairsOf(e.id);
    e.object.reset();
    e.shape.reset();
    e.live = false;
    e.collider = nullptr;
    e.id = 0;
    collider.worldSlot_ = -1;
    m.freeColliders.push_back(slot);
    --m.liveColliders;
}

void PhysicsWorld::Register(Rigidbody& body) {
    Impl& m = *impl_;
    if (body.worldSlot_ >= 0) return;
    int slot;
    if (!m.freeBodies.empty()) {
        slot = m.freeBodies.back();
        m.freeBodies.pop_back();
    } else {
        slot = int(m.bodies.size());
        m.bodies.push_back(std::make_unique<BodyEntry>());
    }
    BodyEntry& b = m.B(slot);
    b.body = &body;
    b.id = body.GetInstanceID();
    b.live = true;
    b.dirty = true;
    b.colliders.clear();
    b.solids.clear();
    body.worldSlot_ = slot;
    body.world_ = this;
    ++m.liveBodies;
    // Colliders below this body that moved with another body (or none) now move with this one.
    for (Collider* c : body.gameObject().GetComponentsInChildren<Collider>(false)) {
        if (c->world_ != this || c->worldSlot_ < 0) continue;
        int found = m.FindBody(*c, nullptr);
        if (found == m.C(c->worldSlot_).body) continue;
        m.Detach(c->worldSlot_);
        m.RemoveOwnObject(m.C(c->worldSlot_));
        m.Attach(c->worldSlot_, found);
    }
}

void PhysicsWorld::Unregister(Rigidbody& body) {
    Impl& m = *impl_;
    const int slot = body.worldSlot_;
    if (slot < 0 || size_t(slot) >= m.bodies.size() || m.B(slot).body != &body) return;
    BodyEntry& b = m.B(slot);
    if (b.rb) {
        body.velocity_ = ToGlm(b.rb->getLinearVelocity());
        body.angularVelocity_ = ToGlm(b.rb->getAngularVelocity());
    }
    m.RemoveBodyFromWorld(b);
    auto attached = b.colliders;
    b.colliders.clear();
    b.solids.clear();
    body.worldSlot_ = -1;
    for (int cs : attached) {
        ColliderEntry& e = m.C(cs);
        m.RemoveOwnObject(e);
        e.body = -1;
        m.Attach(cs, m.FindBody(*e.collider, &body));
    }
    b.rb.reset();
    b.compound.reset();
    b.live = false;
    b.body = nullptr;
    m.freeBodies.push_back(slot);
    --m.liveBodies;
}

// ---------------------------------------------------------------- body access

vec3 PhysicsWorld::BodyVelocity(const Rigidbody& body) const {
    const BodyEntry& b = impl_->B(body.worldSlot_);
    return b.rb && !b.dirty ? ToGlm(b.rb->getLinearVelocity()) : body.velocity_;
}

vec3 PhysicsWorld::BodyAngularVelocity(const Rigidbody& body) const {
    const BodyEntry& b = impl_->B(body.worldSlot_);
    return b.rb && !b.dirty ? ToGlm(b.rb->getAngularVelocity()) : body.angularVelocity_;
}

vec3 PhysicsWorld::BodyPosition(const Rigidbody& body) const {
    const BodyEntry& b = impl_->B(body.worldSlot_);
    if (!b.rb || b.dirty) return body.transform().position();
    return ToGlm((b.rb->getWorldTransform() * b.offset.inverse()).getOrigin());
}

quat PhysicsWorld::BodyRotation(const Rigidbody& body) const {
    const BodyEntry& b = impl_->B(body.worldSlot_);
    if (!b.rb || b.dirty) return body.transform().rotation();
    return glm::normalize(ToGlm((b.rb->getWorldTransform() * b.offset.inverse()).getRotation()));
}

vec3 PhysicsWorld::BodyCentreOfMass(const Rigidbody& body) const {
    const BodyEntry& b = impl_->B(body.worldSlot_);
    if (!b.rb || b.dirty) return body.transform().position();
    return ToGlm(b.rb->getWorldTransform().getOrigin());
}

void PhysicsWorld::SetBodyVelocity(Rigidbody& body, const vec3& v) {
    BodyEntry& b = impl_->B(body.worldSlot_);
    body.velocity_ = v;
    if (b.rb && !b.kinematic) {
        b.rb->setLinearVelocity(ToBt(v));
        b.rb->activate(true);
    }
}

void PhysicsWorld::SetBodyAngularVelocity(Rigidbody& body, const vec3& w) {
    BodyEntry& b = impl_->B(body.worldSlot_);
    body.angularVelocity_ = w;
    if (b.rb && !b.kinematic) {
        b.rb->setAngularVelocity(ToBt(w));
        b.rb->activate(true);
    }
}

bool PhysicsWorld::BodySleeping(const Rigidbody& body) const {
    const BodyEntry& b = impl_->B(body.worldSlot_);
    return b.rb && !b.kinematic && !b.rb->isActive();
}

void PhysicsWorld::SetBodySleeping(Rigidbody& body, bool sleeping) {
    BodyEntry& b = impl_->B(body.worldSlot_);
    if (!b.rb || b.kinematic) return;
    if (sleeping) {
        b.rb->setLinearVelocity(btVector3(0, 0, 0));
        b.rb->setAngularVelocity(btVector3(0, 0, 0));
        b.rb->setActivationState(ISLAND_SLEEPING);
    } else {
        b.rb->activate(true);
    }
}

Rigidbody* PhysicsWorld::AttachedBody(const Collider& collider) const {
    const ColliderEntry& e = impl_->C(collider.worldSlot_);
    return e.body >= 0 ? impl_->B(e.body).body : nullptr;
}

Bounds PhysicsWorld::BodyBounds(const Rigidbody& body) const {
    const BodyEntry& b = impl_->B(body.worldSlot_);
    vec3 lo(1e30f), hi(-1e30f);
    for (int cs : b.colliders) {
        Bounds cb = impl_->C(cs).collider->bounds();
        lo = glm::min(lo, cb.min());
        hi = glm::max(hi, cb.max());
    }
    if (lo.x > hi.x) return {BodyCentreOfMass(body), vec3(0.0f)};
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

}
