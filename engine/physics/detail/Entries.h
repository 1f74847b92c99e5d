#pragma once
// Inside the physics world: what it keeps for each collider and body, and the tables of them.
// Every collider stands for one Bullet object, one part of one, or one trigger of our own:
// - a static solid collider (no body) is an object of its own, posed from its transform
//   before each step and query;
// - the solid colliders of a body are the shape of that body's btRigidBody (a compound when
//   there are several), whose child index leads back to the collider;
// - a trigger never enters Bullet: it only needs to know what it overlaps, which the trigger
//   sweep finds (TriggerSweep.h), so Bullet neither keeps its box in a tree nor pairs it every
//   step. Its object (outside Bullet's world) carries its shape and pose for the exact tests
//   and for rays. Engine-internal: nothing outside engine/physics includes it.
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine::detail::physics {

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
// Seconds a dynamic body rests before it goes to sleep.
constexpr float kSleepAfter = 0.5f;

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

// The world's colliders and bodies by slot (a slot is reused once its owner goes).
struct EntryTables {
    std::vector<std::unique_ptr<ColliderEntry>> colliders;
    std::vector<std::unique_ptr<BodyEntry>> bodies;

    ColliderEntry& C(int slot) { return *colliders[size_t(slot)]; }
    BodyEntry& B(int slot) { return *bodies[size_t(slot)]; }
    const ColliderEntry& C(int slot) const { return *colliders[size_t(slot)]; }
    const BodyEntry& B(int slot) const { return *bodies[size_t(slot)]; }

    // The collider slot behind a Bullet object (and child shape of a body's compound); -1 for none.
    int Resolve(const btCollisionObject* obj, int childIndex) const;
    // The velocity of the body the collider moves with (none for a static one).
    vec3 VelocityOf(int slot) const;
};

}
