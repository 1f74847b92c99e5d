#include "app/Game.h"

#include "authoring/EditorScene.h"
#include "persistence/Preloader.h"
#include "scenes/KitScene.h"
#include "scenes/RunScene.h"
#include "scenes/UpgradeScene.h"

namespace Quarrow::App {

void InstallGame() {
    Palvane::Preloader::Preloader::Install();
    Quarrow::Scenes::RegisterRunScene();
    Quarrow::Scenes::RegisterUpgradeScene();
    Quarrow::Scenes::RegisterEditorScene();
    Quarrow::Scenes::RegisterKitScene();
}

}
