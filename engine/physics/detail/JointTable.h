#pragma once
// Inside the physics world: the Bullet constraints behind joints. A joint's constraint exists
// only while both its bodies are in Bullet's world; whenever a body leaves it (disabled,
// destroyed, or about to be rebuilt because its settings changed) every constraint on it is
// removed first, and the next step builds it again once the body is back. The pose in which
// a joint first took hold is kept in the connected object's space, so a rebuilt constraint
// keeps its limits where they were. Engine-internal.
#include "engine/core/Ref.h"
#include "engine/physics/Joint.h"
#include "engine/physics/detail/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace engine::detail::physics {

struct BodyEntry;

// What a constraint was built from; a difference means building it again.
struct JointSettings {
    vec3 anchor{0.0f}, axis{0.0f}, swingAxis{0.0f};
    float low = 0.0f, high = 0.0f, swing1 = 0.0f, swing2 = 0.0f;
    bool useLimits = false;
    bool enableCollision = false;
    int connectedVersion = 0;
    bool operator==(const JointSettings&) const = default;
};

struct JointEntry {
    Joint* joint = nullptr;
    bool live = false;
    std::unique_ptr<btTypedConstraint> constraint;
    JointSettings built;
    // The joint's frame in the connected object's space (the world's, for none), once known.
    bool hasRestFrame = false;
    btTransform restFrame = btTransform::getIdentity();
    JointSettings restFrom;   // the anchor, axes and body the rest frame was taken with
    int ownSlot = -1, connectedSlot = -1;   // where the bodies were last found in the body table
    bool warned = false;
};

struct JointTable {
    explicit JointTable(btDiscreteDynamicsWorld& w) : world(w) {}
    ~JointTable();
    JointTable(const JointTable&) = delete;
    JointTable& operator=(const JointTable&) = delete;

    btDiscreteDynamicsWorld& world;
    std::vector<JointEntry> entries;
    std::vector<int> freeSlots;
    uint64_t version = 0;  // moves on when a joint comes or goes

    void Add(Joint& joint);
    void Remove(Joint& joint);
    /// Removes every constraint on this Bullet body (it is leaving the world).
    void Release(const btRigidBody* rb);
    /// Whether a joint holds this body, or is held by it.
    bool Involves(const Rigidbody& body) const;
    /// Builds the constraints that can hold and are missing or out of date.
    void Sync(PhysicsWorld::Impl& m);

private:
    void Drop(JointEntry& e);
    void Build(JointEntry& e, BodyEntry& own, BodyEntry* other);
};

}
