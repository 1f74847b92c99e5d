// The contact reporter: the touching pairs of a step, compared with the last step's, and the
// enter, stay and exit callbacks, delivered to the components whose type has them.
#include "engine/physics/detail/ContactReporter.h"

#include "engine/core/GameObject.h"
#include "engine/core/detail/KeptRoom.h"

#include <algorithm>

namespace engine::detail::physics {
namespace {
// The reporter's lists start as large as the last world's on this thread grew.
using ReporterRoom = detail::KeptRoom<ContactReporter, 9>;

// The record of the pair of slots s0 and s1, its ends ordered by collider id (A the lower), so
// that a pair has one key whichever way round the broad phase or Bullet met it.
PairRecord Keyed(int s0, const ColliderEntry& e0, int s1, const ColliderEntry& e1, bool trigger) {
    const bool swap = e1.id < e0.id;
    PairRecord r;
    r.trigger = trigger;
    r.idA = swap ? e1.id : e0.id;
    r.idB = swap ? e0.id : e1.id;
    r.slotA = swap ? s1 : s0;
    r.slotB = swap ? s0 : s1;
    return r;
}
}

ContactReporter::ContactReporter(const EntryTables& tables, ShotPool& shots) : tables_(tables), shots_(shots) {
    // Room for a busy scene from the start, so that the lists of a step seldom grow mid-level.
    for (auto* list : {&pairs_, &current_}) list->reserve(1024);
    events_.reserve(1024);
    points_.reserve(1024);
    dropped_.reserve(256);
    for (auto* list : {&shotPairs_, &shotCurrent_, &shotEnters_}) list->reserve(1024);
    sweptEnters_.reserve(64);
    ReporterRoom::Reserve(pairs_, current_, events_, points_, dropped_, shotPairs_, shotCurrent_, shotEnters_, sweptEnters_);
}

ContactReporter::~ContactReporter() {
    ReporterRoom::Keep(pairs_, current_, events_, points_, dropped_, shotPairs_, shotCurrent_, shotEnters_, sweptEnters_);
}

void ContactReporter::AddTriggerPair(int s0, int s1) {
    if (s0 == s1) return;
    current_.push_back(Keyed(s0, tables_.C(s0), s1, tables_.C(s1), true));
}

void ContactReporter::AddShotPair(uint32_t shot, uint64_t shotId, int slot, bool swept, float along) {
    const ColliderEntry& e = tables_.C(slot);
    const bool shotFirst = shotId < e.id;
    ShotPair r;
    r.idA = shotFirst ? shotId : e.id;
    r.idB = shotFirst ? e.id : shotId;
    r.slotA = shotFirst ? int(shot) : slot;
    r.slotB = shotFirst ? slot : int(shot);
    r.shotSides = shotFirst ? 1 : 2;
    r.swept = swept;
    r.along = along;
    shotCurrent_.push_back(r);
}

void ContactReporter::AddShotsPair(uint32_t a, uint64_t idA, uint32_t b, uint64_t idB) {
    const bool swap = idB < idA;
    ShotPair r;
    r.idA = swap ? idB : idA;
    r.idB = swap ? idA : idB;
    r.slotA = int(swap ? b : a);
    r.slotB = int(swap ? a : b);
    r.shotSides = 3;
    shotCurrent_.push_back(r);
}

void ContactReporter::CollectContacts(btCollisionDispatcher& dispatcher) {
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        ++solidPairs_;
        hullPairs_ += m->getBody0()->getCollisionShape()->getShapeType() == CONVEX_HULL_SHAPE_PROXYTYPE ||
                      m->getBody1()->getCollisionShape()->getShapeType() == CONVEX_HULL_SHAPE_PROXYTYPE;
        const int count = m->getNumContacts();
        if (count == 0) continue;
        const btManifoldPoint& first = m->getContactPoint(0);
        int s0 = tables_.Resolve(m->getBody0(), first.m_index0);
        int s1 = tables_.Resolve(m->getBody1(), first.m_index1);
        if (s0 < 0 || s1 < 0 || s0 == s1) continue;
        const ColliderEntry& e0 = tables_.C(s0);
        const ColliderEntry& e1 = tables_.C(s1);
        if (!Physics::LayersMeet(e0.layer, e1.layer)) continue;  // the matrix changed since they met
        const bool trigger = e0.trigger || e1.trigger;
        const float touch = trigger ? 0.0f : kSolidTouch;
        PairRecord r = Keyed(s0, e0, s1, e1, trigger);
        const bool swap = r.slotA != s0;  // Bullet's body 1 is our A: its normals turn round
        r.firstPoint = int(points_.size());
        for (int k = 0; k < count; ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            if (p.getDistance() > touch) continue;
            btVector3 normal = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;  // toward A
            points_.push_back({ToGlm((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f), ToGlm(normal),
                              p.getDistance()});
        }
        r.pointCount = int(points_.size()) - r.firstPoint;
        if (r.pointCount == 0) continue;
        r.velocityA = tables_.VelocityOf(r.slotA);
        r.velocityB = tables_.VelocityOf(r.slotB);
        current_.push_back(r);
    }
    std::sort(current_.begin(), current_.end());
    // One record per pair (a pair can show up in more than one manifold).
    current_.erase(std::unique(current_.begin(), current_.end(), [](const PairRecord& a, const PairRecord& b) { return a.SameKey(b); }),
                  current_.end());
}

void ContactReporter::BuildEvents() {
    ApplyDrops();
    events_.clear();
    size_t i = 0, j = 0;
    while (i < current_.size() || j < pairs_.size()) {
        if (j == pairs_.size() || (i < current_.size() && current_[i] < pairs_[j])) {
            events_.push_back({Phase::Enter, current_[i++]});
        } else if (i == current_.size() || pairs_[j] < current_[i]) {
            PairRecord gone = pairs_[j++];
            gone.pointCount = 0;
            gone.velocityA = tables_.VelocityOf(gone.slotA);
            gone.velocityB = tables_.VelocityOf(gone.slotB);
            events_.push_back({Phase::Exit, gone});
        } else {
            events_.push_back({Phase::Stay, current_[i++]});
            ++j;
        }
    }
    pairs_.swap(current_);

    // The shots' pairs: only the new ones matter.
    std::sort(shotCurrent_.begin(), shotCurrent_.end());
    shotCurrent_.erase(std::unique(shotCurrent_.begin(), shotCurrent_.end(), [](const ShotPair& x, const ShotPair& y) { return x.SameKey(y); }),
                       shotCurrent_.end());
    shotEnters_.clear();
    for (size_t k = 0, last = 0; k < shotCurrent_.size(); ++k) {
        while (last < shotPairs_.size() && shotPairs_[last] < shotCurrent_[k]) ++last;
        if (last == shotPairs_.size() || !shotPairs_[last].SameKey(shotCurrent_[k])) shotEnters_.push_back(shotCurrent_[k]);
    }
    shotPairs_.swap(shotCurrent_);
}

// Still reportable: registered under the same id. An object that is to go at the end of the
// frame is still in the world until then, and hears its contacts like any other.
bool ContactReporter::Reportable(int slot, uint64_t id) const {
    if (slot < 0 || size_t(slot) >= tables_.colliders.size()) return false;
    const ColliderEntry& e = tables_.C(slot);
    return e.live && e.id == id;
}

// Whether a component on the collider's object, or on its body's, has the callback.
bool ContactReporter::Listens(int slot, unsigned char wanted) const {
    const ColliderEntry& e = tables_.C(slot);
    if (e.collider->gameObject().contactCallbacks() & wanted) return true;
    return e.body >= 0 && (tables_.B(e.body).body->gameObject().contactCallbacks() & wanted);
}

void ContactReporter::Deliver(Phase phase, const PairRecord& r, bool sideA) {
    static constexpr unsigned char kTrigger[] = {detail::kTriggerEnter, detail::kTriggerStay, detail::kTriggerExit};
    static constexpr unsigned char kSolid[] = {detail::kCollisionEnter, detail::kCollisionStay, detail::kCollisionExit};
    const unsigned char wanted = (r.trigger ? kTrigger : kSolid)[int(phase)];
    const int self = sideA ? r.slotA : r.slotB, other = sideA ? r.slotB : r.slotA;
    const uint64_t selfId = sideA ? r.idA : r.idB, otherId = sideA ? r.idB : r.idA;
    // Most pairs have a side nobody listens on (a bullet staying in a box): nothing to build.
    if (self < 0 || size_t(self) >= tables_.colliders.size() || !tables_.C(self).live || tables_.C(self).id != selfId) return;
    if (!Listens(self, wanted)) return;
    if (!Reportable(self, selfId) || !Reportable(other, otherId)) return;
    Collider& selfCollider = *tables_.C(self).collider;
    Collider& otherCollider = *tables_.C(other).collider;
    Collision collision;
    if (!r.trigger) {
        collision.collider = &otherCollider;
        collision.rigidbody = tables_.C(other).body >= 0 ? tables_.B(tables_.C(other).body).body : nullptr;
        collision.gameObject = &otherCollider.gameObject();
        collision.transform = &otherCollider.transform();
        collision.relativeVelocity = sideA ? r.velocityB - r.velocityA : r.velocityA - r.velocityB;
        if (r.pointCount > 0) {
            if (sideA) {
                collision.contacts = std::span<const ContactPoint>(points_.data() + r.firstPoint, size_t(r.pointCount));
            } else {
                flipped_.assign(points_.begin() + r.firstPoint, points_.begin() + r.firstPoint + r.pointCount);
                for (auto& p : flipped_) p.normal = -p.normal;
                collision.contacts = std::span<const ContactPoint>(flipped_.data(), flipped_.size());
            }
        }
    }
    GameObject* targets[2] = {&selfCollider.gameObject(), nullptr};
    if (tables_.C(self).body >= 0) {
        GameObject* bodyObject = &tables_.B(tables_.C(self).body).body->gameObject();
        if (bodyObject != targets[0]) targets[1] = bodyObject;
    }
    for (GameObject* target : targets) {
        if (!target) continue;
        Ref<GameObject> alive(target);
        for (size_t k = 0; alive && k < target->components().size(); ++k) {
            Component& comp = *target->components()[k];
            if (!(comp.contactCallbacks() & wanted)) continue;  // its type does not listen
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

void ContactReporter::Report() {
    sweptEnters_.clear();
    // The shots' enters go in among the others in the one order of pairs (a shot's pair sorts
    // by its ids as a trigger pair: after a solid pair of the same ids, which cannot be).
    size_t next = 0;
    auto shotsBefore = [&](const PairRecord* r) {
        for (; next < shotEnters_.size(); ++next) {
            const ShotPair& s = shotEnters_[next];
            if (r && !(s.idA < r->idA || (s.idA == r->idA && s.idB < r->idB))) return;
            // A shot hears only that it began to touch; what it touches hears nothing of it.
            if (s.swept) sweptEnters_.push_back(s);
            else DeliverShots(s);
        }
    };
    for (size_t i = 0; i < events_.size(); ++i) {
        const Event ev = events_[i];
        shotsBefore(&ev.pair);
        Deliver(ev.phase, ev.pair, true);
        Deliver(ev.phase, ev.pair, false);
    }
    shotsBefore(nullptr);
    // Shots tested along their way hear what they met in the order they met it, shot by shot.
    if (sweptEnters_.empty()) return;
    auto shotId = [](const ShotPair& r) { return r.shotSides == 1 ? r.idA : r.idB; };
    std::sort(sweptEnters_.begin(), sweptEnters_.end(), [&](const ShotPair& a, const ShotPair& b) {
        if (shotId(a) != shotId(b)) return shotId(a) < shotId(b);
        if (a.along != b.along) return a.along < b.along;
        return a < b;
    });
    for (const ShotPair& r : sweptEnters_) DeliverShots(r);
}

void ContactReporter::DeliverShots(const ShotPair& r) {
    if (r.shotSides == 3) {
        shots_.Met(uint32_t(r.slotA), r.idA, uint32_t(r.slotB), r.idB);
        shots_.Met(uint32_t(r.slotB), r.idB, uint32_t(r.slotA), r.idA);
        return;
    }
    const bool shotIsA = r.shotSides == 1;
    const int other = shotIsA ? r.slotB : r.slotA;
    if (!Reportable(other, shotIsA ? r.idB : r.idA)) return;
    shots_.Hit(uint32_t(shotIsA ? r.slotA : r.slotB), shotIsA ? r.idA : r.idB, *tables_.C(other).collider);
}

int ContactReporter::pairCount() {
    ApplyDrops();
    return int(pairs_.size() + shotPairs_.size());
}

// Many colliders go in a frame (a volley's bullets): the pairs are swept once for all of them.
void ContactReporter::ApplyDrops() {
    if (dropped_.empty()) return;
    std::sort(dropped_.begin(), dropped_.end());
    auto gone = [&](uint64_t id) { return std::binary_search(dropped_.begin(), dropped_.end(), id); };
    pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(), [&](const PairRecord& r) { return gone(r.idA) || gone(r.idB); }),
                pairs_.end());
    shotPairs_.erase(std::remove_if(shotPairs_.begin(), shotPairs_.end(), [&](const ShotPair& r) { return gone(r.idA) || gone(r.idB); }),
                     shotPairs_.end());
    dropped_.clear();
}

}
