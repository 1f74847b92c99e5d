// Keeping Bullet's copy in step with the scene before every step and query: gravity, the moves
// and pushes bodies asked for, settings that changed, the poses of colliders and bodies; and
// after the step, the dynamic bodies' poses written back to their transforms.
#include "engine/physics/detail/WorldImpl.h"

#include <algorithm>

namespace engine {

void PhysicsWorld::Impl::Sync(bool forQuery) {
    TakeGravity();
    if (!forQuery) sweep.BeginStep();
    const bool recheck = SettingsChanged();
    TakeAskedMoves();  // first, so that the colliders below follow them
    if (recheck) RecheckBodies();
    SyncColliders(recheck, forQuery);
    SyncBodies(forQuery);
    if (!forQuery) ApplyPushes();
    PlaceKinematicBodies();
}

void PhysicsWorld::Impl::TakeGravity() {
    if (Physics::gravity == gravity) return;
    gravity = Physics::gravity;
    world.setGravity(ToBt(gravity));
}

// Settings are looked at only when one that the world watches changed since the last look:
// a thousand bodies and colliders at rest cost their pose's stamp, and nothing of their own.
bool PhysicsWorld::Impl::SettingsChanged() {
    const uint64_t settings = SettingsClock();
    const bool changed = settings != settingsSeen;
    settingsSeen = settings;
    return changed;
}

void PhysicsWorld::Impl::TakeAskedMoves() {
    for (int slot : asked) {
        BodyEntry& b = *bodies[size_t(slot)];
        if (!b.live) continue;
        Rigidbody& body = *b.body;
        if (!body.hasMovePosition_ && !body.hasMoveRotation_) continue;
        Transform& t = *b.transform;
        if (body.hasMovePosition_) t.SetPosition(body.movePosition_);
        if (body.hasMoveRotation_) t.SetRotation(body.moveRotation_);
        body.hasMovePosition_ = body.hasMoveRotation_ = false;
    }
}

// Bodies whose settings changed are rebuilt (their colliders too when detection changed).
void PhysicsWorld::Impl::RecheckBodies() {
    for (size_t i = 0; i < bodies.size(); ++i) {
        BodyEntry& b = *bodies[i];
        if (!b.live) continue;
        const Rigidbody& body = *b.body;
        if (body.detectCollisions != b.detect)
            for (int cs : b.colliders) {
                C(cs).built = false;
                contacts.DropPairsOf(C(cs).id);  // switching detection off ends contacts silently
            }
        const Damping damping = DampingOf(body);
        if (body.isKinematic != b.kinematic || body.useGravity != b.useGravity || body.detectCollisions != b.detect ||
            damping.mass != b.mass || damping.drag != b.drag || damping.angularDrag != b.angularDrag ||
            b.owner->layer != b.layer)
            Dirty(b);
    }
}

// Colliders: rebuild what changed, pose own objects. Static colliders' transforms (and all
// above them) are watched: while no watched place changed, and no setting, the step passes
// them by without looking at their transforms.
void PhysicsWorld::Impl::SyncColliders(bool recheck, bool forQuery) {
    const uint64_t places = Transform::watchedChanges();
    const bool staticsStill = !recheck && places == placesSeen;
    placesSeen = places;
    for (size_t i = 0; i < colliders.size(); ++i) {
        if (staticsStill && restingStatics[i]) continue;
        SyncCollider(int(i), recheck, forQuery);
    }
}

void PhysicsWorld::Impl::SyncCollider(int slot, bool recheck, bool forQuery) {
    ColliderEntry& e = C(slot);
    if (!e.live) return;
    const bool asBuilt = e.built && (!recheck || (e.collider->isTrigger == e.trigger &&
                                                  e.collider->shapeVersion() == e.shapeVersion &&
                                                  e.owner->layer == e.layer));
    const Transform& t = *e.transform;
    if (asBuilt && t.ChangedAt() <= e.synced) return;  // nothing moved it
    e.synced = Transform::changeClock();
    if (asBuilt && !t.parent() && t.localScale() == e.scale) {
        if (!e.object) return;  // a part of its body's shape: the body takes the pose
        if (e.ball) {
            // A ball centred on a root object (a shot): only where it is matters.
            if (t.localPosition() == e.pos) return;
            e.pos = t.localPosition();
            e.object->getWorldTransform().setOrigin(ToBt(e.pos));
            if (e.inWorld) world.updateSingleAabb(e.object.get());
            if (e.resting) sweep.RestingChanged();
            // A shot in flight: bounded for the sweep now, while its entry is at hand.
            if (e.listed && !forQuery && e.sensor && e.body >= 0 && e.detect) sweep.Posed(e);
            return;
        }
    }
    const WorldPose pose = PoseOf(t);
    if (!asBuilt || (pose.scale != e.scale && !Rescale(slot, pose.scale))) {
        BuildCollider(slot, pose);
        return;
    }
    if (!e.object) return;
    if (pose.position == e.pos && pose.rotation == e.rot) return;
    e.pos = pose.position;
    e.rot = pose.rotation;
    const bool wakes = e.inWorld && !e.sensor;  // a solid that moved: what slept on it, or where it comes, wakes
    if (wakes) WakeAround(*e.object);
    e.object->setWorldTransform(e.centred ? Pose(pose.position, pose.rotation) : Pose(pose.position, pose.rotation) * e.local);
    if (wakes) WakeAround(*e.object);
    e.alignedBox = IsAlignedBox(*e.object);
    if (e.inWorld) world.updateSingleAabb(e.object.get());
    if (e.resting) sweep.RestingChanged();
}

// Bodies: rebuild, take kinematic poses, notice teleports.
void PhysicsWorld::Impl::SyncBodies(bool forQuery) {
    if (!forQuery) dynamicBodies = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        if (!bodySteps[i]) continue;
        BodyEntry& b = *bodies[i];
        if (b.live && b.dirty) BuildBody(int(i));
        if (!b.live || !b.rb) {  // gone, or moves its triggers only: nothing to pose until built again
            bodySteps[i] = 0;
            continue;
        }
        if (!b.kinematic && !forQuery) ++dynamicBodies;
        PoseBody(b, forQuery);
    }
}

void PhysicsWorld::Impl::PoseBody(BodyEntry& b, bool forQuery) {
    const Transform& t = *b.transform;
    const bool moved = t.ChangedAt() > b.synced;
    b.synced = Transform::changeClock();
    if (!moved) return;
    const WorldPose pose = PoseOf(t);
    if (pose.position == b.pos && pose.rotation == b.rot) return;
    const bool turned = pose.rotation != b.rot;
    b.pos = pose.position;
    b.rot = pose.rotation;
    btTransform bt;
    if (b.offsetless && !turned) {  // moved, not turned (a chaser on the road): a new origin
        bt = b.rb->getWorldTransform();
        bt.setOrigin(ToBt(pose.position));
    } else {
        bt = b.offsetless ? Pose(pose.position, pose.rotation) : Pose(pose.position, pose.rotation) * b.offset;
    }
    b.rb->setWorldTransform(bt);
    if (!b.kinematic) {
        b.rb->setInterpolationWorldTransform(bt);
        b.rb->activate(true);
    }
    if (forQuery && b.inWorld) world.updateSingleAabb(b.rb.get());
    // A walker: bounded for the sweep now, while its entry is at hand.
    if (b.listed && !forQuery && b.info.detect) sweep.Posed(b);
}

// Forces and impulses asked for since the last step go to the dynamic bodies; a kinematic one
// (with a Bullet body or moving its triggers only) drops them, as the simulation moves it not.
void PhysicsWorld::Impl::ApplyPushes() {
    for (int slot : asked) {
        BodyEntry& b = *bodies[size_t(slot)];
        if (!b.live || !b.body->asked_) continue;
        Rigidbody& body = *b.body;
        body.asked_ = false;
        if (b.rb && !b.kinematic) {
            bool pushed = false;
            if (body.pendingForce_ != vec3(0.0f)) { b.rb->applyCentralForce(ToBt(body.pendingForce_)); pushed = true; }
            if (body.pendingTorque_ != vec3(0.0f)) { b.rb->applyTorque(ToBt(body.pendingTorque_)); pushed = true; }
            if (body.pendingImpulse_ != vec3(0.0f)) { b.rb->applyCentralImpulse(ToBt(body.pendingImpulse_)); pushed = true; }
            if (body.pendingAngularImpulse_ != vec3(0.0f)) { b.rb->applyTorqueImpulse(ToBt(body.pendingAngularImpulse_)); pushed = true; }
            if (pushed) b.rb->activate(true);
        }
        body.pendingForce_ = body.pendingTorque_ = body.pendingImpulse_ = body.pendingAngularImpulse_ = vec3(0.0f);
    }
    asked.clear();
}


// A kinematic body touches, in Bullet, only solids on layers its own meets: dynamic bodies it
// pushes, and the static and kinematic ones it reports contacts with. While there is none, it
// stays out of Bullet's world, which then neither refits its box nor pairs it every step (a
// crowd of them walking a road of blocks on a layer they ignore costs nothing there). Triggers
// and queries still see it; a body held by a joint always stays in.
void PhysicsWorld::Impl::PlaceKinematicBodies() {
    // Only a change of what decides it can change a placement.
    const PlacementKey key{solidLayers, solidLayersTwice, Physics::layerMatrixVersion(), joints.version};
    if (!placementDirty && key == placedWith) return;
    placementDirty = false;
    placedWith = key;
    for (size_t i = 0; i < bodies.size(); ++i) {
        BodyEntry& b = *bodies[i];
        if (!b.live || !b.rb || !b.kinematic || b.dirty) continue;
        const uint32_t own = Physics::LayerBit(b.layer);
        uint32_t others = solidLayers & ~own;
        if ((b.counted ? solidLayersTwice : solidLayers) & own) others |= own;
        const bool wanted = (b.info.detect && (Physics::LayersMetBy(b.layer) & others)) || joints.Involves(*b.body);
        if (wanted == b.inWorld) continue;
        if (wanted) {
            AddToWorld(b);
        } else {
            world.removeRigidBody(b.rb.get());
            b.inWorld = false;
            --bodiesInWorld;
        }
    }
}

void PhysicsWorld::Impl::WriteBack() {
    auto write = [](BodyEntry& b) {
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
        b.synced = Transform::changeClock();
    };
    nested.clear();
    for (size_t i = 0; i < bodies.size(); ++i) {
        BodyEntry& b = *bodies[i];
        if (!b.live || !b.rb || b.kinematic || !b.rb->isActive()) continue;
        write(b);
        int depth = 0;
        for (const Transform* t = b.body->transform().parent(); t; t = t->parent()) ++depth;
        if (depth > 0) nested.emplace_back(depth, int(i));
    }
    // A body below another (a ragdoll's limbs) moves when the one above it is written after
    // it: write those again, the shallowest first, so that each ends where the simulation put
    // it whatever the order of the table.
    if (nested.empty()) return;
    std::sort(nested.begin(), nested.end());
    for (const auto& [depth, slot] : nested) write(B(slot));
}

// Bullet moves boxes that stopped moving into a second tree one by one, as they come: a
// road of blocks made in order along it becomes a list hundreds deep, walked for every
// moving box at every step. Built top-down it is about log2(n) deep.
void PhysicsWorld::Impl::RebalanceRestingTree() {
    btDbvt& resting = broadphase.m_sets[1];
    if (resting.m_leaves == restingLeaves) return;
    restingLeaves = resting.m_leaves;
    if (resting.m_root) resting.optimizeTopDown();
}

}
