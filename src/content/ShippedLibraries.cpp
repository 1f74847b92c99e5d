#include "content/ShippedLibraries.h"

#include "content/LibraryFiles.h"

#include "engine/core/Application.h"

#include <filesystem>

namespace Quarrow::Content {

namespace {

struct Shipped {
    Level::LevelLibraryPtr levels;
    SO::GunLibraryPtr guns;
    SO::ColorLibraryPtr colors;
};

Shipped& Cache() {
    static Shipped shipped;
    return shipped;
}

std::filesystem::path AssetFile(const char* name) {
    return std::filesystem::path(engine::Application::assetPath()) / name;
}

}

Level::LevelLibraryPtr ShippedLevelLibrary() {
    auto& levels = Cache().levels;
    if (!levels) levels = std::make_shared<Level::LevelLibrary>(LoadLevelLibrary(AssetFile(LEVELS_FILE)));
    return levels;
}

SO::GunLibraryPtr ShippedGunLibrary() {
    auto& guns = Cache().guns;
    if (!guns) guns = std::make_shared<SO::GunLibrary>(LoadGunLibrary(AssetFile(GUNS_FILE)));
    return guns;
}

SO::ColorLibraryPtr ShippedColorLibrary() {
    auto& colors = Cache().colors;
    if (!colors) colors = std::make_shared<SO::ColorLibrary>(LoadColorLibrary(AssetFile(COLORS_FILE)));
    return colors;
}

void UseLevelLibrary(Level::LevelLibraryPtr library) { Cache().levels = std::move(library); }

void ForgetShippedLibraries() { Cache() = Shipped{}; }

}
