#pragma once
// The three libraries as JSON data assets (data/levels.json, data/guns.json, data/colors.json;
// the schemas are in data/README.md). Loading checks every field and fails with one
// ContentFileError that names the file, the field and what was expected; it returns a whole
// library or nothing. Saving checks the same rules first, keeps every list in its order,
// writes floats so that they read back to the same bits, and replaces the file in one step.
#include "content/ColorLibrary.h"
#include "content/ContentFileError.h"
#include "content/GunLibrary.h"
#include "content/LevelLibrary.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace Quarrow::Content {

inline constexpr const char* LEVELS_FILE = "levels.json";
inline constexpr const char* GUNS_FILE = "guns.json";
inline constexpr const char* COLORS_FILE = "colors.json";

/// From the text of a whole file; `fileName` names the file in errors.
Level::LevelLibrary ParseLevelLibrary(std::string_view text, const std::string& fileName = LEVELS_FILE);
SO::GunLibrary ParseGunLibrary(std::string_view text, const std::string& fileName = GUNS_FILE);
SO::ColorLibrary ParseColorLibrary(std::string_view text, const std::string& fileName = COLORS_FILE);

/// The text of a whole file. Throws ContentFileError for a value that the file could not
/// load again (a percent outside 0..1, a number that is not finite, a missing material).
std::string FormatLevelLibrary(const Level::LevelLibrary& library, const std::string& fileName = LEVELS_FILE);
std::string FormatGunLibrary(const SO::GunLibrary& library, const std::string& fileName = GUNS_FILE);
std::string FormatColorLibrary(const SO::ColorLibrary& library, const std::string& fileName = COLORS_FILE);

/// Files. Errors name the path as given.
Level::LevelLibrary LoadLevelLibrary(const std::filesystem::path& path);
SO::GunLibrary LoadGunLibrary(const std::filesystem::path& path);
SO::ColorLibrary LoadColorLibrary(const std::filesystem::path& path);

/// Checks and formats first; on any failure the file on disk is left as it was.
void SaveLevelLibrary(const Level::LevelLibrary& library, const std::filesystem::path& path);
void SaveGunLibrary(const SO::GunLibrary& library, const std::filesystem::path& path);
void SaveColorLibrary(const SO::ColorLibrary& library, const std::filesystem::path& path);

}
