/*
 * Switches a panel's content on after a wait and off at once, finding the content afresh for each
 * call.
 */
#include "runscene/ScreenHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

engine::GameObject* ScreenHolder::Content() const {
    engine::Transform& t = transform();
    return t.childCount() > 0 ? &t.GetChild(0).gameObject() : nullptr;
}

void ScreenHolder::Show(float delay) { StartRoutine(ShowScreen(delay)); }

engine::Routine ScreenHolder::ShowScreen(float delay) {
    co_await engine::Wait(delay);
    // Looked up after the wait, so the first child at that moment is the one shown; with no child
    // nothing happens.
    if (engine::GameObject* content = Content()) content->SetActive(true);
}

void ScreenHolder::Hide() {
    if (fixedOnScreen) return;
    if (engine::GameObject* content = Content()) content->SetActive(false);
}

bool ScreenHolder::isShown() const {
    engine::GameObject* content = Content();
    return content && content->activeInHierarchy();
}
