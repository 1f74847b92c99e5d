/*
 * Pairs each menu entry with a function that saves an empty library, and picks a free file name
 * before calling it.
 */
#include "content/CreateAssetMenu.h"

#include "content/LibraryFiles.h"

#include <array>
#include <string>

namespace Quarrow::Content {

namespace {

void RefuseExisting(const std::filesystem::path& path) {
    // With an error_code a failed lookup does not throw; a path whose state is unknown is refused
    // like an existing one.
    std::error_code error;
    if (std::filesystem::exists(path, error) || error)
        throw ContentFileError(path.string(), "", "already exists; a new library never replaces a file");
}

constexpr std::array<CreateAssetMenuItem, 3> ITEMS{{
    {"Quarrow/Level Library", "LevelLibrary.json", 1, &CreateLevelLibraryAsset},
    {"Quarrow/Gun Library", "GunLibrary.json", 1, &CreateGunLibraryAsset},
    {"Quarrow/Color Schemes Library", "ColorLibrary.json", 1, &CreateColorLibraryAsset},
}};

}

// The span views ITEMS, which has static storage, so it stays valid for the whole run.
std::span<const CreateAssetMenuItem> CreateAssetMenuItems() { return ITEMS; }

void CreateLevelLibraryAsset(const std::filesystem::path& path) {
    RefuseExisting(path);
    SaveLevelLibrary(Level::LevelLibrary{}, path);
}

void CreateGunLibraryAsset(const std::filesystem::path& path) {
    RefuseExisting(path);
    SaveGunLibrary(SO::GunLibrary{}, path);
}

void CreateColorLibraryAsset(const std::filesystem::path& path) {
    RefuseExisting(path);
    SaveColorLibrary(SO::ColorLibrary{}, path);
}

std::filesystem::path CreateAsset(const CreateAssetMenuItem& item, const std::filesystem::path& folder) {
    const std::filesystem::path base(item.fileName);
    std::filesystem::path path = folder / base;
    // Splitting stem and extension puts the number before the dot. This overload of exists throws
    // filesystem_error when the lookup fails.
    for (int n = 1; std::filesystem::exists(path); ++n)
        path = folder / (base.stem().string() + " " + std::to_string(n) + base.extension().string());
    item.create(path);
    return path;
}

}
