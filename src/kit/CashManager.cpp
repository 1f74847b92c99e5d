#include "kit/CashManager.h"

#include "kit/SaveSystem.h"
#include "kit/UIManager.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

#include <algorithm>
#include <cstdint>
#include <limits>

engine::Ref<CashManager> CashManager::instance;

CashManager& CashManager::Instance() {
    if (!instance) instance = engine::SceneManager::GetActiveScene().FindObjectOfType<CashManager>();
    // Reached only when the search finds none, so a manager already placed in the scene is used.
    if (!instance) instance = engine::GameObject::Create("CashManager").AddComponent<CashManager>();
    return *instance;
}

void CashManager::Awake() {
    saveSystem = SaveSystem::Instance();
    cash = saveSystem->Data().cash;
}

namespace {
// A total held at the ends of the range instead of wrapping round.
int Saturated(int64_t total) {
    return int(std::clamp<int64_t>(total, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}

void CashManager::AddCash(int amount) { SetTotal(Saturated(int64_t(cash) + amount)); }

void CashManager::SpendCash(int amount) { SetTotal(Saturated(int64_t(cash) - amount)); }

void CashManager::SetTotal(int total) {
    cash = total;
    // The save system may have gone with an older scene; the one in use takes the record.
    if (!saveSystem) saveSystem = SaveSystem::Instance();
    saveSystem->data.cash = cash;
    if (UIManager::instance) UIManager::instance->UpdateCashText();
}
