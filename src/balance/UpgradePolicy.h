#pragma once
// How the simulated player spends a visit to the upgrade scene: the choices a careful player
// makes, one touch at a time. Merge first (a merge frees a cell and makes a stronger block),
// then buy while the coins last and the grid has room, then put the strongest blocks into the
// main row, then play.
#include <array>
#include <cstdint>

namespace Quarrow::Balance {

/// The grid as the player sees it: a value per cell (0 for an empty cell), in cell order.
struct GridView {
    static constexpr int kCells = 15;
    static constexpr int kMainCells = 5;
    static constexpr int32_t kMergeLimit = 64;  // blocks of this value or more never merge

    std::array<int32_t, kCells> values{};
    std::array<int, kMainCells> mainCells{10, 11, 12, 13, 14};  // the gun's row, muzzle order

    bool IsMain(int cell) const;
    int EmptyCells() const;
    bool HasValue(int32_t value) const;
    /// Shots a second of the main row: the sum of its values.
    int32_t MainStrength() const;
};

struct UpgradeMove {
    enum class Kind { Buy, Drag, Play };
    Kind kind = Kind::Play;
    int from = -1;  // Drag: the cell whose block is picked up
    int to = -1;    // Drag: the cell it is dropped on

    friend bool operator==(const UpgradeMove&, const UpgradeMove&) = default;
};

class UpgradePolicy {
public:
    /// The next touch: a drag that merges the two strongest equal blocks below the merge limit;
    /// else a purchase when the coins reach the price and the grid can take a block of 2 (an
    /// empty cell, or a 2 to turn into a 4 on a full grid); else a drag that brings a stronger
    /// block into the main row in place of its weakest cell; else play.
    static UpgradeMove Next(const GridView& grid, int32_t coins, int32_t price);

private:
    static bool FindMerge(const GridView& grid, UpgradeMove& move);
    static bool FindPromotion(const GridView& grid, UpgradeMove& move);
};

}
