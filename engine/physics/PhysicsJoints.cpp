// Joints in the physics world: Bullet constraints built once both bodies are in the world,
// removed before either body leaves it (see detail/JointTable.h).
#include "engine/physics/detail/WorldImpl.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {
namespace detail::physics {
namespace {

vec3 Unit(vec3 v, vec3 fallback) {
    const float length = glm::length(v);
    return length > 1e-6f ? v / length : fallback;
}

// A right-handed frame with `primary` as its x axis (its z axis for a hinge) and its z axis (x
// for a hinge) as close to `secondary` as a square angle allows.
btMatrix3x3 Frame(vec3 primary, vec3 secondary, bool primaryIsZ) {
    const vec3 p = Unit(primary, vec3(1.0f, 0.0f, 0.0f));
    vec3 s = secondary - p * glm::dot(secondary, p);
    if (glm::length(s) < 1e-4f) s = glm::cross(p, std::abs(p.x) < 0.9f ? vec3(1.0f, 0.0f, 0.0f) : vec3(0.0f, 1.0f, 0.0f));
    s = glm::normalize(s);
    vec3 x, y, z;
    if (primaryIsZ) {  // hinge: turns about z
        z = p;
        x = s;
        y = glm::cross(z, x);
    } else {  // cone and twist: twists about x, swing 1 about z, swing 2 about y
        x = p;
        z = s;
        y = glm::cross(z, x);
    }
    return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

JointSettings SettingsOf(const Joint& joint, int connectedVersion) {
    JointSettings s;
    s.anchor = joint.anchor;
    s.axis = joint.axis;
    s.enableCollision = joint.enableCollision;
    s.connectedVersion = connectedVersion;
    if (joint.kind() == Joint::Kind::Character) {
        const auto& c = static_cast<const CharacterJoint&>(joint);
        s.swingAxis = c.swingAxis;
        s.low = c.lowTwistLimit;
        s.high = c.highTwistLimit;
        s.swing1 = c.swing1Limit;
        s.swing2 = c.swing2Limit;
    } else {
        const auto& h = static_cast<const HingeJoint&>(joint);
        s.useLimits = h.useLimits;
        s.low = h.limits.min;
        s.high = h.limits.max;
    }
    return s;
}

bool SameRest(const JointSettings& a, const JointSettings& b) {
    return a.anchor == b.anchor && a.axis == b.axis && a.swingAxis == b.swingAxis && a.connectedVersion == b.connectedVersion;
}

void Wake(btRigidBody& rb) {
    if (!rb.isStaticOrKinematicObject()) rb.activate(true);
}

}

JointTable::~JointTable() {
    for (JointEntry& e : entries) {
        if (!e.live) continue;
        Drop(e);
        // Joints that outlive the world must not call back into it.
        e.joint->worldSlot_ = -1;
        e.joint->world_ = nullptr;
    }
}

void JointTable::Add(Joint& joint) {
    if (joint.worldSlot_ >= 0) return;
    ++version;
    int slot;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        slot = int(entries.size());
        entries.emplace_back();
    }
    JointEntry& e = entries[size_t(slot)];
    e = JointEntry{};
    e.joint = &joint;
    e.live = true;
    joint.worldSlot_ = slot;
}

void JointTable::Remove(Joint& joint) {
    const int slot = joint.worldSlot_;
    if (slot < 0 || size_t(slot) >= entries.size() || entries[size_t(slot)].joint != &joint) return;
    ++version;
    JointEntry& e = entries[size_t(slot)];
    Drop(e);
    e.live = false;
    e.joint = nullptr;
    joint.worldSlot_ = -1;
    freeSlots.push_back(slot);
}

bool JointTable::Involves(const Rigidbody& body) const {
    for (const JointEntry& e : entries)
        if (e.live && (e.joint->connectedBody() == &body || e.joint->GetComponent<Rigidbody>() == &body)) return true;
    return false;
}

void JointTable::Release(const btRigidBody* rb) {
    for (JointEntry& e : entries)
        if (e.constraint && (&e.constraint->getRigidBodyA() == rb || &e.constraint->getRigidBodyB() == rb)) Drop(e);
}

void JointTable::Drop(JointEntry& e) {
    if (!e.constraint) return;
    world.removeConstraint(e.constraint.get());
    // What it held moves on its own from now on, even if it had come to rest.
    Wake(e.constraint->getRigidBodyA());
    Wake(e.constraint->getRigidBodyB());
    e.constraint.reset();
}

// The body's entry while it is registered, found where it was last time when it is still there.
static BodyEntry* Find(PhysicsWorld::Impl& m, const Rigidbody* body, int& slot) {
    if (!body) return nullptr;
    if (slot >= 0 && size_t(slot) < m.bodies.size() && m.B(slot).live && m.B(slot).body == body) return &m.B(slot);
    for (size_t i = 0; i < m.bodies.size(); ++i)
        if (m.bodies[i]->live && m.bodies[i]->body == body) {
            slot = int(i);
            return m.bodies[i].get();
        }
    slot = -1;
    return nullptr;
}

void JointTable::Sync(PhysicsWorld::Impl& m) {
    auto inWorld = [](BodyEntry* b) -> btRigidBody* { return b && b->rb && b->inWorld ? b->rb.get() : nullptr; };
    for (JointEntry& e : entries) {
        if (!e.live) continue;
        Joint& joint = *e.joint;
        Rigidbody* ownBody = joint.GetComponent<Rigidbody>();
        Rigidbody* otherBody = joint.connected_.get();
        BodyEntry* own = Find(m, ownBody, e.ownSlot);
        BodyEntry* other = Find(m, otherBody, e.connectedSlot);
        btRigidBody* a = inWorld(own);
        btRigidBody* b = otherBody ? inWorld(other) : &btTypedConstraint::getFixedBody();
        if ((!ownBody || otherBody == ownBody) && !e.warned) {
            Log::Warning(std::string(joint.kind() == Joint::Kind::Hinge ? "HingeJoint" : "CharacterJoint") + " on \"" +
                         joint.gameObject().name + "\" holds nothing: " +
                         (ownBody ? "it is connected to its own body; connect it to another one, or to none for the world"
                                  : "its object has no Rigidbody; add one"));
            e.warned = true;
        }
        // A connected body that was destroyed leaves the joint broken: it holds nothing.
        const bool broken = joint.connectedSet_ && !otherBody;
        if (broken || !a || !b || otherBody == ownBody) {
            Drop(e);
            continue;
        }
        const JointSettings now = SettingsOf(joint, joint.connectedVersion_);
        if (e.constraint && now == e.built && &e.constraint->getRigidBodyA() == a && &e.constraint->getRigidBodyB() == b)
            continue;
        Drop(e);
        e.built = now;
        Build(e, *own, other);
    }
}

void JointTable::Build(JointEntry& e, BodyEntry& own, BodyEntry* other) {
    Joint& joint = *e.joint;
    const JointSettings& s = e.built;
    btRigidBody& a = *own.rb;
    btRigidBody& b = other ? *other->rb : btTypedConstraint::getFixedBody();

    const bool hinge = joint.kind() == Joint::Kind::Hinge;
    const vec3 scale = PoseOf(joint.transform()).scale;
    const btTransform local(Frame(s.axis, hinge ? vec3(0.0f, 1.0f, 0.0f) : s.swingAxis, hinge), ToBt(s.anchor * scale));
    const btTransform objectA = a.getWorldTransform() * own.offset.inverse();
    const btTransform frameA = own.offset.inverse() * local;
    if (!e.hasRestFrame || !SameRest(e.restFrom, s)) {
        const btTransform objectB = other ? b.getWorldTransform() * other->offset.inverse() : btTransform::getIdentity();
        e.restFrame = objectB.inverse() * objectA * local;
        e.restFrom = s;
        e.hasRestFrame = true;
    }
    btTransform frameB = (other ? other->offset.inverse() : btTransform::getIdentity()) * e.restFrame;

    if (hinge) {
        auto c = std::make_unique<btHingeConstraint>(a, b, frameA, frameB, false);
        if (s.useLimits) c->setLimit(glm::radians(std::min(s.low, s.high)), glm::radians(std::max(s.low, s.high)));
        e.constraint = std::move(c);
    } else {
        // Bullet's twist is symmetric about the frame: turn the connected side's frame to the
        // middle of the two limits, so that the span either side of it covers them.
        const float low = std::min(s.low, s.high), high = std::max(s.low, s.high);
        const float centre = glm::radians(0.5f * (low + high));
        const float twist = std::min(glm::radians(0.5f * (high - low)), glm::pi<float>());
        frameB.setBasis(frameB.getBasis() * btMatrix3x3(btQuaternion(btVector3(1, 0, 0), centre)));
        auto swing = [](float degrees) { return glm::radians(std::clamp(degrees, 0.0f, 179.0f)); };
        auto c = std::make_unique<btConeTwistConstraint>(a, b, frameA, frameB);
        c->setLimit(swing(s.swing1), swing(s.swing2), twist);
        e.constraint = std::move(c);
    }
    world.addConstraint(e.constraint.get(), !s.enableCollision);
    Wake(a);
    Wake(b);
}

}  // namespace detail::physics

void PhysicsWorld::Register(Joint& joint) {
    impl_->joints.Add(joint);
    joint.world_ = this;
}

void PhysicsWorld::Unregister(Joint& joint) { impl_->joints.Remove(joint); }

bool PhysicsWorld::JointHolds(const Joint& joint) const {
    const auto& entries = impl_->joints.entries;
    const int slot = joint.worldSlot();
    return slot >= 0 && size_t(slot) < entries.size() && entries[size_t(slot)].joint == &joint &&
           entries[size_t(slot)].constraint != nullptr;
}

}
