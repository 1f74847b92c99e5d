#include "app/Game.h"

#include "persistence/Preloader.h"
#include "scenes/UpgradeScene.h"

namespace Quarrow::App {

void InstallGame() {
    Palvane::Preloader::Preloader::Install();
    Quarrow::Scenes::RegisterUpgradeScene();
}

}
