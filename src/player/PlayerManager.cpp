#include "player/PlayerManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/fx/ParticleEffect.h"
#include "persistence/ProgressLimits.h"
#include "persistence/UserData.h"
#include "player/GunHolder.h"
#include "player/PlayerMain.h"

#include <memory>

using Quarrow::User::Data::GridFromMainRow;
using Quarrow::User::Data::MetaMuzzleMainCell;
using Quarrow::User::Data::UserData;

void PlayerManager::SeedFirstRun() {
    // The very first run gives the player a starting main row and the grid that holds it. The
    // records are stored first and the flag last: a start cut short before the end leaves no
    // flag without its grid, and the next start seeds again.
    if (UserData::initialized() && UserData::FirstTime().Value()) {
        auto record = UserData::MetaMuzzles().Value();
        if (!record) record = std::make_shared<MetaMuzzleMainCell>();
        record->canShoot = MetaMuzzleMainCell::FirstRun().canShoot;
        record->metaMuzzles = MetaMuzzleMainCell::FirstRun().metaMuzzles;
        // The grid holds the same blocks in its main row, the rest empty.
        UserData::MetaMuzzleCell().SetValue(GridFromMainRow(*record));
        UserData::MetaMuzzles().SetValue(record);

        UserData::FirstTime().SetValue(false);
    }
}

void PlayerManager::Start() {
    SeedFirstRun();
    auto record = UserData::MetaMuzzles().Value();
    if (!record) {
        // A stored main row that holds nothing: every cell counts as empty.
        engine::Log::Warning("[PlayerManager] The stored main-row record MetaMuzzleMainCell is empty; no muzzle fires");
        record = std::make_shared<MetaMuzzleMainCell>();
        record->metaMuzzles.clear();
        record->canShoot.clear();
    }
    if (playerMain && playerMain->gunHolder) playerMain->gunHolder->SetupMuzzles(*record);
}

void PlayerManager::Stop() {
    if (playerMain) playerMain->Stop();
}

void PlayerManager::Lose() {
    if (meshRenderer) {
        // Without a parent nothing is hidden, but the effect below is still shown.
        if (engine::Transform* model = meshRenderer->transform().parent()) model->gameObject().SetActive(false);
    }
    if (particleFx) particleFx->gameObject().SetActive(true);
}

void PlayerManager::StopEndless() {
    if (playerMain && playerMain->gunHolder) playerMain->gunHolder->StopEndlessShooting();
}
