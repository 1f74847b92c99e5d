/*
 * Turns loaded progress into values the counters and the merge grid can work with. Block values of
 * both records pass through UsableBlockValue, and each record function fills a new record, so the
 * one passed in stays unchanged. Nothing is saved here; the caller decides what to do with the
 * result.
 */
#include "persistence/ProgressLimits.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <limits>

namespace Quarrow::User::Data {

int32_t UsableNumber(const std::string& key, int32_t value, int32_t low, int32_t high) {
    // std::clamp needs low <= high, otherwise its behaviour is undefined.
    const int32_t usable = std::clamp(value, low, high);
    if (usable != value)
        engine::Log::Warning("[UserData] \"" + key + "\" holds " + std::to_string(value) + ", which the game cannot use; using " +
                             std::to_string(usable));
    return usable;
}

ProgressNumbers UsableNumbers(ProgressNumbers n) {
    // A negative level cannot be built; a negative count or purse no play could make.
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    return {UsableNumber("current-level", n.currentLevel, 0, most), UsableNumber("total-played", n.totalPlayed, 1, most),
            UsableNumber("coins", n.coins, 0, most), UsableNumber("tutorial-stage", n.tutorialStage, 0, 1)};
}

int32_t UsableBlockValue(int32_t value) {
    if (value <= 0) return 0;
    if (value == 1) return 1;
    // Doubles while the next power fits under both the value and the cap: 3 gives 2, 40 gives 32,
    // 1000 gives 64. The cap also keeps power * 2 from overflowing.
    int32_t power = 2;
    while (power * 2 <= std::min(value, kLargestBlock)) power *= 2;
    return power;
}

MetaMuzzleMainCellPtr UsableMainRow(const std::string& key, MetaMuzzleMainCellPtr row) {
    // Starts as the first-run row, so cells a short record lacks keep those defaults: a stored {8}
    // becomes 8, 2, 4, 2, 0.
    auto usable = std::make_shared<MetaMuzzleMainCell>();
    if (!row) return usable;
    // A wrong length alone counts as a change; surplus cells are dropped.
    bool changed = row->metaMuzzles.size() != size_t(kMainRowCells) || row->canShoot.size() != size_t(kMainRowCells);
    for (size_t i = 0; i < size_t(kMainRowCells); ++i) {
        if (i < row->metaMuzzles.size()) {
            usable->metaMuzzles[i] = UsableBlockValue(row->metaMuzzles[i]);
            changed |= usable->metaMuzzles[i] != row->metaMuzzles[i];
        }
        if (i < row->canShoot.size()) usable->canShoot[i] = row->canShoot[i];
    }
    if (changed) engine::Log::Warning("[UserData] \"" + key + "\" holds a main row the game cannot use; using what fits of it");
    return usable;
}

MetaMuzzleCellPtr UsableGrid(const std::string& key, MetaMuzzleCellPtr grid) {
    auto usable = std::make_shared<MetaMuzzleCell>();
    if (!grid) return usable;
    size_t changed = 0;
    for (const auto& entry : grid->dataList) {
        if (entry.cellId < 0 || entry.cellId >= kGridCells) {
            ++changed;
            continue;
        }
        const int32_t value = UsableBlockValue(entry.modifier);
        changed += value != entry.modifier ? 1 : 0;
        // Entries sharing a cellId are all kept, in stored order.
        usable->dataList.push_back({value, entry.cellId});
    }
    if (changed > 0)
        engine::Log::Warning("[UserData] \"" + key + "\" holds " + std::to_string(changed) +
                             " cell(s) the grid cannot use; they are left empty");
    return usable;
}

MetaMuzzleCellPtr GridFromMainRow(const MetaMuzzleMainCell& row) {
    auto grid = std::make_shared<MetaMuzzleCell>();
    for (int32_t k = 0; k < kGridCells; ++k) {
        // Cell 12 reads main cell 2; cells 0 to 9 give a negative p and stay empty.
        const int32_t p = k - kMainRowFirstCell;
        const bool main = p >= 0 && size_t(p) < row.metaMuzzles.size();
        const int32_t value = main ? UsableBlockValue(row.metaMuzzles[size_t(p)]) : 0;
        // The main row may mark an empty cell with 1, which becomes 0 here.
        grid->dataList.push_back({value >= 2 ? value : 0, k});
    }
    return grid;
}

}
