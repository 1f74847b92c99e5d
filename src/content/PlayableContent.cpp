/*
 * Each overload walks one library, changes nothing and throws at the first fault it meets, so an
 * error names a single field even when several are wrong. Returning normally is the only sign of
 * success. The checks for an empty list come first, because the colour check goes on to index
 * scheme 0.
 */
#include "content/PlayableContent.h"

#include "content/detail/Json.h"

namespace Quarrow::Content {
namespace {
// Every value a block of the grid can take: bought as 2, merged up to 64.
constexpr int kGridValues[] = {2, 4, 8, 16, 32, 64};
}

// Levels are checked in list order, and within a level the finale data comes before the road
// length. Only the boss and crowd endings ask for data here; another ending passes that step. With
// levelSize 12 in the third level the error names Levels[2].levelSize, while 13 passes.
void CheckPlayable(const Level::LevelLibrary& library, const std::string& file) {
    using EndGameType = Data::LevelData::EndGameType;
    const detail::FieldPath levels("Levels");
    if (library.Levels.empty()) throw ContentFileError(file, levels.str(), "expected at least one level, found none");
    for (std::size_t i = 0; i < library.Levels.size(); ++i) {
        const Data::LevelData& level = library.Levels[i];
        if (level.endGameType == EndGameType::boss && !level.bossData)
            throw ContentFileError(file, (levels[i] / "bossData").str(), "missing; a level that ends with a boss needs its bossData");
        if (level.endGameType == EndGameType::crowd && !level.crowdData)
            throw ContentFileError(file, (levels[i] / "crowdData").str(),
                                   "missing; a level that ends with a crowd needs its crowdData");
        if (level.levelSize < kMinPlayableLevelSize)
            throw ContentFileError(file, (levels[i] / "levelSize").str(),
                                   "expected a road of at least " + std::to_string(kMinPlayableLevelSize) +
                                       " units (a shorter one reaches its finale during the opening fade), found " +
                                       std::to_string(level.levelSize));
    }
}

void CheckPlayable(const SO::GunLibrary& library, const std::string& file) {
    if (library.Guns.empty()) throw ContentFileError(file, "Guns", "expected at least one gun, found none");
}

void CheckPlayable(const SO::ColorLibrary& library, const std::string& file) {
    if (library.ColorSchemes.empty())
        throw ContentFileError(file, "ColorSchemes", "expected at least one colour scheme (the grid uses scheme 0), found none");
    const auto& entries = library.ColorSchemes[0].colorData;
    // Entries may come in any order, and extra or repeated modifiers do no harm. With modifiers 2,
    // 4, 8, 16 and 32 the loop passes five values and throws for 64.
    for (int value : kGridValues) {
        bool found = false;
        for (const auto& entry : entries) found = found || entry.modifier == value;
        if (!found)
            throw ContentFileError(file, "ColorSchemes[0].colorData",
                                   "no material for the block value " + std::to_string(value) +
                                       ", which the grid can make (the grid colours its blocks from scheme 0)");
    }
}

}
