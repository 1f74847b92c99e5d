#pragma once
// The libraries shipped in the asset folder (engine::Application::assetPath()), loaded on
// first use and shared by every scene that references them, as the editor shares an asset.
// A load failure throws ContentFileError and is tried again on the next call.
#include "content/ColorLibrary.h"
#include "content/GunLibrary.h"
#include "content/LevelLibrary.h"

namespace Quarrow::Content {

Level::LevelLibraryPtr ShippedLevelLibrary();
SO::GunLibraryPtr ShippedGunLibrary();
SO::ColorLibraryPtr ShippedColorLibrary();

/// Plays `library` in place of the shipped levels until ForgetShippedLibraries (a designer's
/// library in the balance lab or a play-test).
void UseLevelLibrary(Level::LevelLibraryPtr library);

/// Drops the shared copies, so that the next call reads the files again (after the asset
/// folder changed, or in tests).
void ForgetShippedLibraries();

}
