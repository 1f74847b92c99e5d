// The trigger sweep: the moving boxes kept in order, the resting ones sorted when they change,
// and the pairs with a trigger on one side tested exactly (see detail/TriggerSweep.h).
#include "engine/physics/detail/TriggerSweep.h"

#include "engine/core/detail/KeptRoom.h"
#include "engine/physics/detail/ContactReporter.h"
#include "engine/physics/detail/ShapeTests.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace engine::detail::physics {
namespace {

bool BoxesOverlap(const SweepEntry& a, const SweepEntry& b) {
    return a.lo.x() <= b.hi.x() && b.lo.x() <= a.hi.x() && a.lo.y() <= b.hi.y() && b.lo.y() <= a.hi.y() &&
           a.lo.z() <= b.hi.z() && b.lo.z() <= a.hi.z();
}

bool ByLow(const SweepEntry& a, const SweepEntry& b) { return a.low < b.low; }

// The sweep's lists start as large as the last world's on this thread grew.
using SweepRoom = detail::KeptRoom<TriggerSweep, 14>;

}  // namespace

TriggerSweep::TriggerSweep(EntryTables& tables, ShotPool& shots) : tables_(tables), shots_(shots) {
    SweepRoom::Reserve(moving_, movingFree_, order_, arrived_, merged_, grouped_, resting_, restingTriggers_, wide_, shotBoxes_, shotOrder_,
                       shotArrived_, shotMerged_, sweptShots_);
}

TriggerSweep::~TriggerSweep() {
    SweepRoom::Keep(moving_, movingFree_, order_, arrived_, merged_, grouped_, resting_, restingTriggers_, wide_, shotBoxes_, shotOrder_,
                    shotArrived_, shotMerged_, sweptShots_);
}

void TriggerSweep::List(int slot, bool body) {
    bool& listed = body ? tables_.B(slot).listed : tables_.C(slot).listed;
    if (listed) return;
    listed = true;
    uint32_t& place = body ? tables_.B(slot).place : tables_.C(slot).place;
    SweepEntry e;
    e.slot = slot;
    e.body = body;
    e.id = body ? tables_.B(slot).id : tables_.C(slot).id;
    uint32_t at;
    if (!movingFree_.empty()) {
        at = movingFree_.back();
        movingFree_.pop_back();
        moving_[at] = e;
    } else {
        at = uint32_t(moving_.size());
        moving_.push_back(e);
        // The lists of places grow with the table, not one step later in the middle of a sweep.
        for (auto* list : {&movingFree_, &order_, &arrived_, &merged_, &grouped_}) list->reserve(moving_.capacity());
    }
    place = at;
    arrived_.push_back(at);  // bounded and merged into place by the next sweep
}

bool TriggerSweep::StillMoving(const SweepEntry& s) const {
    if (s.body) {
        const BodyEntry& b = tables_.B(s.slot);
        return b.live && b.id == s.id && b.rb && !b.dirty && b.info.detect;  // in Bullet's world or kept out
    }
    const ColliderEntry& e = tables_.C(s.slot);
    return e.live && e.id == s.id && e.sensor && e.object && e.body >= 0 && e.detect;
}

void TriggerSweep::BoundBody(SweepEntry& s, BodyEntry& b, int axis) {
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

void TriggerSweep::Bound(SweepEntry& s, int axis) {
    if (s.body) return BoundBody(s, tables_.B(s.slot), axis);
    const ColliderEntry& e = tables_.C(s.slot);
    if (e.ball) return BoundBall(s, e, axis);
    e.shape->getAabb(e.object->getWorldTransform(), s.lo, s.hi);
    s.layer = e.layer;
    s.trigger = e.sensor;
    TakeSpan(s, axis);
}

void TriggerSweep::SortResting() {
    restingDirty_ = false;
    resting_.clear();
    restingTriggers_.clear();
    wide_.clear();
    for (size_t i = 0; i < tables_.colliders.size(); ++i) {
        const ColliderEntry& e = *tables_.colliders[i];
        if (!e.live || !e.resting) continue;
        SweepEntry s;
        s.slot = int(i);
        s.id = e.id;
        Bound(s, axis_);
        resting_.push_back(s);
    }
    // The axis the scene spreads along most, judged by the boxes' centres.
    btVector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    auto spread = [&](const SweepEntry& s) {
        const btVector3 centre = (s.lo + s.hi) * 0.5f;
        lo.setMin(centre);
        hi.setMax(centre);
    };
    for (const SweepEntry& s : resting_) spread(s);
    for (uint32_t at : order_) spread(moving_[at]);
    const int axis = resting_.empty() && order_.empty() ? axis_ : (hi - lo).maxAxis();
    if (axis != axis_) {
        axis_ = axis;
        auto along = [axis](SweepEntry& s) { TakeSpan(s, axis); };
        for (SweepEntry& s : resting_) along(s);
        for (uint32_t at : order_) along(moving_[at]);
        std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) { return moving_[a].low < moving_[b].low; });
    }
    // Boxes far longer than most are kept apart (more than twice the 90th percentile).
    if (resting_.size() >= 8) {
        spans_.clear();
        for (const SweepEntry& s : resting_) spans_.push_back(s.high - s.low);
        auto at = spans_.begin() + std::ptrdiff_t(spans_.size() * 9 / 10);
        std::nth_element(spans_.begin(), at, spans_.end());
        const float limit = 2.0f * *at + 1e-3f;
        size_t kept = 0;  // in place, each side in its order (a stable partition without its buffer)
        for (const SweepEntry& s : resting_) {
            if (s.high - s.low <= limit) resting_[kept++] = s;
            else wide_.push_back(s);
        }
        resting_.resize(kept);
    }
    std::sort(resting_.begin(), resting_.end(), ByLow);
    restingReach_ = restingTriggerReach_ = 0.0f;
    for (const SweepEntry& s : resting_) {
        restingReach_ = std::max(restingReach_, s.high - s.low);
        if (!s.trigger) continue;
        restingTriggers_.push_back(s);
        restingTriggerReach_ = std::max(restingTriggerReach_, s.high - s.low);
    }
}

void TriggerSweep::FindPairs(ContactReporter& out) {
    out_ = &out;
    Reorder();
    if (restingDirty_) SortResting();
    SweepMoving();
    SweepResting();
    PlaceShots();
    SweepShots();
    out_ = nullptr;
}

// The moving boxes as they stand: the gone dropped, the rest bounded where they are now and
// put back in order, then grouped by kind and layer. They stay where they are in `moving_`;
// only their places in `order_` move.
void TriggerSweep::Reorder() {
    const int axis = axis_;
    std::fill(std::begin(starts_), std::end(starts_), 0u);  // counted here, made the groups' starts below
    auto stillThere = [&](uint32_t at) {
        SweepEntry& s = moving_[at];
        if (s.fresh == step_ || StillMoving(s)) {
            if (s.fresh != step_) Bound(s, axis);
            ++starts_[GroupOf(s) + 1];
            return true;
        }
        if ((s.body ? tables_.B(s.slot).id : tables_.C(s.slot).id) == s.id)
            (s.body ? tables_.B(s.slot).listed : tables_.C(s.slot).listed) = false;
        s.slot = -1;
        movingFree_.push_back(at);
        return false;
    };
    size_t kept = 0;
    for (size_t i = 0; i < order_.size(); ++i)
        if (stillThere(order_[i])) order_[kept++] = order_[i];
    order_.resize(kept);
    // Nearly in order already: each box moved a little since the last step.
    for (size_t i = 1; i < order_.size(); ++i) {
        const uint32_t at = order_[i];
        const float low = moving_[at].low;
        size_t j = i;
        for (; j > 0 && moving_[order_[j - 1]].low > low; --j) order_[j] = order_[j - 1];
        order_[j] = at;
    }
    // The new ones (a volley of shots, say) sorted among themselves and merged in one pass.
    if (!arrived_.empty()) {
        auto byLow = [&](uint32_t a, uint32_t b) { return moving_[a].low < moving_[b].low; };
        arrived_.erase(std::remove_if(arrived_.begin(), arrived_.end(), [&](uint32_t at) { return !stillThere(at); }),
                       arrived_.end());
        std::sort(arrived_.begin(), arrived_.end(), byLow);
        merged_.resize(order_.size() + arrived_.size());
        std::merge(order_.begin(), order_.end(), arrived_.begin(), arrived_.end(), merged_.begin(), byLow);
        order_.swap(merged_);
        arrived_.clear();
    }
}

// The moving boxes grouped by kind and layer, each group still in order (a stable counting
// sort). A pair needs a trigger on one side and layers that meet, so only the groups that can
// pair are swept against each other: solid bodies never against solid bodies, shots that ignore
// shots never against one another, however closely they fly.
void TriggerSweep::SweepMoving() {
    for (int g = 0; g < kSweepGroups; ++g) starts_[g + 1] += starts_[g];
    grouped_.resize(order_.size());
    {
        uint32_t next[kSweepGroups];
        std::copy(starts_, starts_ + kSweepGroups, next);
        for (uint32_t at : order_) grouped_[next[GroupOf(moving_[at])]++] = at;
    }
    auto group = [&](int g) { return std::span<const uint32_t>(grouped_.data() + starts_[g], starts_[g + 1] - starts_[g]); };
    for (int t = 0; t < Physics::kLayerCount; ++t) {
        const auto triggers = group(t);
        if (triggers.empty()) continue;
        const uint32_t meets = Physics::LayersMetBy(t);
        for (int other = t; other < kSweepGroups; ++other) {
            const int layer = other % Physics::kLayerCount;
            if (!(meets & Physics::LayerBit(layer)) || starts_[other] == starts_[other + 1]) continue;
            if (other == t) SweepWithin(triggers);
            else SweepBetween(triggers, group(other));
        }
    }
}

// Every moving box against the resting ones: a trigger meets any resting box, a solid body only
// the resting triggers.
void TriggerSweep::SweepResting() {
    size_t fromResting = 0, fromTriggers = 0;
    for (uint32_t at : order_) {
        const SweepEntry& a = moving_[at];
        const uint32_t meets = Physics::LayersMetBy(a.layer);
        const std::vector<SweepEntry>& list = a.trigger ? resting_ : restingTriggers_;
        size_t& first = a.trigger ? fromResting : fromTriggers;
        const float reach = a.trigger ? restingReach_ : restingTriggerReach_;
        while (first < list.size() && list[first].low < a.low - reach) ++first;
        for (size_t k = first; k < list.size() && list[k].low <= a.high; ++k)
            if (meets & Physics::LayerBit(list[k].layer)) TestPair(a, list[k]);
        for (const SweepEntry& w : wide_)
            if ((a.trigger || w.trigger) && (meets & Physics::LayerBit(w.layer))) TestPair(a, w);
    }
}

void TriggerSweep::SweepWithin(std::span<const uint32_t> boxes) {
    for (size_t i = 0; i < boxes.size(); ++i) {
        const SweepEntry& a = moving_[boxes[i]];
        for (size_t j = i + 1; j < boxes.size() && moving_[boxes[j]].low <= a.high; ++j) TestPair(a, moving_[boxes[j]]);
    }
}

// Two lists walked together, each box looking ahead in the other list for the boxes that start
// within its span: every overlapping pair is met once.
void TriggerSweep::SweepBetween(std::span<const uint32_t> first, std::span<const uint32_t> second) {
    for (size_t i = 0, j = 0; i < first.size() && j < second.size();) {
        const SweepEntry& a = moving_[first[i]];
        const SweepEntry& b = moving_[second[j]];
        if (a.low <= b.low) {
            for (size_t k = j; k < second.size() && moving_[second[k]].low <= a.high; ++k) TestPair(a, moving_[second[k]]);
            ++i;
        } else {
            for (size_t k = i; k < first.size() && moving_[first[k]].low <= b.high; ++k) TestPair(moving_[first[k]], b);
            ++j;
        }
    }
}

void TriggerSweep::TestPair(const SweepEntry& a, const SweepEntry& b) {
    if (!BoxesOverlap(a, b)) return;
    const int bodyA = a.body ? a.slot : tables_.C(a.slot).body;
    const int bodyB = b.body ? b.slot : tables_.C(b.slot).body;
    if (bodyA >= 0 && bodyA == bodyB) return;  // a body does not touch itself
    if (!a.body && !b.body) {
        const ColliderEntry& x = tables_.C(a.slot);
        const ColliderEntry& y = tables_.C(b.slot);
        // Two boxes along the world's axes are their bounds, which were just found to overlap.
        if ((x.alignedBox && y.alignedBox) || ShapesTouch(x.shape.get(), x.object->getWorldTransform(), y.shape.get(), y.object->getWorldTransform()))
            out_->AddTriggerPair(a.slot, b.slot);
        return;
    }
    // A trigger and a body: each of the body's solid colliders in turn.
    const ColliderEntry& trigger = tables_.C(a.body ? b.slot : a.slot);
    const int triggerSlot = a.body ? b.slot : a.slot;
    const BodyEntry& body = tables_.B(a.body ? a.slot : b.slot);
    const btTransform& pose = body.rb->getWorldTransform();
    const btTransform& triggerPose = trigger.object->getWorldTransform();
    for (size_t k = 0; k < body.solids.size(); ++k) {
        const int solid = body.solids[k];
        if (!Physics::LayersMeet(trigger.layer, tables_.C(solid).layer)) continue;
        const btCollisionShape* shape = body.compound ? body.compound->getChildShape(int(k)) : body.rb->getCollisionShape();
        const btTransform shapePose = body.compound ? pose * body.compound->getChildTransform(int(k)) : pose;
        // A ball (a shot) against a piece whose faces are known needs GJK only near its edges.
        const ColliderEntry& part = tables_.C(solid);
        const BallVerdict verdict = trigger.ball && part.faces
                                        ? BallAgainstFaces(triggerPose.getOrigin(), trigger.ballRadius, *part.faces, part.scale, shapePose)
                                        : BallVerdict::Unsure;
        if (verdict == BallVerdict::Touching ||
            (verdict == BallVerdict::Unsure && ShapesTouch(trigger.shape.get(), triggerPose, shape, shapePose)))
            out_->AddTriggerPair(triggerSlot, solid);
    }
}

}

namespace engine::detail::physics {
namespace {

// Where along the way from `from` to `to` (0 to its length) it first comes within `r` of the
// box; its length when it never does (the order swept shots hear their touches in).
float EntryAlong(const btVector3& from, const btVector3& to, float r, const btVector3& lo, const btVector3& hi) {
    const btVector3 way = to - from;
    float t0 = 0.0f, t1 = 1.0f;
    for (int k = 0; k < 3; ++k) {
        const float a = lo[k] - r, b = hi[k] + r;
        if (std::abs(way[k]) < 1e-12f) {
            if (from[k] < a || from[k] > b) return way.length();
            continue;
        }
        float ta = (a - from[k]) / way[k], tb = (b - from[k]) / way[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    return (t0 <= t1 ? t0 : 1.0f) * way.length();
}


}  // namespace

// The shots as they stand: the gone dropped, the rest put back in order where they are now,
// the new ones (at the end of the pool's live list, which is in the order they were made)
// sorted among themselves and merged in; then each one's box, in that order.
void TriggerSweep::PlaceShots() {
    const int axis = axis_;
    const ShotPool::Arrays pool = shots_.arrays();
    auto low = [&](uint32_t s) { return pool.position[s][axis] - pool.radius[s]; };
    size_t kept = 0;
    for (const ShotPlace& p : shotOrder_)
        if (pool.id[p.slot] == p.id) shotOrder_[kept++] = {low(p.slot), p.slot, p.id};
    shotOrder_.resize(kept);
    for (size_t i = 1; i < shotOrder_.size(); ++i) {
        if (shotOrder_[i].low >= shotOrder_[i - 1].low) continue;
        const ShotPlace p = shotOrder_[i];
        size_t j = i;
        for (; j > 0 && p.low < shotOrder_[j - 1].low; --j) shotOrder_[j] = shotOrder_[j - 1];
        shotOrder_[j] = p;
    }
    const std::span<const uint32_t> live = shots_.live();
    size_t first = live.size();
    while (first > 0 && pool.id[live[first - 1]] > shotsPlaced_) --first;
    if (first < live.size()) {
        shotArrived_.clear();
        for (size_t i = first; i < live.size(); ++i)
            if (shots_.touchesAt(live[i])) shotArrived_.push_back({low(live[i]), live[i], pool.id[live[i]]});
        shotsPlaced_ = pool.id[live.back()];
        auto byLow = [](const ShotPlace& a, const ShotPlace& b) { return a.low < b.low; };
        std::sort(shotArrived_.begin(), shotArrived_.end(), byLow);
        shotMerged_.resize(shotOrder_.size() + shotArrived_.size());
        std::merge(shotOrder_.begin(), shotOrder_.end(), shotArrived_.begin(), shotArrived_.end(), shotMerged_.begin(), byLow);
        shotOrder_.swap(shotMerged_);
    }
    // Each one's box, in that order, and at once its look among the resting boxes (walked in
    // the same order). The order and the spans along the axis are the balls'; a swept shot's
    // box spans its way and is looked for on its own (see SweepShots).
    shotLayers_ = 0;
    shotSpan_ = 0.0f;
    sweptShots_.clear();
    shotBoxes_.resize(shotOrder_.size());
    size_t fromResting = 0;
    for (size_t i = 0; i < shotOrder_.size(); ++i) {
        const uint32_t s = shotOrder_[i].slot;
        ShotBox& b = shotBoxes_[i];
        const float r = pool.radius[s];
        const vec3 at = pool.position[s];
        const vec3 way = at - pool.from[s];
        const float beyond = pool.sweptBeyond[s];
        b.slot = s;
        b.id = shotOrder_[i].id;
        b.radius = r;
        b.layer = pool.layer[s];
        b.to = ToBt(at);
        b.low = shotOrder_[i].low;
        b.high = at[axis] + r;
        shotLayers_ |= Physics::LayerBit(b.layer);
        b.swept = glm::dot(way, way) > beyond * beyond;
        if (b.swept) {
            b.from = ToBt(pool.from[s]);
            btVector3 lo = b.from, hi = b.from;
            lo.setMin(b.to);
            hi.setMax(b.to);
            b.lo = lo - btVector3(r, r, r);
            b.hi = hi + btVector3(r, r, r);
            sweptShots_.push_back(uint32_t(i));
            pool.from[s] = at;
            continue;
        }
        pool.from[s] = at;
        shotSpan_ = std::max(shotSpan_, b.high - b.low);
        // A ball meets a resting solid or trigger alike, and the wide ones.
        const uint32_t meets = Physics::LayersMetBy(b.layer);
        while (fromResting < resting_.size() && resting_[fromResting].low < b.low - restingReach_) ++fromResting;
        for (size_t k = fromResting; k < resting_.size() && resting_[k].low <= b.high; ++k)
            if (meets & Physics::LayerBit(resting_[k].layer)) TestShot(b, resting_[k]);
        for (const SweepEntry& w : wide_)
            if (meets & Physics::LayerBit(w.layer)) TestShot(b, w);
    }
}

void TriggerSweep::SweepShots() {
    if (shotBoxes_.empty()) return;
    // (The balls met the resting boxes as they were placed.) Against each group of moving boxes some shot's layer meets: both lists walked together.
    uint32_t meetsAny = 0;
    for (int l = 0; l < Physics::kLayerCount; ++l)
        if (shotLayers_ & Physics::LayerBit(l)) meetsAny |= Physics::LayersMetBy(l);
    auto group = [&](int g) { return std::span<const uint32_t>(grouped_.data() + starts_[g], starts_[g + 1] - starts_[g]); };
    // A group of few boxes looks up its shots (each ball's span is at most shotSpan_ long);
    // a larger one walks the shots beside it.
    for (int g = 0; g < kSweepGroups; ++g) {
        if (starts_[g] == starts_[g + 1] || !(meetsAny & Physics::LayerBit(g % Physics::kLayerCount))) continue;
        const std::span<const uint32_t> boxes = group(g);
        if (boxes.size() * 16 < shotBoxes_.size()) {
            for (uint32_t m : boxes) {
                const SweepEntry& b = moving_[m];
                auto k = std::lower_bound(shotBoxes_.begin(), shotBoxes_.end(), b.low - shotSpan_ * 1.001f - 1e-4f,
                                          [](const ShotBox& a, float v) { return a.low < v; });
                for (; k != shotBoxes_.end() && k->low <= b.high; ++k)
                    if (!k->swept && k->high >= b.low) TestShot(*k, b);
            }
            continue;
        }
        for (size_t i = 0, j = 0; i < shotBoxes_.size() && j < boxes.size();) {
            const ShotBox& a = shotBoxes_[i];
            const SweepEntry& b = moving_[boxes[j]];
            if (a.low <= b.low) {
                if (!a.swept)
                    for (size_t k = j; k < boxes.size() && moving_[boxes[k]].low <= a.high; ++k) TestShot(a, moving_[boxes[k]]);
                ++i;
            } else {
                for (size_t k = i; k < shotBoxes_.size() && shotBoxes_[k].low <= b.high; ++k)
                    if (!shotBoxes_[k].swept) TestShot(shotBoxes_[k], b);
                ++j;
            }
        }
    }
    // A swept shot (a slow frame) against every box its way's box may reach.
    for (uint32_t at : sweptShots_) {
        const ShotBox& a = shotBoxes_[at];
        const uint32_t meets = Physics::LayersMetBy(a.layer);
        const float low = a.lo[axis_], high = a.hi[axis_];
        auto k = std::lower_bound(resting_.begin(), resting_.end(), low - restingReach_,
                                  [](const SweepEntry& e, float v) { return e.low < v; });
        for (; k != resting_.end() && k->low <= high; ++k)
            if (meets & Physics::LayerBit(k->layer)) TestShot(a, *k);
        for (const SweepEntry& w : wide_)
            if (meets & Physics::LayerBit(w.layer)) TestShot(a, w);
        for (int g = 0; g < kSweepGroups; ++g) {
            if (!(meets & Physics::LayerBit(g % Physics::kLayerCount))) continue;
            for (uint32_t m : group(g)) TestShot(a, moving_[m]);
        }
    }
    // Shots against shots, where their layers meet: balls where they are now.
    if (!(meetsAny & shotLayers_)) return;
    for (size_t i = 0; i < shotBoxes_.size(); ++i) {
        const ShotBox& a = shotBoxes_[i];
        const uint32_t meets = Physics::LayersMetBy(a.layer);
        for (size_t j = i + 1; j < shotBoxes_.size() && shotBoxes_[j].low <= a.high; ++j)
            if (meets & Physics::LayerBit(shotBoxes_[j].layer)) TestShots(a, shotBoxes_[j]);
    }
}

bool TriggerSweep::ShotTouches(const ShotBox& shot, const btCollisionShape* shape, const btTransform& pose,
                               const ColliderEntry* part) {
    if (!shot.swept) {
        // A ball against a body's piece whose faces are known needs GJK only near its edges.
        const BallVerdict verdict =
            part && part->faces ? BallAgainstFaces(shot.to, shot.radius, *part->faces, part->scale, pose) : BallVerdict::Unsure;
        if (verdict != BallVerdict::Unsure) return verdict == BallVerdict::Touching;
        ball_.setUnscaledRadius(shot.radius);
        return ShapesTouch(&ball_, btTransform(btQuaternion::getIdentity(), shot.to), shape, pose);
    }
    // The whole way: a capsule from where it was tested last to where it is.
    const btVector3 way = shot.to - shot.from;
    const btCapsuleShape capsule(shot.radius, way.length());
    const btQuaternion turn = shortestArcQuat(btVector3(0, 1, 0), way.normalized());
    return ShapesTouch(&capsule, btTransform(turn, (shot.from + shot.to) * 0.5f), shape, pose);
}

void TriggerSweep::TestShot(const ShotBox& a, const SweepEntry& b) {
    // A ball's box is its centre give or take its radius; a swept shot's was made with it.
    const btVector3 reach(a.radius, a.radius, a.radius);
    const btVector3 lo = a.swept ? a.lo : a.to - reach;
    const btVector3 hi = a.swept ? a.hi : a.to + reach;
    if (lo.x() > b.hi.x() || b.lo.x() > hi.x() || lo.y() > b.hi.y() || b.lo.y() > hi.y() || lo.z() > b.hi.z() || b.lo.z() > hi.z())
        return;
    auto add = [&](int slot, const btVector3& boxLo, const btVector3& boxHi) {
        const float along = a.swept ? EntryAlong(a.from, a.to, a.radius, boxLo, boxHi) : 0.0f;
        out_->AddShotPair(a.slot, a.id, slot, a.swept, along);
    };
    if (!b.body) {
        const ColliderEntry& e = tables_.C(b.slot);
        if (ShotTouches(a, e.shape.get(), e.object->getWorldTransform(), nullptr)) add(b.slot, b.lo, b.hi);
        return;
    }
    // A body: each of its solid colliders in turn.
    const BodyEntry& body = tables_.B(b.slot);
    const btTransform& pose = body.rb->getWorldTransform();
    for (size_t k = 0; k < body.solids.size(); ++k) {
        const int solid = body.solids[k];
        const ColliderEntry& part = tables_.C(solid);
        if (!Physics::LayersMeet(a.layer, part.layer)) continue;
        const btCollisionShape* shape = body.compound ? body.compound->getChildShape(int(k)) : body.rb->getCollisionShape();
        const btTransform shapePose = body.compound ? pose * body.compound->getChildTransform(int(k)) : pose;
        if (ShotTouches(a, shape, shapePose, &part)) add(solid, b.lo, b.hi);
    }
}

void TriggerSweep::TestShots(const ShotBox& a, const ShotBox& b) {
    // Balls at their places now (a swept pair is judged where the two are, as the pool's others).
    const float reach = a.radius + b.radius;
    if ((a.to - b.to).length2() > reach * reach) return;
    out_->AddShotsPair(a.slot, a.id, b.slot, b.id);
}

}
