// The bot's lane plan on its own: what it breaks, what it goes around, the gap it finds, and
// the next rows it plans for.
#include "bot/BotPlanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Quarrow::App::BotTuning;
using Quarrow::App::ChooseLane;
using Quarrow::App::GroupRows;
using Quarrow::App::Obstacle;
using Quarrow::App::Situation;

// The character in the middle of a road with lanes from -2.5 to 2.5, its gun taking off 6.8
// hit points a second (eight bullets a second), nothing else in sight.
Situation Road(std::vector<Obstacle> ahead) {
    Situation s;
    s.lo = -2.5f;
    s.hi = 2.5f;
    s.dps = 8.0f * BotTuning{}.hitShare;
    s.ahead = std::move(ahead);
    return s;
}

Obstacle Block(float x, float dz, float hp) { return {x, dz, 0.525f, hp, 8.0f}; }

TEST(BotPlanner, BreaksWhatItCanGoesAroundWhatItCannotAndPlansForTheNextRow) {
    struct Case {
        std::string what;
        std::vector<Obstacle> ahead;
        float from, to;   // the lane chosen lies in [from, to]
    };
    const float clear = 0.525f + 0.35f + BotTuning{}.safety;   // sideways, to pass a block
    const std::vector<Case> cases = {
        {"an empty road: it stays", {}, -0.01f, 0.01f},
        {"a block it can break in time: it shoots through", {Block(0.0f, 12.0f, 3.0f)}, -0.01f, 0.01f},
        {"a block too strong for the gun: the nearest lane past it",
         {Block(0.3f, 12.0f, 100.0f)}, 0.3f - clear - 0.1f, 0.3f - clear},
        {"a wall with one gap: the gap",
         {Block(-2.4f, 12.0f, 100.0f), Block(-1.2f, 12.0f, 100.0f), Block(0.0f, 12.0f, 100.0f), Block(2.4f, 12.0f, 100.0f)},
         1.2f - (1.2f - clear), 1.2f + (1.2f - clear)},
        {"the next row is closed on the left: right, though left is as good for now",
         {Block(0.0f, 6.0f, 100.0f), Block(-2.4f, 14.0f, 100.0f), Block(-1.2f, 14.0f, 100.0f), Block(0.0f, 14.0f, 100.0f)},
         clear, clear + 0.1f},
    };
    for (const Case& c : cases) {
        const float lane = ChooseLane(Road(c.ahead), BotTuning{});
        EXPECT_GE(lane, c.from) << c.what;
        EXPECT_LE(lane, c.to) << c.what;
    }
}

TEST(BotPlanner, AGunTooWeakInTimeTurnsABreakableBlockIntoAWall) {
    // Four hit points twelve units ahead: time enough at eight bullets a second, too little at two.
    Situation s = Road({Block(0.0f, 12.0f, 4.0f)});
    EXPECT_EQ(ChooseLane(s, BotTuning{}), 0.0f);
    s.dps = 2.0f * BotTuning{}.hitShare;
    EXPECT_GT(std::abs(ChooseLane(s, BotTuning{})), 1.0f);
}

TEST(BotPlanner, RowsGatherWhatStandsCloseAlongTheRoadUpToThePlannedNumber) {
    std::vector<Obstacle> ahead;
    for (float dz : {5.0f, 5.5f, 7.0f, 20.0f, 21.0f, 30.0f, 40.0f}) ahead.push_back(Block(0.0f, dz, 1.0f));
    std::vector<Quarrow::App::Row> rows;
    GroupRows(ahead, BotTuning{}, rows);
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<size_t> sizes{2, 1, 2, 1};
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].items.size(), sizes[i]) << "row " << i;
    EXPECT_EQ(rows[3].dz, 30.0f);
}

}
