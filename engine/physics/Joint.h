#pragma once
// Joints: hold the rigid body on their own object to a second body (or to a fixed point in the
// world) at an anchor, within angle limits. A joint takes hold at the next physics step once
// both bodies are in the world, lets go when either body is disabled or destroyed (the other
// then moves freely), and takes hold again when they come back. The two jointed bodies do not
// collide with one another unless `enableCollision` is set. Settings may be changed at any
// time; they take effect at the next step.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class PhysicsWorld;
class Rigidbody;
namespace detail::physics { struct JointTable; }

class Joint : public Component {
public:
    /// The joint's point, in its own object's space (scaled by the object's scale).
    vec3 anchor{0.0f};
    /// The axis it turns (hinge) or twists (character joint) about, in its own object's space.
    vec3 axis{1.0f, 0.0f, 0.0f};
    /// Whether the two jointed bodies collide with one another.
    bool enableCollision = false;

    ~Joint() override;

    /// The body it holds on to; none (the default) holds its own body to the world, where
    /// the anchor stood when the joint took hold. A connected body that is destroyed leaves
    /// the joint broken, holding nothing, until another body (or none) is set.
    Rigidbody* connectedBody() const { return connected_.get(); }
    void SetConnectedBody(Rigidbody* body);
    /// True while the joint holds (from the step after both bodies are in the world).
    bool isConnected() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    enum class Kind { Character, Hinge };
    Kind kind() const { return kind_; }

protected:
    explicit Joint(Kind kind) : kind_(kind) {}

private:
    friend class PhysicsWorld;
    friend struct detail::physics::JointTable;
    int worldSlot() const { return worldSlot_; }  // index in the world's joint table, -1 when not registered
    Kind kind_;
    Ref<Rigidbody> connected_;
    bool connectedSet_ = false;   // a body was set (it may have been destroyed since)
    int connectedVersion_ = 0;    // bumped by every SetConnectedBody
    int worldSlot_ = -1;
    PhysicsWorld* world_ = nullptr;
};

/// A ball joint for limbs: the body twists about `axis` between the two twist limits and
/// swings away from it within an elliptical cone, `swing1Limit` about `swingAxis` and
/// `swing2Limit` about the axis square to both. Angles in degrees, measured from the pose the
/// two bodies had when the joint first took hold.
class CharacterJoint final : public Joint {
public:
    vec3 swingAxis{0.0f, 1.0f, 0.0f};
    float lowTwistLimit = -20.0f;    // degrees, ≤ highTwistLimit
    float highTwistLimit = 70.0f;    // degrees
    float swing1Limit = 40.0f;       // degrees, 0 to 180
    float swing2Limit = 40.0f;       // degrees, 0 to 180

    CharacterJoint() : Joint(Kind::Character) {}
};

/// Limits of a hinge, degrees from the pose the bodies had when the joint first took hold.
struct JointLimits {
    float min = 0.0f;
    float max = 0.0f;
};

/// A hinge: the body turns about `axis` only, between `limits` when `useLimits` is set.
class HingeJoint final : public Joint {
public:
    bool useLimits = false;
    JointLimits limits;

    HingeJoint() : Joint(Kind::Hinge) {}
};

}
