#pragma once

namespace Quarrow::App {

/// Registers the game with the engine: the start-up hook and the scenes by build index.
/// Called once by main before any mode runs.
void InstallGame();
/// The same without the level editor's scene (the web page, which has no editor).
void InstallPlayableGame();

}
