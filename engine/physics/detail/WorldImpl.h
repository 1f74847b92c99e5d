#pragma once
// Inside the physics world: the Bullet objects behind colliders and bodies, and the per-step
// state. Shared by the world's files, one concept each: PhysicsBodies.cpp (building Bullet's
// copy and keeping it in step with the scene), PhysicsContacts.cpp (finding touching pairs
// and calling back), PhysicsQueries.cpp (rays and overlaps), PhysicsWorld.cpp (the service
// and registration). Engine-internal: nothing outside engine/physics includes it.
//
// Every collider stands for one Bullet object, one part of one, or one trigger of our own:
// - a static solid collider (no body) is an object of its own, posed from its transform
//   before each step and query;
// - the solid colliders of a body are the shape of that body's btRigidBody (a compound when
//   there are several), whose child index leads back to the collider;
// - a trigger never enters Bullet: it only needs to know what it overlaps, which our own
//   sort-and-sweep finds (PhysicsTriggers.cpp), so Bullet neither keeps its box in a tree nor
//   pairs it every step. Its object (outside Bullet's world) carries its shape and pose for
//   the exact tests and for rays.
// Solid pairs are let through Bullet's broadphase only when one side moves with a body,
// neither side has collision detection off and their layers meet, so static pairs are never
// tested; trigger pairs follow the same rules. After each step the touching pairs are
// gathered, sorted by the colliders' creation ids and compared with the previous step's
// list to report enter, stay and exit.
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/detail/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/JointTable.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

namespace engine {
namespace detail::physics {

inline btVector3 ToBt(const vec3& v) { return {v.x, v.y, v.z}; }
inline vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const quat& q) { return {q.x, q.y, q.z, q.w}; }
inline quat ToGlm(const btQuaternion& q) { return quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform Pose(const vec3& p, const quat& q) { return btTransform(ToBt(q), ToBt(p)); }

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

inline bool Meet(const ObjInfo& a, const ObjInfo& b) { return Physics::LayersMeet(a.layer, b.layer); }

struct WorldPose {
    vec3 position{0.0f};
    quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    vec3 scale{1.0f};
};

inline WorldPose PoseOf(const Transform& t) {
    if (!t.parent()) return {t.localPosition(), t.localRotation(), t.localScale()};
    return {t.position(), t.rotation(), t.lossyScale()};
}

// The fields Sync and the sweep read for every entry every step come first, in the entry's
// first cache line (entries are aligned to one); the rest is read when something changes.
struct alignas(64) ColliderEntry {
    Collider* collider = nullptr;
    const Transform* transform = nullptr;  // the collider's, and its object: kept here so that the
    const GameObject* owner = nullptr;     // step reads neither through the collider
    std::unique_ptr<btCollisionObject> object;       // own object (static or trigger)
    uint64_t shapeVersion = 0;
    uint64_t synced = 0;  // the transforms' change clock when its pose was last taken
    int layer = 0;
    bool live = false;
    // As built into Bullet.
    bool built = false;
    bool trigger = false;
    bool ball = false;  // a sphere centred on its object: its own object's pose is a point
    bool inWorld = false;
    bool resting = false; // static and built: in the sweep's resting lists
    bool sensor = false;  // a trigger, found by the sweep rather than by Bullet
    bool detect = true;
    // ---- second line
    vec3 scale{1.0f};
    vec3 pos{0.0f};
    bool listed = false;  // in the sweep's list of moving boxes
    bool centred = true;  // local is the identity
    bool warned = false;
    bool alignedBox = false;  // a box whose own object lies along the world's axes: its bounds are its shape
    int body = -1;
    uint32_t place = 0;   // its place in the sweep's table of moving boxes, while listed
    uint64_t id = 0;
    float ballRadius = 0.0f;
    std::unique_ptr<btCollisionShape> shape;
    quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    btTransform local = btTransform::getIdentity();  // shape centre in the collider object's space
    ObjInfo info;
    std::shared_ptr<const std::vector<vec4>> faces;  // a hull's face planes, when its collider knows them
    vec3 pointsScale{1.0f};                           // a hull's: the scale its points were built at
};

struct alignas(64) BodyEntry {
    Rigidbody* body = nullptr;
    std::unique_ptr<btRigidBody> rb;
    Transform* transform = nullptr;     // the body's, and its object: kept here so that the step
    const GameObject* owner = nullptr;  // reads neither through the body
    uint64_t synced = 0;  // the transforms' change clock when its pose was last taken or written
    // As built.
    float mass = 1.0f;
    float drag = 0.0f;
    int layer = 0;
    bool live = false;
    bool dirty = true;
    bool kinematic = false;
    bool useGravity = true;
    bool detect = true;
    bool inWorld = false;
    bool offsetless = false;  // offset is the identity (one solid centred on the object)
    bool listed = false;  // in the sweep's list of moving boxes
    bool counted = false; // among the solids on its layer (a Bullet body that detects)
    // ---- second line
    float angularDrag = 0.05f;
    int slot = -1;        // its place in the world's body table
    vec3 pos{0.0f};       // object pose last taken or written
    int countedLayer = 0;
    uint32_t place = 0;   // its place in the sweep's table of moving boxes, while listed
    uint64_t id = 0;
    quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    ObjInfo info;
    std::vector<int> colliders;  // every attached collider slot
    std::vector<int> solids;     // child index -> collider slot
    std::unique_ptr<btCompoundShape> compound;
    btTransform offset = btTransform::getIdentity();  // object pose -> body frame
    // A kinematic box centred on its object (a walker): its bounds are its extent about where
    // it is, the extent worked out again only when it turns.
    bool boxShape = false;
    bool boxed = false;
    quat boxRot{1.0f, 0.0f, 0.0f, 0.0f};
    btVector3 boxExtent{0, 0, 0};
};

// A body's mass and damping as the world builds from them (mass above zero, no negative damping).
struct Damping {
    float mass, drag, angularDrag;
};
inline Damping DampingOf(const Rigidbody& body) {
    return {std::max(body.mass.value(), 1e-4f), std::max(body.drag.value(), 0.0f), std::max(body.angularDrag.value(), 0.0f)};
}

// Entries outlive their world: a world that goes leaves them, emptied of Bullet's objects, to
// the next world made on the same thread, so that a level played again fills its tables
// without asking the heap (and a reused body slot keeps room for its colliders).
std::unique_ptr<ColliderEntry> NewColliderEntry();
std::unique_ptr<BodyEntry> NewBodyEntry();
void KeepEntries(std::vector<std::unique_ptr<ColliderEntry>>& colliders, std::vector<std::unique_ptr<BodyEntry>>& bodies);

// One box of the trigger sweep: a trigger, a static solid collider or a whole body's solids.
struct SweepEntry {
    float low = 0.0f, high = 0.0f;  // its span along the sweep axis
    int layer = 0;
    int slot = -1;        // collider slot, or body slot when `body`
    bool body = false;
    bool trigger = false;
    uint32_t fresh = 0;   // the step whose Sync posed and bounded it (it is still listed then)
    uint64_t id = 0;      // of the collider or body, to notice a slot taken over
    btVector3 lo{0, 0, 0}, hi{0, 0, 0};
};

// Its span along the sweep axis, from its box.
inline void TakeSpan(SweepEntry& s, int axis) {
    s.low = s.lo[axis];
    s.high = s.hi[axis];
}

// The moving boxes are swept in groups: triggers by layer (0 to 31), then solid bodies by layer.
constexpr int kSweepGroups = 2 * Physics::kLayerCount;
inline int GroupOf(const SweepEntry& s) { return (s.trigger ? 0 : Physics::kLayerCount) + (s.layer & (Physics::kLayerCount - 1)); }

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

// Every axis of the pose along a world axis (no turn, or turns by right angles): a box so posed
// is its own bounding box.
inline bool AxisAligned(const btMatrix3x3& m) {
    for (int row = 0; row < 3; ++row) {
        int along = 0;
        for (int column = 0; column < 3; ++column) along += std::abs(m[row][column]) > 1e-6f;
        if (along != 1) return false;
    }
    return true;
}
inline bool IsAlignedBox(const btCollisionObject& o) {
    return o.getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE && AxisAligned(o.getWorldTransform().getBasis());
}

// Whether two convex shapes (boxes, spheres, hulls) at these poses overlap; touching counts.
bool ShapesTouch(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb);
// A ball against a convex hull given by its face planes (xyz outward normal, w offset, in the
// hull's space before `scale`), at the hull's pose: apart when a face plane has the ball wholly
// beyond it (with the hull's margin), touching when its centre is behind every face, unsure
// otherwise (near an edge or a corner, where only the exact distance can tell).
enum class BallVerdict { Apart, Touching, Unsure };
BallVerdict BallAgainstFaces(const btVector3& centre, float radius, const std::vector<vec4>& faces, const vec3& scale,
                             const btTransform& hullPose);
// Whether the segment from `from` to `to` meets the box (starting inside counts).
bool SegmentMeetsBox(const btVector3& from, const btVector3& to, const btVector3& lo, const btVector3& hi);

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
    Dispatcher(btCollisionConfiguration* config, PhysicsWorld::Impl* owner) : btCollisionDispatcher(config), impl(owner) {
        setNearCallback(&Dispatcher::Near);
    }
    PhysicsWorld::Impl* impl;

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

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher{&config, this};
    std::unique_ptr<btHashedOverlappingPairCache, KeepPairCache> pairCache = KeptPairCache();
    btDbvtBroadphase broadphase{pairCache.get()};
    std::unique_ptr<btSequentialImpulseConstraintSolver, KeepSolver> solver = KeptSolver();
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, solver.get(), &config};
    PairFilter filter;
    btEmptyShape emptyShape;

    std::vector<std::unique_ptr<ColliderEntry>> colliders;
    // Per collider slot: 1 for a static collider as built, which a step passes by without
    // reading its entry while no watched place and no setting changed.
    std::vector<uint8_t> restingStatics;
    std::vector<int> freeColliders;
    std::vector<std::unique_ptr<BodyEntry>> bodies;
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

    // Per-step buffers, kept between steps so that a step does not allocate once warm.
    std::vector<PairRecord> pairs;      // touching now, sorted
    std::vector<PairRecord> current;
    std::vector<ContactPoint> points;
    std::vector<Event> events;
    std::vector<ContactPoint> flipped;
    std::vector<int> queryHits;
    std::vector<uint64_t> dropped;             // ids whose pairs end silently
    btAlignedObjectArray<btVector3> scaledPoints;  // a hull's points as it is being built
    std::vector<std::pair<int, int>> nested;   // (depth, slot) of bodies below another object

    // The trigger sweep (PhysicsTriggers.cpp). Boxes that move are kept in order along the
    // sweep axis from step to step, so that re-sorting them is nearly free; resting boxes are
    // sorted again only when one of them changed.
    std::vector<SweepEntry> moving;           // where each moving box is kept (places are reused)
    std::vector<uint32_t> movingFree;         // places in `moving` free for the next one
    std::vector<uint32_t> order;              // places in `moving`, by low end along the axis
    std::vector<uint32_t> arrived;            // listed since the last sweep, merged in by it
    std::vector<uint32_t> merged;
    std::vector<uint32_t> grouped;            // `order` grouped by kind and layer (GroupOf), each group in order
    std::vector<SweepEntry> resting;          // static triggers and solids, by low end
    std::vector<SweepEntry> restingTriggers;  // the static triggers alone, by low end
    std::vector<SweepEntry> wide;             // resting boxes much longer than the rest
    std::vector<float> spans;
    bool restingDirty = true;
    int sweepAxis = 2;
    uint32_t sweepStep = 0;  // counts the steps: a moving box whose `fresh` is this was bounded by Sync
    float restingReach = 0.0f, restingTriggerReach = 0.0f;  // longest span in each list

    Impl();
    ~Impl();
    ColliderEntry& C(int slot) { return *colliders[size_t(slot)]; }
    BodyEntry& B(int slot) { return *bodies[size_t(slot)]; }
    const ColliderEntry& C(int slot) const { return *colliders[size_t(slot)]; }
    const BodyEntry& B(int slot) const { return *bodies[size_t(slot)]; }

    // ---- attachment ----

    int FindBody(const Collider& c, const Rigidbody* excluding) const;
    // Walks the tree under a new body (without a list: a bullet's body is made every shot).
    void Adopt(Transform& t);
    void RemoveOwnObject(ColliderEntry& e);
    void RemoveBodyFromWorld(BodyEntry& b);
    void Detach(int slot);
    void Attach(int slot, int body);

    // ---- building ----

    std::unique_ptr<btCollisionShape> MakeShape(ColliderEntry& e, const vec3& scale);
    void BuildCollider(int slot, const WorldPose& pose);
    bool Rescale(int slot, const vec3& scale);
    void BuildBody(int slot);

    // ---- per step ----

    void Sync(bool forQuery);
    void ApplyPushes();
    void CountSolid(int layer, int delta);
    void Uncount(BodyEntry& b);
    void PlaceKinematicBodies();
    void AddToWorld(BodyEntry& b);
    // A kinematic body that detects and is kept out of Bullet's world: queries test it by hand.
    bool KeptOut(const BodyEntry& b) const { return b.live && b.rb && !b.dirty && !b.inWorld && b.info.detect; }
    void WriteBack();
    int Resolve(const btCollisionObject* obj, int childIndex) const;
    vec3 VelocityOf(int slot) const;
    void AddTriggerPair(int s0, int s1);
    // ---- the trigger sweep ----
    void ListMoving(int slot, bool body);
    bool StillMoving(const SweepEntry& e) const;
    void Bound(SweepEntry& e, int axis);
    void BoundBody(SweepEntry& s, BodyEntry& b, int axis);
    static void BoundBall(SweepEntry& s, const ColliderEntry& e, int axis);
    void SortResting();
    void FindTriggerPairs();
    void TestPair(const SweepEntry& a, const SweepEntry& b);
    void SweepWithin(std::span<const uint32_t> boxes);
    void SweepBetween(std::span<const uint32_t> first, std::span<const uint32_t> second);
    void CollectContacts();
    void BuildEvents();
    // Still reportable: registered under the same id and not on its way out.
    bool Reportable(int slot, uint64_t id) const;
    bool Listens(int slot, unsigned char wanted) const;
    void Deliver(Phase phase, const PairRecord& r, bool sideA);
    void Report();
    // Bullet moves boxes that stopped moving into a second tree one by one, as they come: a
    // road of blocks made in order along it becomes a list hundreds deep, walked for every
    // moving box at every step. Built top-down it is about log2(n) deep.
    void RebalanceRestingTree();
    // Ends a collider's contacts silently: its pairs leave the list before the next comparison.
    void DropPairsOf(uint64_t id);
    void ApplyDrops();
};

// A ball centred on its object: its centre is where the object is, kept in the entry (inline:
// the pose pass bounds every shot in flight with it at every step).
inline void PhysicsWorld::Impl::BoundBall(SweepEntry& s, const ColliderEntry& e, int axis) {
    const float r = e.ballRadius;
    const btVector3 centre = ToBt(e.pos);
    s.lo = centre - btVector3(r, r, r);
    s.hi = centre + btVector3(r, r, r);
    s.layer = e.layer;
    s.trigger = e.sensor;
    TakeSpan(s, axis);
}

}
