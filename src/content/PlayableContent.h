#pragma once
// What the game needs of the libraries it plays, beyond what a library file may hold while a
// designer works on it (a new library is empty, a new level has no finale yet): at least one
// level, gun and colour scheme, every level with the data of its finale and a road long enough,
// and a material in scheme 0 for every block value the grid can make. Each check throws
// ContentFileError naming the file and the field.
#include "content/ColorLibrary.h"
#include "content/ContentFileError.h"
#include "content/GunLibrary.h"
#include "content/LevelLibrary.h"

#include <string>

namespace Quarrow::Content {

/// The shortest road: the opening fade lasts a second, and a road of 12 units or less brings the
/// runner to its finale before the fade has ended.
inline constexpr int kMinPlayableLevelSize = 13;
/// The longest road a library may hold: a road is built a unit at a time, and past this the
/// game would build for minutes or run out of memory (the shipped roads are 200 to 600).
inline constexpr int kMaxLevelSize = 10000;

void CheckPlayable(const Level::LevelLibrary& library, const std::string& file);
void CheckPlayable(const SO::GunLibrary& library, const std::string& file);
void CheckPlayable(const SO::ColorLibrary& library, const std::string& file);

}
