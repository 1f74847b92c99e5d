#pragma once
// Inside the physics world: the contact reporter. After each step the touching pairs (Bullet's
// solid contacts and the trigger sweep's overlaps) are gathered, sorted by the colliders'
// creation ids and compared with the previous step's list to report enter, stay and exit, and
// the callbacks are delivered to the components whose type has them. Engine-internal.
#include "engine/physics/Collision.h"
#include "engine/physics/Shots.h"
#include "engine/physics/detail/Entries.h"

#include <cstdint>
#include <vector>

namespace engine::detail::physics {

struct PairRecord {
    uint64_t idA = 0, idB = 0;  // idA < idB
    int slotA = -1, slotB = -1;
    bool trigger = false;
    int firstPoint = 0, pointCount = 0;  // in the step's point buffer, normals toward A
    vec3 velocityA{0.0f}, velocityB{0.0f};

    bool SameKey(const PairRecord& o) const { return idA == o.idA && idB == o.idB && trigger == o.trigger; }
    bool operator<(const PairRecord& o) const {
        if (idA != o.idA) return idA < o.idA;
        if (idB != o.idB) return idB < o.idB;
        return trigger < o.trigger;
    }
};

// A pair with a shot of the pool on one side or both, kept apart from the others: a shot hears
// only its enters, so these pairs need no points, velocities, stays or exits.
struct ShotPair {
    uint64_t idA = 0, idB = 0;  // idA < idB
    int slotA = -1, slotB = -1; // a shot's side holds its place in the pool
    uint8_t shotSides = 0;      // 1: A is the shot, 2: B is, 3: both
    bool swept = false;         // the shot was tested along its way: it hears this pair after the rest
    float along = 0.0f;         // where along that way it met the other side
    bool SameKey(const ShotPair& o) const { return idA == o.idA && idB == o.idB; }
    bool operator<(const ShotPair& o) const { return idA != o.idA ? idA < o.idA : idB < o.idB; }
};

enum class Phase { Enter, Stay, Exit };

struct Event {
    Phase phase;
    PairRecord pair;
};

class ContactReporter {
public:
    ContactReporter(const EntryTables& tables, ShotPool& shots);
    ~ContactReporter();
    ContactReporter(const ContactReporter&) = delete;
    ContactReporter& operator=(const ContactReporter&) = delete;

    /// A step begins gathering its pairs afresh.
    void BeginStep() {
        current_.clear();
        shotCurrent_.clear();
        points_.clear();
    }
    /// Two colliders found overlapping by the trigger sweep.
    void AddTriggerPair(int s0, int s1);
    /// A shot of the pool found touching a collider (`along` its way, when swept).
    void AddShotPair(uint32_t shot, uint64_t shotId, int slot, bool swept, float along);
    /// Two shots found touching.
    void AddShotsPair(uint32_t a, uint64_t idA, uint32_t b, uint64_t idB);
    /// Bullet's touching solid pairs after its step.
    void CollectContacts(btCollisionDispatcher& dispatcher);
    /// This step's pairs against the last step's: the enter, stay and exit events.
    void BuildEvents();
    /// The events' callbacks, pair by pair, the earlier-created side first.
    void Report();

    /// Ends a collider's contacts silently: its pairs leave the list before the next comparison.
    void DropPairsOf(uint64_t id) { dropped_.push_back(id); }
    /// Pairs touching as of the last step.
    int pairCount();
    /// Pairs with a convex hull (debris) on one side that Bullet's narrow phase met (each a GJK
    /// test), over every step so far.
    uint64_t hullPairs() const { return hullPairs_; }
    /// Every pair of solids Bullet's narrow phase met, hulls or not, over every step so far.
    uint64_t solidPairs() const { return solidPairs_; }
    /// The scene goes: its pairs end with no callback.
    void Forget() {
        pairs_.clear();
        shotPairs_.clear();
        dropped_.clear();
    }

private:
    void ApplyDrops();
    // Still reportable: registered under the same id and not on its way out.
    bool Reportable(int slot, uint64_t id) const;
    bool Listens(int slot, unsigned char wanted) const;
    void Deliver(Phase phase, const PairRecord& r, bool sideA);
    void DeliverShots(const ShotPair& r);

    const EntryTables& tables_;
    ShotPool& shots_;
    std::vector<ShotPair> shotPairs_;      // shots' pairs touching now, sorted
    std::vector<ShotPair> shotCurrent_;
    std::vector<ShotPair> shotEnters_;     // this step's, in order
    std::vector<ShotPair> sweptEnters_;    // swept shots' enters of a step, heard after the others
    // Per-step buffers, kept between steps so that a step does not allocate once warm.
    std::vector<PairRecord> pairs_;      // touching now, sorted
    std::vector<PairRecord> current_;
    std::vector<ContactPoint> points_;
    std::vector<Event> events_;
    std::vector<ContactPoint> flipped_;
    std::vector<uint64_t> dropped_;      // ids whose pairs end silently
    uint64_t hullPairs_ = 0;
    uint64_t solidPairs_ = 0;
};

}
