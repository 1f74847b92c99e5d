#pragma once
// What the game can use of a stored value. A valid file may still hold a number no play could
// have made (a level of -5, a block of 1000): such a value is brought into range as it loads, with
// a line in the log, and counters add without wrapping around.
#include "persistence/MetaMuzzleCell.h"
#include "persistence/MetaMuzzleMainCell.h"

#include <cstdint>
#include <limits>
#include <string>

namespace Quarrow::User::Data {

/// a + b, held at the ends of the 32-bit range instead of wrapping.
constexpr int32_t SaturatingAdd(int32_t a, int32_t b) {
    const int64_t sum = int64_t(a) + int64_t(b);
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(sum);
}

inline constexpr int32_t kGridCells = 15;      // 3 rows of 5
inline constexpr int32_t kMainRowFirstCell = 10;
inline constexpr int32_t kMainRowCells = 5;
inline constexpr int32_t kLargestBlock = 64;   // two 32s merge into it; nothing merges past it

/// The four counters of the progress, as the game uses them.
struct ProgressNumbers {
    int32_t currentLevel, totalPlayed, coins, tutorialStage;
};
/// The counters brought into what the game can use, as start-up does with loaded files and a
/// replay with its recorded progress: a level and coins of 0 or more, a play count of 1 or
/// more, a tutorial stage of 0 or 1. Logs each one it changes.
ProgressNumbers UsableNumbers(ProgressNumbers numbers);

/// `value` limited to low..high; logs the key and both numbers when it had to change it.
int32_t UsableNumber(const std::string& key, int32_t value, int32_t low, int32_t high);
/// A block value the grid can show: 0 or 1 (empty) as they are, anything below 0 empty, else the
/// power of two from 2 to 64 at or below it.
int32_t UsableBlockValue(int32_t value);
/// Five cells and five flags, each value usable; a missing record is the default row.
MetaMuzzleMainCellPtr UsableMainRow(const std::string& key, MetaMuzzleMainCellPtr row);
/// Entries with a cell of the grid and a usable value; a missing record is an empty grid.
MetaMuzzleCellPtr UsableGrid(const std::string& key, MetaMuzzleCellPtr grid);
/// A grid that holds the main row's blocks in cells 10 to 14 and nothing else: what can be
/// rebuilt of a lost grid from the stored main row.
MetaMuzzleCellPtr GridFromMainRow(const MetaMuzzleMainCell& row);

}
