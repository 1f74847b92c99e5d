#pragma once
// Inside the physics world: the Bullet world behind colliders and bodies and the parts that
// keep it, one concept each:
// - the tables of collider and body entries (Entries.h);
// - building Bullet's copy (PhysicsBodies.cpp) and keeping it in step with the scene before
//   every step and query (PhysicsSync.cpp);
// - the trigger sweep (TriggerSweep.h) and the exact shape tests it makes (ShapeTests.h);
// - the contact reporter (ContactReporter.h): pairs, events and their delivery;
// - joints (JointTable.h), queries (PhysicsQueries.cpp), and the service with registration
//   (PhysicsWorld.cpp).
// Solid pairs are let through Bullet's broadphase only when one side moves with a body,
// neither side has collision detection off and their layers meet, so static pairs are never
// tested; trigger pairs follow the same rules. Engine-internal: nothing outside engine/physics
// includes it.
#include "engine/physics/detail/ContactReporter.h"
#include "engine/physics/detail/Entries.h"
#include "engine/physics/detail/JointTable.h"
#include "engine/physics/detail/PhysicsWorld.h"
#include "engine/physics/detail/ShapeTests.h"
#include "engine/physics/detail/TriggerSweep.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {
namespace detail::physics {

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

}  // namespace detail::physics

using namespace detail::physics;

// Bullet's pairs are checked against the layer matrix as it stands (it may have changed since
// a pair was made).
class PhysicsWorld::Dispatcher : public btCollisionDispatcher {
public:
    explicit Dispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) { setNearCallback(&Dispatcher::Near); }

private:
    static void Near(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
};

// Bullet's solver and pair cache keep only room between worlds (the solver's pools are
// refilled at every solve, the cache holds no pair once its world is gone): a world leaves
// them to the next world made on the same thread, so that a level played again does not
// grow them in play. Everything that decides what the simulation does is made afresh.
struct KeepSolver { void operator()(btSequentialImpulseConstraintSolver* solver) const; };
struct KeepPairCache { void operator()(btHashedOverlappingPairCache* cache) const; };
std::unique_ptr<btSequentialImpulseConstraintSolver, KeepSolver> KeptSolver();
std::unique_ptr<btHashedOverlappingPairCache, KeepPairCache> KeptPairCache();

struct PhysicsWorld::Impl : EntryTables {
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config};
    std::unique_ptr<btHashedOverlappingPairCache, KeepPairCache> pairCache = KeptPairCache();
    btDbvtBroadphase broadphase{pairCache.get()};
    std::unique_ptr<btSequentialImpulseConstraintSolver, KeepSolver> solver = KeptSolver();
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, solver.get(), &config};
    PairFilter filter;
    btEmptyShape emptyShape;

    // Per collider slot: 1 for a static collider as built, which a step passes by without
    // reading its entry while no watched place and no setting changed.
    std::vector<uint8_t> restingStatics;
    std::vector<int> freeColliders;
    std::vector<int> freeBodies;
    // Per body slot: 1 while the step must look at it (it is to be built, or has a Bullet body
    // to pose); a body that moves its triggers only is passed by once built.
    std::vector<uint8_t> bodySteps;
    void Dirty(BodyEntry& b) {
        b.dirty = true;
        bodySteps[size_t(b.slot)] = 1;
    }
    // Bodies that asked for a move, a push or their first step since the last step: the step
    // looks at these bodies' asks, and at every body's settings only when a setting changed.
    std::vector<int> asked;
    uint64_t settingsSeen = ~uint64_t(0);  // the settings clock the last Sync looked at
    uint64_t placesSeen = ~uint64_t(0);    // the watched transforms' clock, likewise
    JointTable joints{world};  // after the bodies: its constraints go before their bodies do
    ShotPool shots;  // before the sweep and the reporter, which look at it
    TriggerSweep sweep{*this, shots};
    ContactReporter contacts{*this, shots};
    int liveColliders = 0, liveBodies = 0;
    int bodiesInWorld = 0;  // Bullet bodies in its world: none, and a step has nothing to move or pair
    int dynamicBodies = 0;  // bodies the simulation moves, counted by the last step's Sync: none, nothing to write back
    // Bullet's solids by layer (static colliders, bodies that detect, in its world or kept out).
    int solidsOnLayer[Physics::kLayerCount] = {};
    uint32_t solidLayers = 0, solidLayersTwice = 0;  // layers with at least one, with two or more
    struct PlacementKey {
        uint32_t layers = 0, layersTwice = 0;
        uint64_t matrix = ~uint64_t(0), joints = 0;
        bool operator==(const PlacementKey&) const = default;
    };
    PlacementKey placedWith;     // what kinematic bodies were last placed by
    bool placementDirty = true;  // a kinematic body was built since
    int restingLeaves = 0;  // proxies in Bullet's tree of resting boxes when it was last rebuilt
    vec3 gravity{0.0f, -9.81f, 0.0f};

    // Buffers kept between steps and queries, so that neither allocates once warm.
    std::vector<int> queryHits;
    btAlignedObjectArray<btVector3> scaledPoints;  // a hull's points as it is being built
    std::vector<std::pair<int, int>> nested;   // (depth, slot) of bodies below another object

    Impl();
    ~Impl();

    // ---- attachment ----

    int FindBody(const Collider& c, const Rigidbody* excluding) const;
    // Walks the tree under a new body (without a list: a bullet's body is made every shot).
    void Adopt(Transform& t);
    void RemoveOwnObject(ColliderEntry& e);
    void RemoveBodyFromWorld(BodyEntry& b);
    /// Wakes the sleeping bodies whose bounds touch `object`'s (it is going, or moved).
    void WakeAround(const btCollisionObject& object);
    void Detach(int slot);
    void Attach(int slot, int body);

    // ---- building ----

    std::unique_ptr<btCollisionShape> MakeShape(ColliderEntry& e, const vec3& scale);
    void BuildCollider(int slot, const WorldPose& pose);
    bool Rescale(int slot, const vec3& scale);
    void BuildBody(int slot);
    void AddToWorld(BodyEntry& b);
    void CountSolid(int layer, int delta);
    void Uncount(BodyEntry& b);

    // ---- keeping Bullet's copy in step (PhysicsSync.cpp) ----

    void Sync(bool forQuery);
    void TakeGravity();
    bool SettingsChanged();
    void TakeAskedMoves();
    void RecheckBodies();
    void SyncColliders(bool recheck, bool forQuery);
    void SyncCollider(int slot, bool recheck, bool forQuery);
    void SyncBodies(bool forQuery);
    void PoseBody(BodyEntry& b, bool forQuery);
    void ApplyPushes();
    void PlaceKinematicBodies();
    // A kinematic body that detects and is kept out of Bullet's world: queries test it by hand.
    bool KeptOut(const BodyEntry& b) const { return b.live && b.rb && !b.dirty && !b.inWorld && b.info.detect; }
    void WriteBack();
    // Bullet moves boxes that stopped moving into a second tree one by one, as they come: a
    // road of blocks made in order along it becomes a list hundreds deep, walked for every
    // moving box at every step. Built top-down it is about log2(n) deep.
    void RebalanceRestingTree();
};

}
