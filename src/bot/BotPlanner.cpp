#include "bot/BotPlanner.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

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

// What standing in one lane runs into in one row, before the gun is counted.
struct Meeting {
    bool wall = false;
    float hp = 0.0f;         // hit points in the way
    float closing = 0.0f;    // units a second at which the fastest of them (or the road) comes nearer
    float contactGap = 0.0f; // they touch the character this far ahead
    float k = 1.0f;          // the least share of a gap a bullet covers before it meets them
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

    // What lane `c` meets in `row`, whatever the gun has left for it: a wall, or what there is
    // to break (the hit points met before a wall count too, as the plan spends them anyway).
    Meeting Meets(const Row& row, float c) const {
        Meeting m;
        m.closing = s.runSpeed;
        for (const Obstacle& o : row.items) {
            const float side = std::fabs(c - o.x);
            if (side >= o.halfWidth + s.bodyHalfWidth + tuning.safety || o.hp <= 0.0f) continue;
            // Bullets leave from the character's middle: what it only brushes is barely hit.
            if (side >= o.halfWidth * kAimedShare || o.dz <= o.halfWidth + s.bodyHalfWidth) {
                m.wall = true;
                return m;
            }
            m.hp += o.hp;
            m.closing = std::max(m.closing, o.closing);
            m.contactGap = std::max(m.contactGap, o.halfWidth + s.bodyHalfWidth);
            m.k = std::min(m.k, Arrival(o));
        }
        return m;
    }

    // What getting through what a lane meets asks of the gun, when its first useful shot at the
    // row leaves `firstShot` ahead and `spent` hit points of the gun's capacity are already
    // taken by the row before.
    Load LoadOf(const Meeting& m, float firstShot, float spent) const {
        Load load;
        load.hp = m.hp;
        load.wall = m.wall;
        if (m.wall || load.hp <= 0.0f) return load;
        const float lastShot = m.contactGap / m.k;  // fired any nearer, a bullet comes too late
        const float capacity = s.dps * std::max(0.0f, (std::min(firstShot, s.bulletRange) - lastShot) / m.closing) - spent;
        load.share = capacity > 0.0f ? load.hp / capacity : 1e9f;
        load.wall = load.share > kFullLoad;
        return load;
    }

    // The cost of a lane's load through a row: `weight` for a wall.
    static float LoadCost(const Load& load, float weight) {
        return load.wall ? weight : kLoadCost * load.share - (load.hp > 0.0f ? kBreakBonus : 0.0f);
    }

    // Whether a row this near leaves time to slide anywhere before it comes.
    bool Far(float nearness) const { return nearness >= slide + clear; }

    // Whether sliding from `a` to `b` while `row` is this near runs into it.
    bool Crosses(const Row& row, float a, float b, float nearness) const {
        if (std::fabs(a - b) < kSameLane || Far(nearness)) return false;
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

LanePlanner::LanePlanner() {
    // Room for many rows and a wide road, set aside once: planning a frame then grows nothing.
    constexpr size_t kRows = 16, kLanes = 64;
    rows_.reserve(kRows);
    for (auto* list : {&lanes_, &cost_, &next_, &spent_, &nextSpent_}) list->reserve(kLanes);
    from_.reserve(kRows * kLanes);
    byCost_.reserve(kLanes);
}

void GroupRows(const std::vector<Obstacle>& ahead, const BotTuning& tuning, std::vector<Row>& rows) {
    rows.clear();
    const size_t most = size_t(std::max(tuning.plannedRows, 0));
    size_t first = 0;
    for (size_t k = 0; k < ahead.size(); ++k) {
        if (rows.empty() || ahead[k].dz - rows.back().dz > tuning.rowGap) {
            if (!rows.empty()) rows.back().items = std::span(ahead).subspan(first, k - first);
            if (rows.size() == most) return;
            rows.push_back({ahead[k].dz, {}});
            first = k;
        }
    }
    if (!rows.empty()) rows.back().items = std::span(ahead).subspan(first);
}

void Lanes(float lo, float hi, const BotTuning& tuning, std::vector<float>& lanes) {
    lanes.clear();
    const int steps = std::max(1, int(std::floor((hi - lo) / tuning.laneStep + 0.5f)));
    for (int i = 0; i <= steps; ++i) lanes.push_back(lo + float(i) * (hi - lo) / float(steps));
}

float ChooseLane(const Situation& s, const BotTuning& tuning) {
    LanePlanner planner;
    return planner.Choose(s, tuning);
}

float LanePlanner::Choose(const Situation& s, const BotTuning& tuning) {
    const Plan plan(s, tuning);
    GroupRows(s.ahead, tuning, rows_);
    Lanes(s.lo, s.hi, tuning, lanes_);
    const std::vector<Row>& rows = rows_;
    const std::vector<float>& lanes = lanes_;
    const size_t n = lanes.size();

    // The first row: what it costs to get from where the character is into each lane, and
    // through the row from there.
    std::vector<float>& cost = cost_;
    std::vector<float>& next = next_;
    std::vector<float>& spentHp = spent_;
    std::vector<float>& nextSpent = nextSpent_;
    std::vector<size_t>& byCost = byCost_;
    cost.assign(n, 0.0f);
    next.assign(n, 0.0f);
    spentHp.assign(n, 0.0f);
    nextSpent.assign(n, 0.0f);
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
                const Load load = plan.LoadOf(plan.Meets(rows[0], c), rows[0].dz - (moving ? plan.slide : 0.0f), 0.0f);
                total += Plan::LoadCost(load, firstWeight);
                spentHp[j] = load.hp;
            }
        }
        cost[j] = total;
    }

    // Whether every lane but its own is a move away (else staying may cost less than moving).
    bool lanesApart = true;
    for (size_t k = 1; k < n; ++k) lanesApart = lanesApart && std::fabs(lanes[k] - lanes[k - 1]) >= kSameLane;

    // Every later row, lane by lane from every lane before: a new lane can be taken only once
    // the row before is behind, and a lane kept goes on spending the gun on what it met there.
    from_.assign(rows.empty() ? 0 : (rows.size() - 1) * n, 0);
    auto from = [&](size_t r, size_t j) -> size_t& { return from_[(r - 1) * n + j]; };
    for (size_t r = 1; r < rows.size(); ++r) {
        const float gap = rows[r].dz - rows[r - 1].dz;
        const float weight = kWallCost * float(rows.size() + 1 - r);
        const float nearness = gap - plan.clear;
        byCost.resize(n);
        std::iota(byCost.begin(), byCost.end(), size_t(0));
        std::sort(byCost.begin(), byCost.end(), [&](size_t a, size_t b) { return cost[a] < cost[b]; });
        for (size_t j = 0; j < n; ++j) {
            const float c = lanes[j];
            // Sliding across the row runs into it from every lane past the nearest one that
            // does (the farther the start, the wider the slide), so two bounds say it all.
            size_t below = 0, above = n;   // lanes i < below and i >= above cross the row
            if (!plan.Far(nearness)) {
                for (size_t i = j; i-- > 0;)
                    if (plan.Crosses(rows[r], lanes[i], c, nearness)) {
                        below = i + 1;
                        break;
                    }
                for (size_t i = j + 1; i < n; ++i)
                    if (plan.Crosses(rows[r], lanes[i], c, nearness)) {
                        above = i;
                        break;
                    }
            }
            // What the lane meets in this row, and, arriving from another lane, the load (which
            // does not depend on which).
            const Meeting met = plan.Meets(rows[r], c);
            const Load moved = plan.LoadOf(met, nearness - plan.slide, 0.0f);
            const float movedCost = Plan::LoadCost(moved, weight);
            // The step from lane `i`: what it cost to get there, the move, and this row.
            auto stepFrom = [&](size_t i, float& spent) {
                const float p = lanes[i];
                const bool moving = std::fabs(c - p) >= kSameLane;
                float step = cost[i] + kLaterMoveCost * std::fabs(c - p);
                spent = 0.0f;
                if (moving && (i < below || i >= above)) {
                    step += weight;
                } else if (moving) {
                    step += movedCost;
                    spent = moved.hp;
                } else {
                    const Load load = plan.LoadOf(met, rows[r].dz, spentHp[i]);
                    step += Plan::LoadCost(load, weight);
                    spent = load.hp + spentHp[i];
                }
                return step;
            };
            // Staying first, then the other lanes from the cheapest: a step costs at least its
            // lane's cost plus the least of what this row adds, so once that is dearer than the
            // best step found, so is every lane after it. Equal steps go to the lower lane.
            float bestSpent = 0.0f;
            float bestHere = stepFrom(j, bestSpent);
            size_t bestLane = j;
            const float leastAdded = lanesApart ? std::min(movedCost, weight) : std::min({movedCost, weight, -kBreakBonus});
            for (const size_t i : byCost) {
                if (cost[i] + leastAdded > bestHere) break;
                if (i == j) continue;
                float spent = 0.0f;
                const float step = stepFrom(i, spent);
                if (step < bestHere || (step == bestHere && i < bestLane)) {
                    bestHere = step;
                    bestLane = i;
                    bestSpent = spent;
                }
            }
            from(r, j) = bestLane;
            nextSpent[j] = bestSpent;
            next[j] = bestHere;
        }
        cost.swap(next);
        spentHp.swap(nextSpent);
    }

    // The cheapest end, traced back to the lane to take now.
    size_t end = 0;
    for (size_t j = 1; j < n; ++j)
        if (cost[j] < cost[end]) end = j;
    for (size_t r = rows.size(); r-- > 1;) end = from(r, end);
    return lanes[end];
}

}
