/*
 * Decides one upgrade move from a snapshot of the grid, the coins and the price. Next holds no
 * state: the caller reads the grid again after each move and asks anew, so a purchase that makes a
 * pair leads to a merge on the following call.
 */
#include "balance/UpgradePolicy.h"

#include <algorithm>
#include <numeric>

namespace Quarrow::Balance {

bool GridView::IsMain(int cell) const { return std::find(mainCells.begin(), mainCells.end(), cell) != mainCells.end(); }

int GridView::EmptyCells() const { return int(std::count(values.begin(), values.end(), 0)); }

bool GridView::HasValue(int32_t value) const { return std::find(values.begin(), values.end(), value) != values.end(); }

// Empty cells add 0: a row of 2, 4, 0, 8, 2 gives 16.
int32_t GridView::MainStrength() const {
    return std::accumulate(mainCells.begin(), mainCells.end(), 0, [&](int32_t sum, int cell) { return sum + values[cell]; });
}

UpgradeMove UpgradePolicy::Next(const GridView& grid, int32_t coins, int32_t price) {
    UpgradeMove move;
    if (FindMerge(grid, move)) return move;
    // A full grid still has room if it holds a 2. A price of zero or less never leads to a
    // purchase.
    const bool room = grid.EmptyCells() > 0 || grid.HasValue(2);
    if (price > 0 && coins >= price && room) return {UpgradeMove::Kind::Buy};
    if (FindPromotion(grid, move)) return move;
    return {UpgradeMove::Kind::Play};
}

bool UpgradePolicy::FindMerge(const GridView& grid, UpgradeMove& move) {
    // The strongest pair first; the block outside the main row moves onto the one inside it,
    // so the merged block lands where it arms a muzzle.
    int bestFrom = -1, bestTo = -1;
    int32_t bestValue = 0;
    for (int a = 0; a < GridView::kCells; ++a) {
        const int32_t v = grid.values[a];
        // Skips empty cells, blocks at the limit, and values no better than the pair already
        // found, so among equal pairs the first in cell order stays.
        if (v <= 0 || v >= GridView::kMergeLimit || v <= bestValue) continue;
        for (int b = a + 1; b < GridView::kCells; ++b) {
            if (grid.values[b] != v) continue;
            const bool aMain = grid.IsMain(a), bMain = grid.IsMain(b);
            bestValue = v;
            // With 4s in cells 3 and 12 and the default row, 3 is dragged onto 12. If both or
            // neither are in the row, the lower cell moves onto the higher.
            bestFrom = aMain && !bMain ? b : a;
            bestTo = aMain && !bMain ? a : b;
            break;
        }
    }
    if (bestFrom < 0) return false;
    move = {UpgradeMove::Kind::Drag, bestFrom, bestTo};
    return true;
}

bool UpgradePolicy::FindPromotion(const GridView& grid, UpgradeMove& move) {
    // The weakest main cell (an empty one counts as 0)...
    int weakest = grid.mainCells[0];
    for (int cell : grid.mainCells)
        if (grid.values[cell] < grid.values[weakest]) weakest = cell;
    // ...against the strongest block outside the row.
    int strongest = -1;
    for (int cell = 0; cell < GridView::kCells; ++cell)
        if (!grid.IsMain(cell) && grid.values[cell] > 0 && (strongest < 0 || grid.values[cell] > grid.values[strongest]))
            strongest = cell;
    // Strictly stronger only: swapping in an equal block would gain nothing and could repeat
    // without end.
    if (strongest < 0 || grid.values[strongest] <= grid.values[weakest]) return false;
    move = {UpgradeMove::Kind::Drag, strongest, weakest};
    return true;
}

}
