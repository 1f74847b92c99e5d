/*
 * Keeps one manager in use through the static instance and shows or hides its panels and labels.
 * Awake settles which manager that is and fills the level label from the save record. A delayed
 * screen sets its queue flag, waits in a routine, shows the panel and clears the flag, so each
 * screen has at most one pending request.
 */
#include "kit/UIManager.h"

#include "kit/CashManager.h"
#include "kit/SaveSystem.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

#include <string>

engine::Ref<UIManager> UIManager::instance;

void UIManager::Awake() {
    if (!instance) {
        instance = this;
        SetUpReferences();
    } else {
        instance->SetUpReferences();
        engine::Object::Destroy(&gameObject());
    }
    if (levelText) levelText->text = "Level " + std::to_string(SaveSystem::Instance().Data().actualLevelNumber);
}

void UIManager::SetUpReferences() { canvasScaler = GetComponent<engine::CanvasScaler>(); }

engine::vec2 UIManager::ReferenceResolution() const {
    // Without a scaler the result is zero, so a caller must check before dividing by it.
    return canvasScaler ? canvasScaler->referenceResolution : engine::vec2(0.0f);
}

void UIManager::UpdateCashText() {
    if (cashText) cashText->text = std::to_string(CashManager::Instance().Cash());
}

void UIManager::HideInfinityTutor() {
    if (infinityTutor) infinityTutor->SetActive(false);
    else engine::Log::Warning("There is no Infinity Tutor!");
}

void UIManager::ShowLooseScreen() {
    if (looseScreen) looseScreen->SetActive(true);
}

// Shows the panel at once, without the checks of the delayed overload, and does not cancel a
// pending request.
void UIManager::ShowWinScreen() {
    if (winScreen) winScreen->SetActive(true);
}

void UIManager::ShowLooseScreenWithDelay(float seconds) {
    if (looseScreenInQueue) {
        engine::Log::Warning("It's already called");
        return;
    }
    // Set before the routine starts, so a second call in the same frame is refused.
    looseScreenInQueue = true;
    StartRoutine(DelayedLooseScreen(seconds));
}

void UIManager::ShowWinScreen(float delay) {
    if (winScreen && winScreen->activeSelf()) {
        engine::Log::Warning("Win screen enabled already!");
        return;
    }
    if (winScreenInQueue) {
        engine::Log::Warning("It's already called");
        return;
    }
    winScreenInQueue = true;
    StartRoutine(DelayedWinScreen(delay));
}

engine::Routine UIManager::DelayedLooseScreen(float seconds) {
    co_await engine::Wait(seconds);
    ShowLooseScreen();
    looseScreenInQueue = false;
}

engine::Routine UIManager::DelayedWinScreen(float delay) {
    co_await engine::Wait(delay);
    ShowWinScreen();
    winScreenInQueue = false;
}

void UIManager::ContinueGame() {
    // Time is restored only if the lose screen was showing; a stray call leaves the time scale
    // alone.
    if (looseScreen && looseScreen->activeSelf()) {
        looseScreen->SetActive(false);
        engine::Time::SetTimeScale(1.0f);
    }
}
