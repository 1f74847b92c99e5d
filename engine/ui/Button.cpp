/*
 * Decides whether a button can be used and which graphic stands for it, and keeps plain-function
 * listeners distinct.
 */
#include "engine/ui/Button.h"

#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace engine {

void ButtonClickedEvent::AddListener(std::function<void()> f) {
    // Each listener gets its own tag so that equal lambdas are kept apart.
    Subscribe(this, reinterpret_cast<const void*>(static_cast<uintptr_t>(++next_)), std::move(f));
}

bool Button::IsInteractable() const {
    if (!interactable || !isActiveAndEnabled()) return false;
    // Climbs from the button's own object to the root: one enabled group with `interactable` off
    // vetoes at any level, while disabled groups are ignored.
    for (const Transform* node = &transform(); node; node = node->parent())
        for (const CanvasGroup* g : node->gameObject().GetComponents<CanvasGroup>())
            if (g->enabled() && !g->interactable) return false;
    return true;
}

Graphic* Button::graphic() const {
    if (Graphic* g = targetGraphic.get()) return g;
    return GetComponent<Graphic>();
}

void Button::Awake() {
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

// Without this reset, a button disabled mid-press would still read as pressed.
void Button::OnDisable() { pressed_ = 0; }

}
