// Triggers: what every trigger overlaps, found by a sort-and-sweep of our own rather than by
// Bullet's broadphase. A trigger only needs to know whether it overlaps something, and many
// of them (a shot's bullet) live for a second and move every step: Bullet would keep each one
// in its tree of boxes, refit it every step and keep a cache of its pairs.
//
// Boxes are sorted by their low end along one axis (the one the scene spreads along most);
// two boxes can only overlap where their spans on that axis do. Three lists:
// - moving: triggers that move with a body, and bodies with solid colliders. Kept in order from
//   one step to the next, so that an insertion sort puts them back in order in about one pass;
// - resting: static triggers and static solid colliders, sorted again when one of them changes
//   (with the static triggers alone beside them, for the solid bodies to look in);
// - wide: resting boxes far longer than the others (a road's floor), tested against every moving
//   box, so that they do not widen the window every other box is looked for in.
// A pair is tested exactly only when one side is a trigger, one side moves, their layers meet,
// their boxes overlap and they do not move with the same body: the rules Bullet's pairs follow.
#include "engine/physics/detail/WorldImpl.h"

#include "engine/physics/Overlap.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace engine {
namespace detail::physics {
namespace {

bool IsPrimitive(const btCollisionShape* s) {
    return s->getShapeType() == BOX_SHAPE_PROXYTYPE || s->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
}

engine::physics::Sphere SphereOf(const btCollisionShape* s, const btTransform& t) {
    return {ToGlm(t.getOrigin()), static_cast<const btSphereShape*>(s)->getRadius()};
}

engine::physics::OrientedBox BoxOf(const btCollisionShape* s, const btTransform& t) {
    const btMatrix3x3& m = t.getBasis();
    engine::physics::OrientedBox box;
    box.centre = ToGlm(t.getOrigin());
    box.axes = glm::mat3(ToGlm(m.getColumn(0)), ToGlm(m.getColumn(1)), ToGlm(m.getColumn(2)));
    box.halfExtents = ToGlm(static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin());
    return box;
}

// Two boxes that both lie along the world's axes overlap exactly when their bounding boxes do.
bool AlignedBoxesOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb) {
    btVector3 loA, hiA, loB, hiB;
    a->getAabb(ta, loA, hiA);
    b->getAabb(tb, loB, hiB);
    return loA.x() <= hiB.x() && loB.x() <= hiA.x() && loA.y() <= hiB.y() && loB.y() <= hiA.y() && loA.z() <= hiB.z() &&
           loB.z() <= hiA.z();
}

bool BoxesOverlap(const SweepEntry& a, const SweepEntry& b) {
    return a.lo.x() <= b.hi.x() && b.lo.x() <= a.hi.x() && a.lo.y() <= b.hi.y() && b.lo.y() <= a.hi.y() &&
           a.lo.z() <= b.hi.z() && b.lo.z() <= a.hi.z();
}

}  // namespace

bool ShapesTouch(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b, const btTransform& tb) {
    if (IsPrimitive(a) && IsPrimitive(b)) {
        const bool sa = a->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
        const bool sb = b->getShapeType() == SPHERE_SHAPE_PROXYTYPE;
        if (sa && sb) return engine::physics::Overlaps(SphereOf(a, ta), SphereOf(b, tb));
        if (sa) return engine::physics::Overlaps(BoxOf(b, tb), SphereOf(a, ta));
        if (sb) return engine::physics::Overlaps(BoxOf(a, ta), SphereOf(b, tb));
        if (AxisAligned(ta.getBasis()) && AxisAligned(tb.getBasis())) return AlignedBoxesOverlap(a, ta, b, tb);
        return engine::physics::Overlaps(BoxOf(a, ta), BoxOf(b, tb));
    }
    if (!a->isConvex() || !b->isConvex()) return false;
    // A hull: the distance between the shapes' cores, less their margins. When the cores
    // themselves overlap there is no distance to give, and the shapes overlap.
    const auto* ca = static_cast<const btConvexShape*>(a);
    const auto* cb = static_cast<const btConvexShape*>(b);
    btGjkEpaSolver2::sResults result;
    if (!btGjkEpaSolver2::Distance(ca, ta, cb, tb, tb.getOrigin() - ta.getOrigin(), result)) return true;
    return result.distance <= ca->getMargin() + cb->getMargin();
}

BallVerdict BallAgainstFaces(const btVector3& centre, float radius, const std::vector<vec4>& faces, const vec3& scale,
                             const btTransform& hullPose) {
    // In the hull's own space, before its scale, where the planes were given.
    const vec3 u = ToGlm(hullPose.invXform(centre)) / scale;
    const bool unscaled = scale == vec3(1.0f);
    const float reach = radius + kHullMargin;
    float deepest = -std::numeric_limits<float>::infinity();
    for (const vec4& f : faces) {
        const vec3 n(f);
        float beyond = glm::dot(n, u) - f.w;
        if (!unscaled) beyond /= glm::length(n / scale);  // the plane's distance after the scale
        if (beyond > reach) return BallVerdict::Apart;
        deepest = std::max(deepest, beyond);
    }
    return deepest <= 0.0f ? BallVerdict::Touching : BallVerdict::Unsure;
}

bool SegmentMeetsBox(const btVector3& from, const btVector3& to, const btVector3& lo, const btVector3& hi) {
    float t0 = 0.0f, t1 = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float d = to[axis] - from[axis];
        if (std::abs(d) < 1e-12f) {
            if (from[axis] < lo[axis] || from[axis] > hi[axis]) return false;
            continue;
        }
        float ta = (lo[axis] - from[axis]) / d, tb = (hi[axis] - from[axis]) / d;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace detail::physics

void PhysicsWorld::Impl::ListMoving(int slot, bool body) {
    bool& listed = body ? B(slot).listed : C(slot).listed;
    if (listed) return;
    listed = true;
    uint32_t& place = body ? B(slot).place : C(slot).place;
    SweepEntry e;
    e.slot = slot;
    e.body = body;
    e.id = body ? B(slot).id : C(slot).id;
    uint32_t at;
    if (!movingFree.empty()) {
        at = movingFree.back();
        movingFree.pop_back();
        moving[at] = e;
    } else {
        at = uint32_t(moving.size());
        moving.push_back(e);
        // The lists of places grow with the table, not one step later in the middle of a sweep.
        for (auto* list : {&movingFree, &order, &arrived, &merged, &grouped}) list->reserve(moving.capacity());
    }
    place = at;
    arrived.push_back(at);  // bounded and merged into place by the next sweep
}

bool PhysicsWorld::Impl::StillMoving(const SweepEntry& s) const {
    if (s.body) {
        const BodyEntry& b = B(s.slot);
        return b.live && b.id == s.id && b.rb && !b.dirty && b.info.detect;  // in Bullet's world or kept out
    }
    const ColliderEntry& e = C(s.slot);
    return e.live && e.id == s.id && e.sensor && e.object && e.body >= 0 && e.detect;
}

void PhysicsWorld::Impl::BoundBody(SweepEntry& s, BodyEntry& b, int axis) {
    if (b.kinematic && b.offsetless && b.boxShape) {
        // Bullet bounds a box by its extent about its centre; only a turn changes the extent.
        if (!b.boxed || b.boxRot != b.rot) {
            btVector3 lo;
            b.rb->getCollisionShape()->getAabb(btTransform(b.rb->getWorldTransform().getBasis()), lo, b.boxExtent);
            b.boxRot = b.rot;
            b.boxed = true;
        }
        const btVector3 centre = ToBt(b.pos);
        s.lo = centre - b.boxExtent;
        s.hi = centre + b.boxExtent;
    } else {
        b.rb->getCollisionShape()->getAabb(b.rb->getWorldTransform(), s.lo, s.hi);
    }
    s.layer = b.layer;
    s.trigger = false;
    TakeSpan(s, axis);
}

void PhysicsWorld::Impl::Bound(SweepEntry& s, int axis) {
    if (s.body) return BoundBody(s, B(s.slot), axis);
    const ColliderEntry& e = C(s.slot);
    if (e.ball) return BoundBall(s, e, axis);
    e.shape->getAabb(e.object->getWorldTransform(), s.lo, s.hi);
    s.layer = e.layer;
    s.trigger = e.sensor;
    TakeSpan(s, axis);
}

namespace {
bool ByLow(const SweepEntry& a, const SweepEntry& b) { return a.low < b.low; }
}

void PhysicsWorld::Impl::SortResting() {
    restingDirty = false;
    resting.clear();
    restingTriggers.clear();
    wide.clear();
    for (size_t i = 0; i < colliders.size(); ++i) {
        const ColliderEntry& e = *colliders[i];
        if (!e.live || !e.resting) continue;
        SweepEntry s;
        s.slot = int(i);
        s.id = e.id;
        Bound(s, sweepAxis);
        resting.push_back(s);
    }
    // The axis the scene spreads along most, judged by the boxes' centres.
    btVector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    auto spread = [&](const SweepEntry& s) {
        const btVector3 centre = (s.lo + s.hi) * 0.5f;
        lo.setMin(centre);
        hi.setMax(centre);
    };
    for (const SweepEntry& s : resting) spread(s);
    for (uint32_t at : order) spread(moving[at]);
    const int axis = resting.empty() && order.empty() ? sweepAxis : (hi - lo).maxAxis();
    if (axis != sweepAxis) {
        sweepAxis = axis;
        auto along = [axis](SweepEntry& s) { TakeSpan(s, axis); };
        for (SweepEntry& s : resting) along(s);
        for (uint32_t at : order) along(moving[at]);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return moving[a].low < moving[b].low; });
    }
    // Boxes far longer than most are kept apart (more than twice the 90th percentile).
    if (resting.size() >= 8) {
        spans.clear();
        for (const SweepEntry& s : resting) spans.push_back(s.high - s.low);
        auto at = spans.begin() + std::ptrdiff_t(spans.size() * 9 / 10);
        std::nth_element(spans.begin(), at, spans.end());
        const float limit = 2.0f * *at + 1e-3f;
        size_t kept = 0;  // in place, each side in its order (a stable partition without its buffer)
        for (const SweepEntry& s : resting) {
            if (s.high - s.low <= limit) resting[kept++] = s;
            else wide.push_back(s);
        }
        resting.resize(kept);
    }
    std::sort(resting.begin(), resting.end(), ByLow);
    restingReach = restingTriggerReach = 0.0f;
    for (const SweepEntry& s : resting) {
        restingReach = std::max(restingReach, s.high - s.low);
        if (!s.trigger) continue;
        restingTriggers.push_back(s);
        restingTriggerReach = std::max(restingTriggerReach, s.high - s.low);
    }
}

void PhysicsWorld::Impl::FindTriggerPairs() {
    int axis = sweepAxis;
    // The moving boxes as they stand: the gone dropped, the rest bounded where they are now.
    // They stay where they are in `moving`; only their places in `order` move.
    uint32_t starts[kSweepGroups + 1] = {};  // counted here, made the groups' starts below
    auto stillThere = [&](uint32_t at) {
        SweepEntry& s = moving[at];
        if (s.fresh == sweepStep || StillMoving(s)) {
            if (s.fresh != sweepStep) Bound(s, axis);
            ++starts[GroupOf(s) + 1];
            return true;
        }
        if ((s.body ? B(s.slot).id : C(s.slot).id) == s.id) (s.body ? B(s.slot).listed : C(s.slot).listed) = false;
        s.slot = -1;
        movingFree.push_back(at);
        return false;
    };
    size_t kept = 0;
    for (size_t i = 0; i < order.size(); ++i)
        if (stillThere(order[i])) order[kept++] = order[i];
    order.resize(kept);
    // Nearly in order already: each box moved a little since the last step.
    for (size_t i = 1; i < order.size(); ++i) {
        const uint32_t at = order[i];
        const float low = moving[at].low;
        size_t j = i;
        for (; j > 0 && moving[order[j - 1]].low > low; --j) order[j] = order[j - 1];
        order[j] = at;
    }
    // The new ones (a volley of shots, say) sorted among themselves and merged in one pass.
    if (!arrived.empty()) {
        auto byLow = [&](uint32_t a, uint32_t b) { return moving[a].low < moving[b].low; };
        arrived.erase(std::remove_if(arrived.begin(), arrived.end(), [&](uint32_t at) { return !stillThere(at); }),
                      arrived.end());
        std::sort(arrived.begin(), arrived.end(), byLow);
        merged.resize(order.size() + arrived.size());
        std::merge(order.begin(), order.end(), arrived.begin(), arrived.end(), merged.begin(), byLow);
        order.swap(merged);
        arrived.clear();
    }
    if (restingDirty) SortResting();
    axis = sweepAxis;

    // The moving boxes grouped by kind and layer, each group still in order (a stable counting
    // sort). A pair needs a trigger on one side and layers that meet, so only the groups that
    // can pair are swept against each other: solid bodies never against solid bodies, shots that
    // ignore shots never against one another, however closely they fly.
    for (int g = 0; g < kSweepGroups; ++g) starts[g + 1] += starts[g];
    grouped.resize(order.size());
    {
        uint32_t next[kSweepGroups];
        std::copy(starts, starts + kSweepGroups, next);
        for (uint32_t at : order) grouped[next[GroupOf(moving[at])]++] = at;
    }
    auto group = [&](int g) { return std::span<const uint32_t>(grouped.data() + starts[g], starts[g + 1] - starts[g]); };
    for (int t = 0; t < Physics::kLayerCount; ++t) {
        const auto triggers = group(t);
        if (triggers.empty()) continue;
        const uint32_t meets = Physics::LayersMetBy(t);
        for (int other = t; other < kSweepGroups; ++other) {
            const int layer = other % Physics::kLayerCount;
            if (!(meets & Physics::LayerBit(layer)) || starts[other] == starts[other + 1]) continue;
            if (other == t) SweepWithin(triggers);
            else SweepBetween(triggers, group(other));
        }
    }
    // Every moving box against the resting ones: a trigger meets any resting box, a solid body
    // only the resting triggers.
    size_t fromResting = 0, fromTriggers = 0;
    for (uint32_t at : order) {
        const SweepEntry& a = moving[at];
        const uint32_t meets = Physics::LayersMetBy(a.layer);
        const std::vector<SweepEntry>& list = a.trigger ? resting : restingTriggers;
        size_t& first = a.trigger ? fromResting : fromTriggers;
        const float reach = a.trigger ? restingReach : restingTriggerReach;
        while (first < list.size() && list[first].low < a.low - reach) ++first;
        for (size_t k = first; k < list.size() && list[k].low <= a.high; ++k)
            if (meets & Physics::LayerBit(list[k].layer)) TestPair(a, list[k]);
        for (const SweepEntry& w : wide)
            if ((a.trigger || w.trigger) && (meets & Physics::LayerBit(w.layer))) TestPair(a, w);
    }
}

void PhysicsWorld::Impl::SweepWithin(std::span<const uint32_t> boxes) {
    for (size_t i = 0; i < boxes.size(); ++i) {
        const SweepEntry& a = moving[boxes[i]];
        for (size_t j = i + 1; j < boxes.size() && moving[boxes[j]].low <= a.high; ++j) TestPair(a, moving[boxes[j]]);
    }
}

// Two lists walked together, each box looking ahead in the other list for the boxes that start
// within its span: every overlapping pair is met once.
void PhysicsWorld::Impl::SweepBetween(std::span<const uint32_t> first, std::span<const uint32_t> second) {
    for (size_t i = 0, j = 0; i < first.size() && j < second.size();) {
        const SweepEntry& a = moving[first[i]];
        const SweepEntry& b = moving[second[j]];
        if (a.low <= b.low) {
            for (size_t k = j; k < second.size() && moving[second[k]].low <= a.high; ++k) TestPair(a, moving[second[k]]);
            ++i;
        } else {
            for (size_t k = i; k < first.size() && moving[first[k]].low <= b.high; ++k) TestPair(moving[first[k]], b);
            ++j;
        }
    }
}

void PhysicsWorld::Impl::TestPair(const SweepEntry& a, const SweepEntry& b) {
    if (!BoxesOverlap(a, b)) return;
    const int bodyA = a.body ? a.slot : C(a.slot).body;
    const int bodyB = b.body ? b.slot : C(b.slot).body;
    if (bodyA >= 0 && bodyA == bodyB) return;  // a body does not touch itself
    if (!a.body && !b.body) {
        const ColliderEntry& x = C(a.slot);
        const ColliderEntry& y = C(b.slot);
        // Two boxes along the world's axes are their bounds, which were just found to overlap.
        if ((x.alignedBox && y.alignedBox) || ShapesTouch(x.shape.get(), x.object->getWorldTransform(), y.shape.get(), y.object->getWorldTransform()))
            AddTriggerPair(a.slot, b.slot);
        return;
    }
    // A trigger and a body: each of the body's solid colliders in turn.
    const ColliderEntry& trigger = C(a.body ? b.slot : a.slot);
    const int triggerSlot = a.body ? b.slot : a.slot;
    const BodyEntry& body = B(a.body ? a.slot : b.slot);
    const btTransform& pose = body.rb->getWorldTransform();
    const btTransform& triggerPose = trigger.object->getWorldTransform();
    for (size_t k = 0; k < body.solids.size(); ++k) {
        const int solid = body.solids[k];
        if (!Physics::LayersMeet(trigger.layer, C(solid).layer)) continue;
        const btCollisionShape* shape = body.compound ? body.compound->getChildShape(int(k)) : body.rb->getCollisionShape();
        const btTransform shapePose = body.compound ? pose * body.compound->getChildTransform(int(k)) : pose;
        // A ball (a shot) against a piece whose faces are known needs GJK only near its edges.
        const ColliderEntry& part = C(solid);
        const BallVerdict verdict = trigger.ball && part.faces
                                        ? BallAgainstFaces(triggerPose.getOrigin(), trigger.ballRadius, *part.faces, part.scale, shapePose)
                                        : BallVerdict::Unsure;
        if (verdict == BallVerdict::Touching ||
            (verdict == BallVerdict::Unsure && ShapesTouch(trigger.shape.get(), triggerPose, shape, shapePose)))
            AddTriggerPair(triggerSlot, solid);
    }
}

void PhysicsWorld::Impl::AddTriggerPair(int s0, int s1) {
    if (s0 == s1) return;
    const bool swap = C(s1).id < C(s0).id;
    PairRecord r;
    r.trigger = true;
    r.idA = swap ? C(s1).id : C(s0).id;
    r.idB = swap ? C(s0).id : C(s1).id;
    r.slotA = swap ? s1 : s0;
    r.slotB = swap ? s0 : s1;
    current.push_back(r);
}

}
