/*
 * One store holds a shared pointer per library; a getter fills its slot when it is empty and hands
 * out a copy of the pointer. Replacing or clearing a slot does not touch copies handed out before,
 * so a scene that holds one keeps its library alive.
 */
#include "content/ShippedLibraries.h"

#include "content/LibraryFiles.h"
#include "content/PlayableContent.h"

#include "engine/core/Application.h"

#include <filesystem>

namespace Quarrow::Content {

namespace {

struct Shipped {
    Level::LevelLibraryPtr levels;
    SO::GunLibraryPtr guns;
    SO::ColorLibraryPtr colors;
};

// The function-local static is built on the first call, so it is ready even when another static
// object asks for a library during start-up.
Shipped& Cache() {
    static Shipped shipped;
    return shipped;
}

std::filesystem::path AssetFile(const char* name) {
    return std::filesystem::path(engine::Application::assetPath()) / name;
}

// The game plays what it loads here, so each library must be playable, not only well formed.
template <class Library, class Load> std::shared_ptr<Library> LoadPlayable(const char* name, Load load) {
    // Loading and checking share this path, so errors from either step name the same file.
    const std::filesystem::path path = AssetFile(name);
    auto library = std::make_shared<Library>(load(path));
    CheckPlayable(*library, path.string());
    return library;
}

}

Level::LevelLibraryPtr ShippedLevelLibrary() {
    auto& levels = Cache().levels;
    // The slot is assigned only after both loading and checking succeed; an exception leaves it
    // empty, which is what makes the next call try again.
    if (!levels) levels = LoadPlayable<Level::LevelLibrary>(LEVELS_FILE, LoadLevelLibrary);
    return levels;
}

SO::GunLibraryPtr ShippedGunLibrary() {
    auto& guns = Cache().guns;
    if (!guns) guns = LoadPlayable<SO::GunLibrary>(GUNS_FILE, LoadGunLibrary);
    return guns;
}

SO::ColorLibraryPtr ShippedColorLibrary() {
    auto& colors = Cache().colors;
    if (!colors) colors = LoadPlayable<SO::ColorLibrary>(COLORS_FILE, LoadColorLibrary);
    return colors;
}

// A null pointer empties the slot, so the next request loads the shipped levels.
void UseLevelLibrary(Level::LevelLibraryPtr library) { Cache().levels = std::move(library); }

void ForgetShippedLibraries() { Cache() = Shipped{}; }

}
