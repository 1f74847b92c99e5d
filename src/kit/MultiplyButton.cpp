/*
 * Pays the level reward each time it is enabled and keeps the multiplied amount for
 * AddMultipiedCash to pay later.
 */
#include "kit/MultiplyButton.h"

#include "kit/CashManager.h"
#include "runscene/GameManager.h"

#include "engine/ui/Graphic.h"

#include <string>

using Quarrow::Managers::GameManager;

void MultiplyButton::OnEnable() {
    CashManager& cash = CashManager::Instance();
    levelCash = cash.LevelCash + GameManager::DefaultReward;
    cash.AddCash(levelCash);
    // With a level reward of 50 and a multiplier of 3 this is 150, making 200 in total after one
    // press.
    multipliedCash = levelCash * GameManager::RewardMultiplier;
    if (multipierText) multipierText->text = "x" + std::to_string(GameManager::RewardMultiplier);
    if (multipliedCashText) multipliedCashText->text = std::to_string(multipliedCash);
    if (levelCashText) levelCashText->text = std::to_string(levelCash);
}

void MultiplyButton::AddMultipiedCash() { CashManager::Instance().AddCash(multipliedCash); }
