/*
 * Works out both reward amounts when the button is enabled and keeps them in the component, so a
 * later press pays the stored figure.
 */
#include "kit/MultiplyButton.h"

#include "kit/CashManager.h"
#include "runflow/RunFlow.h"

#include "engine/ui/Graphic.h"

#include <string>

using Quarrow::Managers::RunFlow;

void MultiplyButton::OnEnable() {
    CashManager& cash = CashManager::Instance();
    levelCash = cash.LevelCash + RunFlow::DefaultReward;
    cash.AddCash(levelCash);
    multipliedCash = levelCash * RunFlow::RewardMultiplier;
    if (multipierText) multipierText->text = "x" + std::to_string(RunFlow::RewardMultiplier);
    if (multipliedCashText) multipliedCashText->text = std::to_string(multipliedCash);
    if (levelCashText) levelCashText->text = std::to_string(levelCash);
}

// If levelCash is 50 and the multiplier 3, this adds 150 to the 50 OnEnable already paid, 200 in
// all.
void MultiplyButton::AddMultipiedCash() { CashManager::Instance().AddCash(multipliedCash); }
