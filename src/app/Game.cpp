/*
 * Installs the start-up hook first and the scenes after it; InstallGame builds on
 * InstallPlayableGame, so both share one list apart from the editor scene.
 */
#include "app/Game.h"

#include "authoring/EditorScene.h"
#include "persistence/Preloader.h"
#include "scenes/KitScene.h"
#include "scenes/RunScene.h"
#include "scenes/UpgradeScene.h"

namespace Quarrow::App {

void InstallPlayableGame() {
    Palvane::Preloader::Preloader::Install();
    Quarrow::Scenes::RegisterRunScene();
    Quarrow::Scenes::RegisterUpgradeScene();
    Quarrow::Scenes::RegisterKitScene();
}

void InstallGame() {
    InstallPlayableGame();
    Quarrow::Scenes::RegisterEditorScene();
}

}
