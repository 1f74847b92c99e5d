#pragma once
// How the bot picks its lane on the road: what stands ahead is grouped into rows across the
// road, every candidate lane is costed against each row (can the gun break what stands in it
// in time, does sliding there run into something), and the cheapest way through the next
// few rows gives the lane to steer to now. Plain numbers in, a lane out: no scene needed (its
// defaults are the game's tuning, which the bot fills in from the scene as it plays).
#include "player/BulletHolder.h"
#include "scenes/ObstacleTemplates.h"
#include "scenes/PlayerTemplates.h"

#include <cstddef>
#include <span>
#include <vector>

namespace Quarrow::App {

/// The bot's own judgement. The sizes and speeds of the game (bullet speed and life, block
/// and body sizes, run speed) come from the game's tuning, not from here.
struct BotTuning {
    float lookAhead = 45.0f;       // road units ahead the bot plans for
    // The flight the bot counts on, as a share of the way from a bullet's shortest life to its
    // longest (0.9 s today: most bullets fly longer).
    float lifeShare = 3.0f / 7.0f;
    float bulletReach = 1.0f;      // seconds of flight after which a bullet is taken as spent
    float slideTime = 0.3f;        // seconds the steering takes to slide across to a new aim
    float hitShare = 0.85f;        // share of the fired bullets that reach the block aimed at
    float laneStep = 0.1f;         // candidate places are this far apart
    float borderMargin = 0.1f;     // stays this far inside the steering's borders
    float bodyMargin = 0.05f;      // added to the character's half width and half depth
    float enemyMargin = 0.065f;    // added to a road enemy's half width
    float passedBlock = 0.4f;      // a block is behind once it is this far past its half width
    int plannedRows = 4;           // rows of obstacles the bot plans its way through
    float rowGap = 1.2f;           // obstacles closer than this along the road form one row
    float safety = 0.15f;          // extra sideways clearance from what it cannot break
};

/// Something on the road ahead, as the bot plans for it.
struct Obstacle {
    float x = 0.0f;        // sideways, road units
    float dz = 0.0f;       // ahead of the character, road units
    float halfWidth = 0.5f;
    float hp = 0.0f;       // hit points still to take off (less what bullets in flight will)
    float closing = 8.0f;  // units per second at which it comes nearer
};

/// A barrel still whole ahead: standing in its lane sets it off for free.
struct BarrelAhead {
    float x = 0.0f;
    float dz = 0.0f;
};

/// Everything the plan depends on this frame.
struct Situation {
    float x = 0.0f;          // where the character stands, sideways
    float aim = 0.0f;        // where the bot was steering until now
    float lo = 0.0f;         // the lowest and highest lane it may take
    float hi = 0.0f;
    // Unless told, the game's own sizes and speeds, with the bot's default margins.
    float runSpeed = Quarrow::Scenes::PlayerTuning::kFollowSpeed;   // the character's road speed, units per second
    float dps = 0.0f;        // hit points a second the gun takes off what it aims at
    float bulletSpeed = Quarrow::Scenes::PlayerTuning::kBulletSpeed;   // units per second
    // Road units a bullet flies, as the bot counts.
    float bulletRange = bulletSpeed * (Quarrow::Data::BulletHolder::kMinLifetime +
                                       BotTuning{}.lifeShare * (Quarrow::Data::BulletHolder::kMaxLifetime -
                                                                Quarrow::Data::BulletHolder::kMinLifetime));
    // The character's, margin included.
    float bodyHalfWidth = Quarrow::Scenes::PlayerTuning::kBodySize.x * 0.5f + BotTuning{}.bodyMargin;
    float bodyHalfDepth = Quarrow::Scenes::PlayerTuning::kBodySize.z * 0.5f + BotTuning{}.bodyMargin;
    float blockHalfWidth = Quarrow::Scenes::ObstacleTuning::kBlockSize * 0.5f;
    std::vector<Obstacle> ahead;        // nearest first
    std::vector<BarrelAhead> barrels;
};

/// What stands ahead at about one distance, across the road: a run of the situation's
/// `ahead` list.
struct Row {
    float dz = 0.0f;
    std::span<const Obstacle> items;
};

/// The nearest rows of `ahead` (nearest first), at most `tuning.plannedRows`, into `rows`.
void GroupRows(const std::vector<Obstacle>& ahead, const BotTuning& tuning, std::vector<Row>& rows);

/// The candidate lanes from `lo` to `hi`, `tuning.laneStep` apart or a little closer, into
/// `lanes`.
void Lanes(float lo, float hi, const BotTuning& tuning, std::vector<float>& lanes);

/// Picks the lane to steer to: the first step of the cheapest way through the rows ahead. It
/// keeps its working space from one plan to the next, so planning every frame allocates
/// nothing once the first plans have sized it.
class LanePlanner {
public:
    LanePlanner();
    float Choose(const Situation& situation, const BotTuning& tuning);

private:
    std::vector<Row> rows_;
    std::vector<float> lanes_, cost_, next_, spent_, nextSpent_;
    std::vector<size_t> from_;   // per row after the first and lane: the lane it came from
    std::vector<size_t> byCost_; // the lanes, cheapest first
};

/// One plan with a planner of its own (tests, tools).
float ChooseLane(const Situation& situation, const BotTuning& tuning);

}
