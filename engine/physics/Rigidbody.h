#pragma once
// A rigid body: makes the colliders on its object (and below it) move under physics.
// Dynamic bodies are moved by the simulation and write their pose back to the transform after
// every step; kinematic bodies follow their transform (taken before every step) and push
// dynamic ones. Settings below may be changed at any time; they take effect at the next step.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Watched.h"

#include <cstdint>

namespace engine {

class PhysicsWorld;

enum class ForceMode {
    Force,           // mass · distance / s², applied over the next step
    Acceleration,    // distance / s², applied over the next step, mass ignored
    Impulse,         // mass · distance / s, applied at once
    VelocityChange,  // distance / s, applied at once, mass ignored
};

class Rigidbody final : public Component {
public:
    Watched<float> mass = 1.0f;              // > 0
    Watched<float> drag = 0.0f;              // linear damping per second
    Watched<float> angularDrag = 0.05f;      // angular damping per second
    Watched<bool> useGravity = true;
    Watched<bool> isKinematic = false;
    /// Off: the body's colliders take part in no contact and no query (it still moves).
    Watched<bool> detectCollisions = true;

    ~Rigidbody() override;

    /// World units per second. Setting it on a kinematic body has no effect.
    vec3 velocity() const;
    void SetVelocity(const vec3& velocity);
    /// Radians per second, world axes.
    vec3 angularVelocity() const;
    void SetAngularVelocity(const vec3& angularVelocity);

    /// The body's pose as the simulation holds it.
    vec3 position() const;
    quat rotation() const;
    /// Kinematic: moves there during the next step (contacts see the sweep's end). Dynamic:
    /// teleports the body at the next step.
    void MovePosition(const vec3& position);
    void MoveRotation(const quat& rotation);

    void AddForce(const vec3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const vec3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const vec3& torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const vec3& force, const vec3& position, ForceMode mode = ForceMode::Force);
    /// A push away from `explosionPosition`, full strength at the centre fading linearly to zero
    /// at `explosionRadius` (radius 0: full strength everywhere), applied at the body's closest
    /// point to the centre. `upwardsModifier` lowers the apparent centre by that many units so
    /// that the push lifts. Nothing happens outside the radius. Kinematic bodies ignore it.
    void AddExplosionForce(float explosionForce, const vec3& explosionPosition, float explosionRadius,
                           float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsWorld;
    int worldSlot() const { return worldSlot_; }  // index in the world's body table, -1 when not registered
    void Ask();  // lists a move or a push with the world, once per step
    int worldSlot_ = -1;
    // Next to the settings above: the world looks at both for every body every step.
    bool hasMovePosition_ = false;
    bool hasMoveRotation_ = false;
    bool asked_ = false;  // listed with the world for its next step
    PhysicsWorld* world_ = nullptr;
    // State kept while the body is not registered (or before its first step).
    vec3 velocity_{0.0f};
    vec3 angularVelocity_{0.0f};
    vec3 pendingForce_{0.0f};     // Force / Acceleration, accumulated as force until the step
    vec3 pendingTorque_{0.0f};
    vec3 pendingImpulse_{0.0f};   // Impulse / VelocityChange, accumulated as impulse
    vec3 pendingAngularImpulse_{0.0f};
    vec3 movePosition_{0.0f};
    quat moveRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}
