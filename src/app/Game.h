#pragma once

namespace Quarrow::App {

/// Registers the game with the engine: the start-up hook and the scenes by build index.
/// Called once by main before any mode runs.
void InstallGame();

}
