#pragma once
// The editor's create-menu entries for new library assets. Each makes an empty library file.
#include <filesystem>
#include <span>
#include <string_view>

namespace Quarrow::Content {

struct CreateAssetMenuItem {
    std::string_view menuName;  // "Quarrow/Level Library"
    std::string_view fileName;  // name of a new file, before a number is added to make it unique
    int order;                  // place in the menu
    void (*create)(const std::filesystem::path& path);  // writes an empty library at path
};

/// The entries, in menu order: level library, gun library, colour schemes library.
std::span<const CreateAssetMenuItem> CreateAssetMenuItems();

/// Writes an empty library file at `path`. Throws ContentFileError when the file exists
/// already (nothing is overwritten) or cannot be written.
void CreateLevelLibraryAsset(const std::filesystem::path& path);
void CreateGunLibraryAsset(const std::filesystem::path& path);
void CreateColorLibraryAsset(const std::filesystem::path& path);

/// What choosing `item` does: a new file in `folder` named after the item ("LevelLibrary.json",
/// then "LevelLibrary 1.json", ... when taken). Returns the path of the new file.
std::filesystem::path CreateAsset(const CreateAssetMenuItem& item, const std::filesystem::path& folder);

}
