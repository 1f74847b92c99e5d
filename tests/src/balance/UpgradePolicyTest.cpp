// The simulated player's choices in the upgrade scene, and the ladder of main rows the lab
// searches for the strength a level needs.
#include "balance/BalanceLab.h"
#include "balance/UpgradePolicy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Quarrow::Balance::GridView;
using Quarrow::Balance::MainRow;
using Quarrow::Balance::StrengthLadder;
using Quarrow::Balance::StrengthOf;
using Quarrow::Balance::UpgradeMove;
using Quarrow::Balance::UpgradePolicy;
using Kind = UpgradeMove::Kind;

// A grid from its three rows, top first; the last row is the main row (cells 10 to 14).
GridView Grid(std::array<int32_t, 5> top, std::array<int32_t, 5> middle, std::array<int32_t, 5> main) {
    GridView g;
    // Cells are numbered row by row, five to a row, so the middle row's third cell is 5 + 2 = 7.
    for (int c = 0; c < 5; ++c) g.values[c] = top[c], g.values[5 + c] = middle[c], g.values[10 + c] = main[c];
    return g;
}

// Used in failure messages; the two cell numbers carry meaning for a drag only.
std::string Describe(const UpgradeMove& m) {
    const char* kind = m.kind == Kind::Buy ? "buy" : m.kind == Kind::Drag ? "drag" : "play";
    return std::string(kind) + " " + std::to_string(m.from) + "->" + std::to_string(m.to);
}

TEST(UpgradePolicy, MergesFirstThenBuysThenStrengthensTheMainRowThenPlays) {
    struct Case {
        const char* what;
        GridView grid;
        int32_t coins;
        UpgradeMove expected;
    };
    // Order matters as much as the moves: the first case has 100 coins and three possible merges,
    // yet the pair of 8s goes first, from cell 5 to 12. In the weakest-cell case the empty cell 12
    // is preferred to the 2 in cell 14, and receives the 16 rather than the 4. In the last case
    // the spare 2 is weaker than every main cell, so moving it would gain nothing.
    const Case cases[] = {
        {"the strongest equal pair merges, from outside the main row onto it",
         Grid({4, 0, 0, 0, 0}, {8, 0, 0, 0, 0}, {0, 4, 8, 2, 2}), 100, {Kind::Drag, 5, 12}},
        {"two blocks of the main row merge where the later one stands",
         Grid({0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 2, 4, 2, 0}), 0, {Kind::Drag, 11, 13}},
        {"64s never merge: with the price in hand a block is bought",
         Grid({64, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {64, 0, 0, 0, 0}), 25, {Kind::Buy}},
        {"one coin short of the price buys nothing; the 64 goes into the main row",
         Grid({64, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {4, 8, 16, 32, 0}), 24, {Kind::Drag, 0, 14}},
        {"a full grid with a 2 still takes a purchase (the 2 becomes a 4)",
         Grid({2, 4, 8, 16, 32}, {64, 64, 64, 64, 64}, {64, 64, 64, 64, 64}), 25, {Kind::Buy}},
        {"a full grid without a 2 buys nothing",
         Grid({4, 8, 16, 32, 64}, {64, 64, 64, 64, 64}, {64, 64, 64, 64, 64}), 1000, {Kind::Play}},
        {"the weakest main cell, an empty one first, takes the strongest block from outside",
         Grid({0, 16, 0, 0, 0}, {0, 0, 4, 0, 0}, {8, 32, 0, 64, 2}), 0, {Kind::Drag, 1, 12}},
        {"nothing to merge, buy or move: play",
         Grid({2, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {4, 8, 16, 32, 64}), 10, {Kind::Play}},
    };
    for (const Case& c : cases) {
        // The price is 25 throughout; having exactly 25 is enough to buy, and 24 is not.
        const UpgradeMove got = UpgradePolicy::Next(c.grid, c.coins, 25);
        EXPECT_EQ(got, c.expected) << c.what << ": got " << Describe(got) << ", expected " << Describe(c.expected);
    }
}

// The two ends and the single-step rule together fix the length: the cells need 6, 5, 4, 5 and 6
// steps to reach 64, which makes 26 steps and 27 rungs.
TEST(StrengthLadder, ClimbsFromTheFirstRunRowToFiveSixtyFoursOneDoublingAtATime) {
    const auto ladder = StrengthLadder();
    // With fewer than two rungs the loop below would check nothing.
    ASSERT_GE(ladder.size(), 2u);
    EXPECT_EQ(ladder.front(), (MainRow{0, 2, 4, 2, 0}));
    EXPECT_EQ(ladder.back(), (MainRow{64, 64, 64, 64, 64}));
    for (size_t i = 1; i < ladder.size(); ++i) {
        int changed = 0;
        for (size_t c = 0; c < 5; ++c) {
            if (ladder[i][c] == ladder[i - 1][c]) continue;
            ++changed;
            // An empty cell cannot double, so its first step is to 2.
            EXPECT_EQ(ladder[i][c], ladder[i - 1][c] == 0 ? 2 : ladder[i - 1][c] * 2) << "rung " << i << " cell " << c;
        }
        EXPECT_EQ(changed, 1) << "rung " << i;
        // Strength has to rise strictly for a search along the ladder to move from weaker to
        // stronger.
        EXPECT_GT(StrengthOf(ladder[i]), StrengthOf(ladder[i - 1])) << "rung " << i;
    }
}

}
