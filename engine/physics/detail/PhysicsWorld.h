#pragma once
// The physics world of one engine: the Bullet world behind colliders and bodies, stepped once
// per fixed step, and the contact and press callbacks. Found with
// Engine::Current().Service<PhysicsWorld>(); colliders and bodies register with it themselves.
#include "engine/core/ServiceOrder.h"
#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Shots.h"
#include "engine/core/Mesh.h"

#include <cstdint>
#include <memory>
#include <span>

namespace engine {

class Collider;
class Joint;
class Rigidbody;

class PhysicsWorld : public EngineService {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    int order() const override { return OrderOf(ServiceOrder::Physics); }
    /// The pointer went down this frame: OnMouseDown on the first collider under it.
    void OnInput() override;
    /// Kinematic bodies take their transforms, one simulation step, dynamic bodies write back,
    /// then contact callbacks (enter, stay, exit), pair by pair in the order of the two
    /// colliders' creation (the earlier-created side first). Each side's callbacks go to every
    /// component on its collider's object and, when different, on its body's object, as events
    /// do whether or not a component is enabled. A pair needs a body on one side (kinematic
    /// counts); trigger callbacks when either side is a trigger, collision callbacks otherwise.
    /// A collider is in the world until it is disabled or gone: one whose object was asked to go
    /// (Destroy) hears every callback up to the end of that frame, and so do the others about it.
    void OnFixedStep(float step) override;
    /// The pool's shots make the frame's moves (after the Update pass).
    void OnUpdate(float dt) override;
    /// Shots that ended or timed out leave (after the frame's destructions).
    void OnEndOfFrame() override;
    void OnSceneUnloading() override;

    /// The shots of this world (see Shots.h).
    ShotPool& shots();

    /// One step of `dt` seconds, as OnFixedStep does it (benchmarks and tools call it directly).
    void Step(float dt);
    /// Brings Bullet's copy up to date with the scene (sizes, flags, kinematic poses).
    void Sync();

    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, uint32_t layerMask = Physics::AllLayers);
    int OverlapSphere(const vec3& center, float radius, std::span<Collider*> results,
                      uint32_t layerMask = Physics::AllLayers);

    int colliderCount() const;
    int bodyCount() const;
    /// Pairs currently touching (trigger and solid), for tools and tests.
    int contactPairCount() const;
    /// Pairs with a convex hull (a debris piece) on one side that Bullet's narrow phase met,
    /// summed over every step of this world: its costliest tests, for benchmarks.
    uint64_t hullPairsMet() const;
    /// Every pair of solids (boxes, balls, hulls) that Bullet's narrow phase met, summed alike.
    uint64_t solidPairsMet() const;

    // ---- registration, called by Collider and Rigidbody ----
    void Register(Collider& collider);
    void Unregister(Collider& collider);
    void Register(Rigidbody& body);
    void Unregister(Rigidbody& body);
    /// A registered body asked for a move or a push, taken at the next step.
    void NoteAsked(Rigidbody& body);
    void Register(Joint& joint);
    void Unregister(Joint& joint);
    bool JointHolds(const Joint& joint) const;

    // Pose and velocity access for Rigidbody (registered bodies only).
    vec3 BodyVelocity(const Rigidbody& body) const;
    vec3 BodyAngularVelocity(const Rigidbody& body) const;
    vec3 BodyPosition(const Rigidbody& body) const;
    quat BodyRotation(const Rigidbody& body) const;
    void SetBodyVelocity(Rigidbody& body, const vec3& v);
    void SetBodyAngularVelocity(Rigidbody& body, const vec3& w);
    bool BodySleeping(const Rigidbody& body) const;
    void SetBodySleeping(Rigidbody& body, bool sleeping);
    Rigidbody* AttachedBody(const Collider& collider) const;
    vec3 BodyCentreOfMass(const Rigidbody& body) const;
    /// The world box around every collider attached to the body.
    Bounds BodyBounds(const Rigidbody& body) const;

    struct Impl;
    class Dispatcher;

private:
    std::unique_ptr<Impl> impl_;
};

}
