#include "app/Game.h"

#include "persistence/Preloader.h"

namespace Quarrow::App {

void InstallGame() {
    Palvane::Preloader::Preloader::Install();
}

}
