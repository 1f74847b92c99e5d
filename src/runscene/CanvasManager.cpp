/*
 * Collects the panels below the canvas when created, then shows and hides them by type. Two touch
 * signals lead to HideTutorial, so a start panel shown after the first touch still goes away while
 * a finger is down; Hide is therefore called again and again on the same panel.
 */
#include "runscene/CanvasManager.h"

#include "engine/core/GameObject.h"
#include "player/UserInput.h"
#include "runscene/ScreenHolder.h"

#include <stdexcept>
#include <string>

void CanvasManager::Awake() {
    screens.clear();
    for (ScreenHolder* holder : GetComponentsInChildren<ScreenHolder>()) screens.emplace_back(holder);
}

void CanvasManager::OnEnable() {
    subscriptions.Add(UserInput::OnFirstTouch, this, &CanvasManager::HideTutorial);
    subscriptions.Add(UserInput::OnTouchContinued, this, &CanvasManager::HideTutorial);
}

ScreenHolder& CanvasManager::FirstOf(ScreenType screenType) const {
    // If two panels share a type, the earlier one in the list is used and the later one is never
    // shown from here.
    for (const auto& screen : screens)
        if (screen && screen->myScreen == screenType) return *screen;
    throw std::logic_error(std::string("[CanvasManager] the canvas has no panel of type ") + ToString(screenType) +
                           "; add a ScreenHolder with that myScreen below the canvas");
}

void CanvasManager::ShowScreen(ScreenType screenType, float delay) {
    for (const auto& screen : screens)
        if (screen) screen->Hide();
    FirstOf(screenType).Show(delay);
}

void CanvasManager::HideScreen(ScreenType screenType) { FirstOf(screenType).Hide(); }

void CanvasManager::HideTutorial() { HideScreen(ScreenType::start); }
