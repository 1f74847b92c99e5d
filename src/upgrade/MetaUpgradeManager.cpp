/*
 * Ties the stored coins and muzzle flags to the merge grid. A purchase passes through the grid, is
 * saved and only then charged. From Start on, a routine polls the collected muzzles each frame,
 * while play starts a scene load whose activation waits for the end of the fade.
 */
#include "upgrade/MetaUpgradeManager.h"

#include "audio/GameSounds.h"
#include "hud/ShortCount.h"
#include "upgrade/CellHolder.h"
#include "upgrade/GridManager.h"
#include "upgrade/MainCellHolder.h"
#include "upgrade/PreviewBulletHolder.h"

#include "persistence/UserData.h"

#include "engine/core/GameObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTweens.h"

#include <string>

using Quarrow::User::Data::UserData;

void MetaUpgradeManager::OnEnable() { subscriptions.Add(UserData::Coins().Changed, this, &MetaUpgradeManager::CoinsOnChanged); }

void MetaUpgradeManager::Start() { PreviewShot(); }

void MetaUpgradeManager::CoinsOnChanged(int32_t coins) {
    if (coinText) coinText->text = Quarrow::Hud::ShortCount(coins);
}

void MetaUpgradeManager::Update() {
    // Sets the tint only; Buy checks the price again itself.
    if (iconBuy) iconBuy->color = UserData::Coins().Value() < upgradePrice ? kCannotAfford : kCanAfford;
}

void MetaUpgradeManager::Buy() {
    auto& coins = UserData::Coins();
    if (coins.Value() < upgradePrice || !gridManager) return;
    if (!gridManager->SpawnNew(kBoughtValue)) return;
    // The paid block is stored before the coins are taken, so that a visit cut short by the
    // system never loses a block the player has paid for.
    gridManager->SaveAll();
    coins.SetValue(coins.Value() - upgradePrice);
    Quarrow::Audio::Sounds::Play(Quarrow::Audio::Sfx::Buy);
}

void MetaUpgradeManager::PreviewShot() {
    if (!gridManager) return;
    auto meta = UserData::MetaMuzzles().Value();
    std::vector<engine::Ref<MainCellHolder>> holders;
    auto cells = gridManager->GetMainCells();
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!cells[i]) continue;
        MainCellHolder* holder = cells[i]->GetComponent<MainCellHolder>();
        if (!holder) continue;
        // Flags are matched by position in the main row, so a skipped cell still uses up its
        // index. With no stored flag for an index the muzzle keeps its present setting.
        if (meta && i < meta->canShoot.size()) holder->canShoot = meta->canShoot[i];
        // Muzzles that are off are collected too: Shoot reads canShoot on every call, so one
        // switched on later starts firing without a new routine.
        holders.emplace_back(holder);
    }
    StartRoutine(BulletSpawnPreview(std::move(holders)));
}

engine::Routine MetaUpgradeManager::BulletSpawnPreview(std::vector<engine::Ref<MainCellHolder>> holders) {
    while (true) {
        for (auto& holder : holders)
            if (holder) holder->Shoot(bulletTemplate);
        // One pass a frame is enough for any rate, because Shoot releases every shot that has come
        // due.
        co_await engine::NextFrame();
    }
}

void MetaUpgradeManager::Play() {
    // FadePlay sets load_ and nothing here clears it, so it also marks that play was pressed.
    if (load_) return;
    StartRoutine(FadePlay());
}

engine::Routine MetaUpgradeManager::FadePlay() {
    std::shared_ptr<engine::AsyncOperation> load = engine::SceneManager::LoadSceneAsync(kRunSceneIndex);
    load_ = load;
    if (fadeScreen) {
        // Made transparent before it is activated, so the screen does not start out black.
        fadeScreen->color = engine::Color(0, 0, 0, 0);
        fadeScreen->gameObject().SetActive(true);
        // The run scene may only appear once the screen is black.
        engine::DOColor(*fadeScreen, engine::Color(0, 0, 0, 1), kFadeSeconds).OnComplete([load] {
            load->allowSceneActivation = true;
        });
    }
    load->allowSceneActivation = !fadeScreen;  // held back in this frame, before the load can finish
    while (!load->isDone) co_await engine::NextFrame();
}
