// The physics world service: stepping, registration of colliders and bodies, body access.
// The parts of the world live beside it (see detail/WorldImpl.h).
#include "engine/physics/detail/WorldImpl.h"

#include "engine/core/Camera.h"
#include "engine/core/detail/Pool.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Bullet's own blocks (shapes, objects, broadphase proxies and tree nodes: several per bullet
// shot) come from the engine's recycled memory. Each carries its size in front, since Bullet
// frees without saying how big a block was. Installed before main, before Bullet allocates.
constexpr std::size_t kBulletHeader = 16;
// The size kept in front is that of the whole block, header included, since BulletFree hands it
// back to the pool: a request for 100 bytes takes 116, stores 116 and returns the address 16 bytes
// in. A header of 16 bytes also leaves Bullet's memory with the same 16-byte alignment as the
// pool's block.
void* BulletAlloc(std::size_t size, int alignment) {
    if (alignment > int(kBulletHeader)) return nullptr;  // Bullet asks for 16 at most
    auto* block = static_cast<unsigned char*>(detail::Pool::Allocate(size + kBulletHeader));
    *reinterpret_cast<std::size_t*>(block) = size + kBulletHeader;
    return block + kBulletHeader;
}
void BulletFree(void* memory) {
    // Stepping back 16 bytes from null would read a size from a bad address.
    if (!memory) return;
    auto* block = static_cast<unsigned char*>(memory) - kBulletHeader;
    detail::Pool::Free(block, *reinterpret_cast<std::size_t*>(block));
}
// The variable is there for its initialiser, which runs while the program's globals are set up;
// its value carries nothing.
const bool kBulletAllocatorInstalled = [] {
    btAlignedAllocSetCustomAligned(&BulletAlloc, &BulletFree);
    return true;
}();

}


// Bullet calls this for pairs its broadphase holds, and returning early gives the pair no new
// contact points. Only a pair whose objects both carry an ObjInfo is filtered; otherwise Bullet's
// own handling goes ahead.
void PhysicsWorld::Dispatcher::Near(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    auto* a = static_cast<const ObjInfo*>(o0->getUserPointer());
    auto* b = static_cast<const ObjInfo*>(o1->getUserPointer());
    if (a && b && !Meet(*a, *b)) return;  // the matrix changed since the pair was made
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
            // With the slot at -1 and no world, ~Rigidbody skips Unregister, and the body answers
            // from its own fields and transform.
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
    // OnMouseDown runs game code that may destroy the target or change its components, so the
    // reference and the count are looked at afresh on each turn.
    Ref<GameObject> target(&hit.collider->gameObject());
    for (size_t k = 0; target && k < target->components().size(); ++k) target->components()[k]->OnMouseDown();
}

void PhysicsWorld::OnFixedStep(float step) { Step(step); }

// Shots move once a frame by the frame's time, not in the fixed step.
void PhysicsWorld::OnUpdate(float dt) { impl_->shots.Move(dt); }

void PhysicsWorld::OnEndOfFrame() { impl_->shots.EndFrame(Time::timeAsDouble()); }

ShotPool& PhysicsWorld::shots() { return impl_->shots; }

void PhysicsWorld::OnSceneUnloading() {
    impl_->contacts.Forget();
    impl_->shots.Clear();
}

// The order matters: components and joints are synced before pairs are sought, Bullet then moves
// the bodies, and dynamic poses are written back before contacts are reported, so that code called
// from the report finds transforms as the step left them.
void PhysicsWorld::Step(float dt) {
    Impl& m = *impl_;
    m.Sync(false);
    m.joints.Sync(m);
    m.contacts.BeginStep();
    m.sweep.FindPairs(m.contacts);  // at the poses the step starts from, as Bullet's pairs are
    // Static colliders alone never move nor touch one another: Bullet has nothing to do.
    if (m.bodiesInWorld > 0) m.world.stepSimulation(dt, 0, dt);
    m.RebalanceRestingTree();
    if (m.dynamicBodies > 0) m.WriteBack();
    // Has to follow stepSimulation, which refreshes the contact points the dispatcher holds.
    m.contacts.CollectContacts(m.dispatcher);
    m.contacts.BuildEvents();
    m.contacts.Report();
}

void PhysicsWorld::Sync() { impl_->Sync(true); }

int PhysicsWorld::colliderCount() const { return impl_->liveColliders; }
int PhysicsWorld::bodyCount() const { return impl_->liveBodies; }
int PhysicsWorld::contactPairCount() const { return impl_->contacts.pairCount(); }
uint64_t PhysicsWorld::hullPairsMet() const { return impl_->contacts.hullPairs(); }
uint64_t PhysicsWorld::solidPairsMet() const { return impl_->contacts.solidPairs(); }

// ---------------------------------------------------------------- registration

void PhysicsWorld::Register(Collider& collider) {
    Impl& m = *impl_;
    // A registered collider keeps its slot, so a second call neither adds an entry nor counts it
    // again.
    if (collider.worldSlot_ >= 0) return;
    int slot;
    // Freed slots are used again, last freed first; entries are never moved, so the slot numbers
    // held by other components stay right.
    if (!m.freeColliders.empty()) {
        slot = m.freeColliders.back();
        m.freeColliders.pop_back();
    } else {
        slot = int(m.colliders.size());
        m.colliders.push_back(NewColliderEntry());
        // Grows together with the collider table, so that one slot number fits both.
        m.restingStatics.push_back(0);
    }
    ColliderEntry& e = m.C(slot);
    e.collider = &collider;
    e.transform = &collider.transform();
    e.owner = &collider.gameObject();
    e.id = collider.GetInstanceID();
    e.live = true;
    // A reused slot still holds what its last collider left, so the flags are set again here.
    e.built = false;
    e.warned = false;
    e.sensor = false;
    e.listed = false;
    e.resting = false;
    collider.worldSlot_ = slot;
    collider.world_ = this;
    // What the world builds from: a change of these moves the settings clock from now on.
    collider.isTrigger.Watch();
    collider.gameObject().layer.Watch();
    ++m.liveColliders;
    // Attach is given only the slot number, so the entry has to be filled in first.
    m.Attach(slot, m.FindBody(collider, nullptr));
}

void PhysicsWorld::Unregister(Collider& collider) {
    Impl& m = *impl_;
    const int slot = collider.worldSlot_;
    // The entry must point back at this very collider; otherwise a stale slot number would take
    // out another one's entry.
    if (slot < 0 || size_t(slot) >= m.colliders.size() || m.C(slot).collider != &collider) return;
    ColliderEntry& e = m.C(slot);
    m.Detach(slot);
    m.RemoveOwnObject(e);
    // Pairs are dropped by id, so this comes before the id is cleared below.
    m.contacts.DropPairsOf(e.id);
    // Bullet's objects point at their shape without owning it, so the object goes first and the
    // shape after it.
    e.object.reset();
    e.shape.reset();
    e.live = false;
    e.sensor = false;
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
        m.bodies.push_back(NewBodyEntry());
        // Kept as long as the body table, so that both are indexed by the same slot.
        m.bodySteps.push_back(0);
    }
    BodyEntry& b = m.B(slot);
    b.slot = slot;
    b.body = &body;
    b.transform = &body.transform();
    b.owner = &body.gameObject();
    b.id = body.GetInstanceID();
    b.live = true;
    m.Dirty(b);
    b.colliders.clear();
    b.solids.clear();
    b.listed = false;
    b.counted = false;
    body.worldSlot_ = slot;
    body.world_ = this;
    // Two loops, because the bool and float settings are different Watched types and cannot share
    // one braced list.
    for (auto* setting : {&body.useGravity, &body.isKinematic, &body.detectCollisions}) setting->Watch();
    for (auto* setting : {&body.mass, &body.drag, &body.angularDrag}) setting->Watch();
    body.gameObject().layer.Watch();
    NoteAsked(body);  // its first step takes whatever it asked for before
    ++m.liveBodies;
    // Colliders below this body that moved with another body (or none) now move with this one.
    m.Adopt(body.transform());
}

void PhysicsWorld::NoteAsked(Rigidbody& body) {
    // The flag keeps Rigidbody::Ask from listing the body twice. What gets listed is the slot, so
    // the body must already have one.
    body.asked_ = true;
    impl_->asked.push_back(body.worldSlot_);
}

void PhysicsWorld::Unregister(Rigidbody& body) {
    Impl& m = *impl_;
    const int slot = body.worldSlot_;
    if (slot < 0 || size_t(slot) >= m.bodies.size() || m.B(slot).body != &body) return;
    BodyEntry& b = m.B(slot);
    // The simulated velocities are saved in the component, so that velocity() and
    // angularVelocity() still answer once the body has left.
    if (b.rb) {
        body.velocity_ = ToGlm(b.rb->getLinearVelocity());
        body.angularVelocity_ = ToGlm(b.rb->getAngularVelocity());
    }
    m.RemoveBodyFromWorld(b);
    m.Uncount(b);
    // A copy, since the entry's own list is emptied before the colliders are attached anew.
    auto attached = b.colliders;
    b.colliders.clear();
    b.solids.clear();
    body.worldSlot_ = -1;
    body.asked_ = false;  // its slot may stay listed: whoever takes it next is looked at, no more
    // The colliders stay registered: each loses its link to this body and is attached again, with
    // FindBody told which body is leaving.
    for (int cs : attached) {
        ColliderEntry& e = m.C(cs);
        m.RemoveOwnObject(e);
        e.body = -1;
        m.Attach(cs, m.FindBody(*e.collider, &body));
    }
    // The Bullet body points at its shape without owning it, so it is destroyed before the
    // compound.
    b.rb.reset();
    b.compound.reset();
    b.live = false;
    b.body = nullptr;
    m.freeBodies.push_back(slot);
    --m.liveBodies;
}

// ---------------------------------------------------------------- body access

vec3 PhysicsWorld::BodyVelocity(const Rigidbody& body) const {
    // The slot is not checked here: the body must be registered, as Rigidbody::velocity makes sure
    // before it asks.
    const BodyEntry& b = impl_->B(body.worldSlot_);
    // Before Bullet's body is built, or while the entry is dirty, the component's own value is the
    // answer.
    return b.rb && !b.dirty ? ToGlm(b.rb->getLinearVelocity()) : body.velocity_;
}

vec3 PhysicsWorld::BodyAngularVelocity(const Rigidbody& body) const {
    const BodyEntry& b = impl_->B(body.worldSlot_);
    return b.rb && !b.dirty ? ToGlm(b.rb->getAngularVelocity()) : body.angularVelocity_;
}

vec3 PhysicsWorld::BodyPosition(const Rigidbody& body) const {
    const BodyEntry& b = impl_->B(body.worldSlot_);
    if (!b.rb || b.dirty) return body.transform().position();
    // Bullet's pose is the body's pose times the offset, its origin being the centre of mass, so
    // the inverse leads back. With no rotation, an offset of (0, 1, 0) and a Bullet origin of (5,
    // 3, 0), the body is at (5, 2, 0).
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
    // A kinematic body only has the field above changed. A dynamic one is also woken, since Bullet
    // does not move a sleeping body whatever its velocity.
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
    // A body not yet built, or a kinematic one, counts as awake.
    return b.rb && !b.kinematic && !b.rb->isActive();
}

void PhysicsWorld::SetBodySleeping(Rigidbody& body, bool sleeping) {
    BodyEntry& b = impl_->B(body.worldSlot_);
    if (!b.rb || b.kinematic) return;
    if (sleeping) {
        // Motion is cleared first, or the body would go on with its old velocity when woken.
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
    // Starts inside out, so that the first collider's box replaces both corners.
    vec3 lo(1e30f), hi(-1e30f);
    for (int cs : b.colliders) {
        Bounds cb = impl_->C(cs).collider->bounds();
        lo = glm::min(lo, cb.min());
        hi = glm::max(hi, cb.max());
    }
    // Still inside out means the body has no colliders: the answer is a box of no size at the
    // centre of mass.
    if (lo.x > hi.x) return {BodyCentreOfMass(body), vec3(0.0f)};
    // Bounds takes a centre and half extents: colliders spanning x 0 to 2 and 1 to 5 give centre
    // 2.5 and half extent 2.5.
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

}
