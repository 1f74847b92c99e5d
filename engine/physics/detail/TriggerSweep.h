#pragma once
// Inside the physics world: the trigger sweep, which finds what every trigger overlaps by a
// sort-and-sweep of our own rather than by Bullet's broadphase. A trigger only needs to know
// whether it overlaps something, and many of them (a shot's bullet) live for a second and move
// every step: Bullet would keep each one in its tree of boxes, refit it every step and keep a
// cache of its pairs.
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
// Engine-internal.
#include "engine/physics/Shots.h"
#include "engine/physics/detail/Entries.h"

#include <cstdint>
#include <span>
#include <vector>

namespace engine::detail::physics {

class ContactReporter;

// One shot of the pool as the sweep sees it at a step: the box around its ball (or around its
// whole way since the last step, when that is swept).
struct ShotBox {
    float low = 0.0f, high = 0.0f;
    uint32_t slot = 0;
    int layer = 0;
    uint64_t id = 0;
    bool swept = false;
    float radius = 0.0f;
    btVector3 to{0, 0, 0};                 // where it is
    btVector3 lo{0, 0, 0}, hi{0, 0, 0};    // swept: its way's box
    btVector3 from{0, 0, 0};               // swept: where it was tested last
};
// A shot's place in the order the sweep keeps from step to step: small, so that putting the
// shots back in order moves little.
struct ShotPlace {
    float low = 0.0f;
    uint32_t slot = 0;
    uint64_t id = 0;
};

// One box of the trigger sweep: a trigger, a static solid collider or a whole body's solids.
struct SweepEntry {
    float low = 0.0f, high = 0.0f;  // its span along the sweep axis
    int layer = 0;
    int slot = -1;        // collider slot, or body slot when `body`
    bool body = false;
    bool trigger = false;
    uint32_t fresh = 0;   // the step whose Sync posed and bounded it (it is still listed then)
    uint64_t id = 0;      // of the collider or body, to notice a slot taken over
    btVector3 lo{0, 0, 0}, hi{0, 0, 0};
};

// Its span along the sweep axis, from its box.
inline void TakeSpan(SweepEntry& s, int axis) {
    s.low = s.lo[axis];
    s.high = s.hi[axis];
}

// The moving boxes are swept in groups: triggers by layer (0 to 31), then solid bodies by layer.
constexpr int kSweepGroups = 2 * Physics::kLayerCount;
inline int GroupOf(const SweepEntry& s) { return (s.trigger ? 0 : Physics::kLayerCount) + (s.layer & (Physics::kLayerCount - 1)); }

class TriggerSweep {
public:
    TriggerSweep(EntryTables& tables, ShotPool& shots);
    ~TriggerSweep();
    TriggerSweep(const TriggerSweep&) = delete;
    TriggerSweep& operator=(const TriggerSweep&) = delete;

    /// A trigger that moves with a body, or a body with solids, joins the moving boxes; the next
    /// sweep bounds it and merges it into place. It leaves by itself once it stops being one.
    void ListCollider(int slot) { List(slot, false); }
    void ListBody(int slot) { List(slot, true); }
    /// A resting box came, went, moved or changed: the resting lists are sorted again.
    void RestingChanged() { restingDirty_ = true; }
    /// A new step begins: boxes posed from here on are bounded by the pose pass.
    void BeginStep() { ++step_; }

    /// The pose pass moved a listed shot or walker: bounded now, while its entry is at hand.
    void Posed(const ColliderEntry& e) {
        SweepEntry& s = moving_[e.place];
        BoundBall(s, e, axis_);
        s.fresh = step_;
    }
    void Posed(BodyEntry& b) {
        SweepEntry& s = moving_[b.place];
        BoundBody(s, b, axis_);
        s.fresh = step_;
    }

    /// Every overlapping pair with a trigger on one side, at the poses the step starts from.
    void FindPairs(ContactReporter& out);

private:
    void List(int slot, bool body);
    bool StillMoving(const SweepEntry& e) const;
    void Bound(SweepEntry& e, int axis);
    static void BoundBody(SweepEntry& s, BodyEntry& b, int axis);
    static void BoundBall(SweepEntry& s, const ColliderEntry& e, int axis);
    void Reorder();
    void SortResting();
    void SweepMoving();
    void SweepResting();
    void TestPair(const SweepEntry& a, const SweepEntry& b);
    void SweepWithin(std::span<const uint32_t> boxes);
    void SweepBetween(std::span<const uint32_t> first, std::span<const uint32_t> second);
    // The pool's shots: kept in order along the axis from step to step like the moving boxes,
    // each against the resting boxes, the moving ones and the other shots its layer meets.
    void PlaceShots();
    void SweepShots();
    void TestShot(const ShotBox& shot, const SweepEntry& b);
    void TestShots(const ShotBox& a, const ShotBox& b);
    bool ShotTouches(const ShotBox& shot, const btCollisionShape* shape, const btTransform& pose, const ColliderEntry* part);

    EntryTables& tables_;
    ShotPool& shots_;
    ContactReporter* out_ = nullptr;  // during FindPairs
    std::vector<ShotPlace> shotOrder_;         // the pool's shots, by low end along the axis
    std::vector<ShotPlace> shotArrived_, shotMerged_;
    std::vector<ShotBox> shotBoxes_;           // their boxes, in that order, made afresh each step
    std::vector<uint32_t> sweptShots_;         // places in `shotBoxes_` of the shots tested along their way
    uint64_t shotsPlaced_ = 0;                 // the last shot serial placed among them
    uint32_t shotLayers_ = 0;                  // layers the shots are on, as a mask
    float shotSpan_ = 0.0f;                    // the longest ball's span along the axis
    btSphereShape ball_{1.0f};                 // a shot's ball, sized for each exact test
    // Boxes that move are kept in order along the sweep axis from step to step, so that
    // re-sorting them is nearly free; resting boxes are sorted again only when one of them changed.
    std::vector<SweepEntry> moving_;           // where each moving box is kept (places are reused)
    std::vector<uint32_t> movingFree_;         // places in `moving_` free for the next one
    std::vector<uint32_t> order_;              // places in `moving_`, by low end along the axis
    std::vector<uint32_t> arrived_;            // listed since the last sweep, merged in by it
    std::vector<uint32_t> merged_;
    std::vector<uint32_t> grouped_;            // `order_` grouped by kind and layer (GroupOf), each group in order
    uint32_t starts_[kSweepGroups + 1] = {};   // where each group begins in `grouped_`
    std::vector<SweepEntry> resting_;          // static triggers and solids, by low end
    std::vector<SweepEntry> restingTriggers_;  // the static triggers alone, by low end
    std::vector<SweepEntry> wide_;             // resting boxes much longer than the rest
    std::vector<float> spans_;
    bool restingDirty_ = true;
    int axis_ = 2;
    uint32_t step_ = 0;  // counts the steps: a moving box whose `fresh` is this was bounded by the pose pass
    float restingReach_ = 0.0f, restingTriggerReach_ = 0.0f;  // longest span in each list
};

// A ball centred on its object: its centre is where the object is, kept in the entry (inline:
// the pose pass bounds every shot in flight with it at every step).
inline void TriggerSweep::BoundBall(SweepEntry& s, const ColliderEntry& e, int axis) {
    const float r = e.ballRadius;
    const btVector3 centre = ToBt(e.pos);
    s.lo = centre - btVector3(r, r, r);
    s.hi = centre + btVector3(r, r, r);
    s.layer = e.layer;
    s.trigger = e.sensor;
    TakeSpan(s, axis);
}

}
