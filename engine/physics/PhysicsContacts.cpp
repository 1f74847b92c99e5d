// Contacts: the touching pairs of a step, compared with the last step's, and the enter, stay
// and exit callbacks, delivered to the components whose type has them.
#include "engine/physics/detail/WorldImpl.h"

#include <algorithm>

namespace engine {
// Broadphase pairs come through here before any contact points are made. Returning early leaves
// the pair without new contacts, while an object with no ObjInfo skips the layer test and gets
// Bullet's default handling.
void PhysicsWorld::Dispatcher::Near(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    auto* a = static_cast<const ObjInfo*>(o0->getUserPointer());
    auto* b = static_cast<const ObjInfo*>(o1->getUserPointer());
    if (a && b && !Meet(*a, *b)) return;  // the matrix changed since the pair was made
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Turns Bullet's manifolds into `current`, a sorted list with one record per pair of colliders.
// Contact points go into the shared `points` array and each record holds only its range there.
// Neither list is emptied here, so both must be cleared before a new step is collected.
void PhysicsWorld::Impl::CollectContacts() {
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int count = m->getNumContacts();
        if (count == 0) continue;
        const btManifoldPoint& first = m->getContactPoint(0);
        int s0 = Resolve(m->getBody0(), first.m_index0);
        int s1 = Resolve(m->getBody1(), first.m_index1);
        // Skips a side that maps to no collider, and a collider paired with itself.
        if (s0 < 0 || s1 < 0 || s0 == s1) continue;
        const ColliderEntry& e0 = C(s0);
        const ColliderEntry& e1 = C(s1);
        if (!Physics::LayersMeet(e0.layer, e1.layer)) continue;  // the matrix changed since they met
        const bool trigger = e0.trigger || e1.trigger;
        // Bullet keeps points whose surfaces are still slightly apart, with a positive distance. A
        // trigger counts only real overlap, at zero or below, while solid pairs use their own
        // threshold.
        const float touch = trigger ? 0.0f : kSolidTouch;
        // The smaller id becomes side A, so a pair has the same key whichever body Bullet lists
        // first. With ids 9 and 4, idA is 4, idB is 9 and the slots change places with them.
        const bool swap = e1.id < e0.id;
        PairRecord r;
        r.trigger = trigger;
        r.idA = swap ? e1.id : e0.id;
        r.idB = swap ? e0.id : e1.id;
        r.slotA = swap ? s1 : s0;
        r.slotB = swap ? s0 : s1;
        // An index rather than a pointer, because `points` may reallocate as later pairs add to
        // it.
        r.firstPoint = int(points.size());
        for (int k = 0; k < count; ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            if (p.getDistance() > touch) continue;
            // Bullet's normal points from its second body toward its first, so it is negated when
            // the first body became side B.
            btVector3 normal = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;  // toward A
            points.push_back({ToGlm((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f), ToGlm(normal),
                              p.getDistance()});
        }
        r.pointCount = int(points.size()) - r.firstPoint;
        // With no point close enough the pair is not touching; if it touched last step,
        // BuildEvents will report an exit.
        if (r.pointCount == 0) continue;
        r.velocityA = VelocityOf(r.slotA);
        r.velocityB = VelocityOf(r.slotB);
        current.push_back(r);
    }
    // Both the duplicate removal below and the merge in BuildEvents need this order.
    std::sort(current.begin(), current.end());
    // One record per pair (a pair can show up in more than one manifold).
    current.erase(std::unique(current.begin(), current.end(), [](const PairRecord& a, const PairRecord& b) { return a.SameKey(b); }),
                  current.end());
}

// Walks two sorted lists side by side: `pairs` from last step and `current` from this one. For
// keys k1 < k2 < k3, with k1 and k2 before and k1 and k3 now, it gives Stay k1, Exit k2, Enter k3.
void PhysicsWorld::Impl::BuildEvents() {
    // Must come before the merge: a pair with a dropped collider then gets no Exit, and would
    // count as new if it appears in `current`.
    ApplyDrops();
    events.clear();
    size_t i = 0, j = 0;
    while (i < current.size() || j < pairs.size()) {
        if (j == pairs.size() || (i < current.size() && current[i] < pairs[j])) {
            events.push_back({Phase::Enter, current[i++]});
        } else if (i == current.size() || pairs[j] < current[i]) {
            PairRecord gone = pairs[j++];
            // The range was an index into last step's points, so an exit carries none. The
            // velocities are read again for the same event.
            gone.pointCount = 0;
            gone.velocityA = VelocityOf(gone.slotA);
            gone.velocityB = VelocityOf(gone.slotB);
            events.push_back({Phase::Exit, gone});
        } else {
            // Takes this step's record, since its point range and velocities are the fresh ones.
            events.push_back({Phase::Stay, current[i++]});
            ++j;
        }
    }
    // This step's pairs become the base for the next comparison. The events hold copies, so the
    // swap does not affect them.
    pairs.swap(current);
}

// Still reportable: registered under the same id and not on its way out.
bool PhysicsWorld::Impl::Reportable(int slot, uint64_t id) const {
    if (slot < 0 || size_t(slot) >= colliders.size()) return false;
    const ColliderEntry& e = C(slot);
    // The id check catches a slot that now belongs to a different collider.
    if (!e.live || e.id != id) return false;
    if (e.collider->destroyRequested()) return false;
    // A destroy requested on any ancestor counts too, so the whole parent chain is checked.
    for (const Transform* t = &e.collider->transform(); t; t = t->parent())
        if (t->gameObject().destroyRequested()) return false;
    return true;
}

// Whether a component on the collider's object, or on its body's, has the callback.
bool PhysicsWorld::Impl::Listens(int slot, unsigned char wanted) const {
    // The slot is not checked here; Deliver does that before calling.
    const ColliderEntry& e = C(slot);
    if (e.collider->gameObject().contactCallbacks() & wanted) return true;
    return e.body >= 0 && (B(e.body).body->gameObject().contactCallbacks() & wanted);
}

// Tells one side of a pair about the other: `self` receives the callback and `other` is what it is
// told about. Report calls it once per side.
void PhysicsWorld::Impl::Deliver(Phase phase, const PairRecord& r, bool sideA) {
    static constexpr unsigned char kTrigger[] = {detail::kTriggerEnter, detail::kTriggerStay, detail::kTriggerExit};
    static constexpr unsigned char kSolid[] = {detail::kCollisionEnter, detail::kCollisionStay, detail::kCollisionExit};
    // Both tables are indexed by the phase, so their order must match Phase: Enter, Stay, Exit.
    const unsigned char wanted = (r.trigger ? kTrigger : kSolid)[int(phase)];
    const int self = sideA ? r.slotA : r.slotB, other = sideA ? r.slotB : r.slotA;
    const uint64_t selfId = sideA ? r.idA : r.idB, otherId = sideA ? r.idB : r.idA;
    // Most pairs have a side nobody listens on (a bullet staying in a box): nothing to build.
    if (self < 0 || size_t(self) >= colliders.size() || !C(self).live || C(self).id != selfId) return;
    if (!Listens(self, wanted)) return;
    if (!Reportable(self, selfId) || !Reportable(other, otherId)) return;
    Collider& selfCollider = *C(self).collider;
    Collider& otherCollider = *C(other).collider;
    Collision collision;
    if (!r.trigger) {
        collision.collider = &otherCollider;
        collision.rigidbody = C(other).body >= 0 ? B(C(other).body).body : nullptr;
        collision.gameObject = &otherCollider.gameObject();
        collision.transform = &otherCollider.transform();
        // The other side's velocity as seen from the receiver. If A moves at 5 along x and B
        // rests, A is given -5 and B is given 5.
        collision.relativeVelocity = sideA ? r.velocityB - r.velocityA : r.velocityA - r.velocityB;
        if (r.pointCount > 0) {
            if (sideA) {
                collision.contacts = std::span<const ContactPoint>(points.data() + r.firstPoint, size_t(r.pointCount));
            } else {
                // Stored normals point toward A, so side B needs them reversed. They are flipped
                // in a copy because `points` is shared; the next delivery to a B side reuses this
                // buffer, so the span is good only during the callback.
                flipped.assign(points.begin() + r.firstPoint, points.begin() + r.firstPoint + r.pointCount);
                for (auto& p : flipped) p.normal = -p.normal;
                collision.contacts = std::span<const ContactPoint>(flipped.data(), flipped.size());
            }
        }
    }
    GameObject* targets[2] = {&selfCollider.gameObject(), nullptr};
    if (C(self).body >= 0) {
        GameObject* bodyObject = &B(C(self).body).body->gameObject();
        // When collider and body sit on the same object it is listed once, or its components would
        // be called twice.
        if (bodyObject != targets[0]) targets[1] = bodyObject;
    }
    for (GameObject* target : targets) {
        if (!target) continue;
        Ref<GameObject> alive(target);
        // Callbacks can change or destroy the object, so `alive` and the component count are read
        // again on each turn.
        for (size_t k = 0; alive && k < target->components().size(); ++k) {
            Component& comp = *target->components()[k];
            if (!(comp.contactCallbacks() & wanted)) continue;  // its type does not listen
            // An earlier callback may have asked for either object to be destroyed. Returning also
            // skips the body's object.
            if (!Reportable(self, selfId) || !Reportable(other, otherId)) return;
            if (r.trigger) {
                switch (phase) {
                case Phase::Enter: comp.OnTriggerEnter(otherCollider); break;
                case Phase::Stay: comp.OnTriggerStay(otherCollider); break;
                case Phase::Exit: comp.OnTriggerExit(otherCollider); break;
                }
            } else {
                switch (phase) {
                case Phase::Enter: comp.OnCollisionEnter(collision); break;
                case Phase::Stay: comp.OnCollisionStay(collision); break;
                case Phase::Exit: comp.OnCollisionExit(collision); break;
                }
            }
        }
    }
}

void PhysicsWorld::Impl::Report() {
    for (size_t i = 0; i < events.size(); ++i) {
        // The index loop and the copy stay valid even if `events` changes while callbacks run.
        const Event ev = events[i];
        Deliver(ev.phase, ev.pair, true);
        Deliver(ev.phase, ev.pair, false);
    }
}

// Many colliders go in a frame (a volley's bullets): the pairs are swept once for all of them.
void PhysicsWorld::Impl::DropPairsOf(uint64_t id) { dropped.push_back(id); }

// Sorting the ids once lets each pair be tested by binary search. remove_if keeps the order of
// what remains, which the merge in BuildEvents relies on.
void PhysicsWorld::Impl::ApplyDrops() {
    if (dropped.empty()) return;
    std::sort(dropped.begin(), dropped.end());
    auto gone = [&](uint64_t id) { return std::binary_search(dropped.begin(), dropped.end(), id); };
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [&](const PairRecord& r) { return gone(r.idA) || gone(r.idB); }),
                pairs.end());
    dropped.clear();
}

}
