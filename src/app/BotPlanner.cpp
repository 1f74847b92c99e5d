#include "app/BotPlanner.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Quarrow::App {
namespace {

// Walls cost most, the nearer the more; a lane that needs most of the gun's capacity costs
// more than one with slack; moving costs a little, changing its mind more.
constexpr float kWallCost = 1000.0f;
constexpr float kLoadCost = 3.0f;        // per share of the gun's capacity a row needs
constexpr float kBreakBonus = 0.3f;      // for a lane that breaks something on the way
constexpr float kMoveCost = 0.4f;        // per road unit away from where the character stands
constexpr float kTurnCost = 1.0f;        // per road unit away from the aim it had
constexpr float kLaterMoveCost = 0.2f;   // per road unit of a later change of lane
constexpr float kBarrelBonus = 1.0f;     // for a barrel in the lane before the first row
constexpr float kBarrelReach = 0.4f;     // sideways, road units
constexpr float kSameLane = 0.05f;       // closer than this is no move at all
constexpr float kFullLoad = 0.9f;        // a row needing more of the gun than this is a wall
constexpr float kAimedShare = 0.75f;     // of an obstacle's half width: hit squarely inside it

// How much of its capacity a lane needs to get through a row; a wall when it cannot.
struct Load {
    bool wall = false;
    float share = 0.0f;  // hit points in the way over what the gun can take off in time
    float hp = 0.0f;     // hit points in the way
};

// What the plan works with, worked out once a frame.
struct Plan {
    const Situation& s;
    const BotTuning& tuning;
    float slide;         // road covered while sliding across
    float clear;         // a row is behind once it is this close

    Plan(const Situation& situation, const BotTuning& t)
        : s(situation),
          tuning(t),
          slide(situation.runSpeed * t.slideTime),
          clear(situation.blockHalfWidth + situation.bodyHalfDepth) {}

    // A bullet fired at something `d` ahead meets it once the gap has shrunk by the share of
    // the way the character (and what comes at it) covers meanwhile.
    float Arrival(const Obstacle& o) const {
        const float theirs = o.closing - s.runSpeed;  // what the obstacle itself runs
        return std::max(0.05f, 1.0f - o.closing / (s.bulletSpeed + theirs));
    }

    // What standing in lane `c` through `row` asks of the gun, when its first useful shot at
    // the row leaves `firstShot` ahead and `spent` hit points of the gun's capacity are already
    // taken by the row before.
    Load RowLoad(const Row& row, float c, float firstShot, float spent) const {
        Load load;
        float closing = s.runSpeed, contactGap = 0.0f, k = 1.0f;
        for (const Obstacle& o : row.items) {
            const float side = std::fabs(c - o.x);
            if (side >= o.halfWidth + s.bodyHalfWidth + tuning.safety || o.hp <= 0.0f) continue;
            // Bullets leave from the character's middle: what it only brushes is barely hit.
            if (side >= o.halfWidth * kAimedShare || o.dz <= o.halfWidth + s.bodyHalfWidth) {
                load.wall = true;
                return load;
            }
            load.hp += o.hp;
            closing = std::max(closing, o.closing);
            contactGap = std::max(contactGap, o.halfWidth + s.bodyHalfWidth);
            k = std::min(k, Arrival(o));
        }
        if (load.hp <= 0.0f) return load;
        const float lastShot = contactGap / k;  // fired any nearer, a bullet comes too late
        const float capacity = s.dps * std::max(0.0f, (std::min(firstShot, s.bulletRange) - lastShot) / closing) - spent;
        load.share = capacity > 0.0f ? load.hp / capacity : 1e9f;
        load.wall = load.share > kFullLoad;
        return load;
    }

    // The cost of a lane's load through a row: `weight` for a wall.
    static float LoadCost(const Load& load, float weight) {
        return load.wall ? weight : kLoadCost * load.share - (load.hp > 0.0f ? kBreakBonus : 0.0f);
    }

    // Whether sliding from `a` to `b` while `row` is this near runs into it.
    bool Crosses(const Row& row, float a, float b, float nearness) const {
        if (std::fabs(a - b) < kSameLane || nearness >= slide + clear) return false;
        for (const Obstacle& o : row.items) {
            const float reach = o.halfWidth + s.bodyHalfWidth + tuning.safety;
            if (o.hp > 0.0f && o.x > std::min(a, b) - reach && o.x < std::max(a, b) + reach) return true;
        }
        return false;
    }

    // `cost` less what the barrels in lane `c` before the first row are worth.
    float LessBarrels(float cost, float c, const std::vector<Row>& rows) const {
        const float before = rows.empty() ? tuning.lookAhead : rows.front().dz;
        for (const BarrelAhead& b : s.barrels)
            if (b.dz > 0.0f && b.dz < std::min(before, s.bulletRange) && std::fabs(c - b.x) < kBarrelReach) cost -= kBarrelBonus;
        return cost;
    }
};

}

std::vector<Row> GroupRows(const std::vector<Obstacle>& ahead, const BotTuning& tuning) {
    std::vector<Row> rows;
    for (const Obstacle& o : ahead) {
        if (rows.empty() || o.dz - rows.back().dz > tuning.rowGap) {
            if (rows.size() == size_t(std::max(tuning.plannedRows, 0))) break;
            rows.push_back({o.dz, {}});
        }
        rows.back().items.push_back(o);
    }
    return rows;
}

std::vector<float> Lanes(float lo, float hi, const BotTuning& tuning) {
    std::vector<float> lanes;
    const int steps = std::max(1, int(std::floor((hi - lo) / tuning.laneStep + 0.5f)));
    lanes.reserve(size_t(steps) + 1);
    for (int i = 0; i <= steps; ++i) lanes.push_back(lo + float(i) * (hi - lo) / float(steps));
    return lanes;
}

float ChooseLane(const Situation& s, const BotTuning& tuning) {
    const Plan plan(s, tuning);
    const std::vector<Row> rows = GroupRows(s.ahead, tuning);
    const std::vector<float> lanes = Lanes(s.lo, s.hi, tuning);
    const size_t n = lanes.size();

    // The first row: what it costs to get from where the character is into each lane, and
    // through the row from there.
    std::vector<float> cost(n), next(n);
    std::vector<float> spentHp(n, 0.0f), nextSpent(n, 0.0f);
    const float firstWeight = kWallCost * float(rows.size() + 1);
    for (size_t j = 0; j < n; ++j) {
        const float c = lanes[j];
        float total = kMoveCost * std::fabs(c - s.x) + kTurnCost * std::fabs(c - s.aim);
        total = plan.LessBarrels(total, c, rows);
        if (!rows.empty()) {
            const bool moving = std::fabs(c - s.x) >= kSameLane;
            if (plan.Crosses(rows[0], s.x, c, rows[0].dz)) {
                total += firstWeight;
            } else {
                const Load load = plan.RowLoad(rows[0], c, rows[0].dz - (moving ? plan.slide : 0.0f), 0.0f);
                total += Plan::LoadCost(load, firstWeight);
                spentHp[j] = load.hp;
            }
        }
        cost[j] = total;
    }

    // Every later row, lane by lane from every lane before: a new lane can be taken only once
    // the row before is behind, and a lane kept goes on spending the gun on what it met there.
    std::vector<std::vector<size_t>> from(rows.size(), std::vector<size_t>(n, 0));
    for (size_t r = 1; r < rows.size(); ++r) {
        const float gap = rows[r].dz - rows[r - 1].dz;
        const float weight = kWallCost * float(rows.size() + 1 - r);
        const float nearness = gap - plan.clear;
        for (size_t j = 0; j < n; ++j) {
            const float c = lanes[j];
            // Arriving from another lane, the load does not depend on which.
            const Load moved = plan.RowLoad(rows[r], c, nearness - plan.slide, 0.0f);
            const float movedCost = Plan::LoadCost(moved, weight);
            float bestHere = 1e30f;
            for (size_t i = 0; i < n; ++i) {
                const float p = lanes[i];
                const bool moving = std::fabs(c - p) >= kSameLane;
                float step = cost[i] + kLaterMoveCost * std::fabs(c - p);
                float spent = 0.0f;
                if (moving && plan.Crosses(rows[r], p, c, nearness)) {
                    step += weight;
                } else if (moving) {
                    step += movedCost;
                    spent = moved.hp;
                } else {
                    const Load load = plan.RowLoad(rows[r], c, rows[r].dz, spentHp[i]);
                    step += Plan::LoadCost(load, weight);
                    spent = load.hp + spentHp[i];
                }
                if (step < bestHere) {
                    bestHere = step;
                    from[r][j] = i;
                    nextSpent[j] = spent;
                }
            }
            next[j] = bestHere;
        }
        cost.swap(next);
        spentHp.swap(nextSpent);
    }

    // The cheapest end, traced back to the lane to take now.
    size_t end = 0;
    for (size_t j = 1; j < n; ++j)
        if (cost[j] < cost[end]) end = j;
    for (size_t r = rows.size(); r-- > 1;) end = from[r][end];
    return lanes[end];
}

}
