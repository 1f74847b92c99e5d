/*
 * Finds which graphic and button lie under a point, and turns touches into presses and clicks. Hit
 * tests go through the registered canvases from the top one down, then from the graphic hit up to
 * the nearest active button. A touch that lands on a button is claimed and kept as a press under
 * its finger id until the finger lifts or is cancelled, or the scene unloads.
 */
#include "engine/ui/detail/UiInput.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/detail/UiDraw.h"

#include <algorithm>

namespace engine {

namespace detail_ui {
// Graphics of one canvas in drawing order (nested canvases are drawn on their own).
void CollectGraphics(const Transform& node, bool root, std::vector<Graphic*>& out) {
    // Must visit objects in the same order as the drawing walk, or taps would land on something
    // other than what is seen on top. Alpha is not checked, so a fully faded graphic can still
    // take taps.
    const GameObject& go = node.gameObject();
    if (!go.activeInHierarchy()) return;
    if (!root && go.GetComponent<Canvas>()) return;
    for (Graphic* g : go.GetComponents<Graphic>())
        if (g->enabled()) out.push_back(g);
    for (Transform* child : node.children()) CollectGraphics(*child, false, out);
}

// One enabled group that lets taps through is enough, at any level; a blocking group nearer the
// graphic does not undo it.
bool BlocksRaycasts(const Component& c) {
    for (const Transform* node = &c.transform(); node; node = node->parent())
        for (const CanvasGroup* g : node->gameObject().GetComponents<CanvasGroup>())
            if (g->enabled() && !g->blocksRaycasts) return false;
    return true;
}
}  // namespace detail_ui

void UiInput::Register(Canvas& canvas) {
    for (auto& c : canvases_)
        if (c.get() == &canvas) return;
    canvases_.emplace_back(canvas);
}

void UiInput::Unregister(Canvas& canvas) {
    std::erase_if(canvases_, [&](const Ref<Canvas>& c) { return !c || c.get() == &canvas; });
}

std::vector<Canvas*> UiInput::Canvases() const {
    std::vector<Canvas*> out;
    for (auto& c : canvases_)
        if (Canvas* p = c.get(); p && p->isActiveAndEnabled()) out.push_back(p);
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->sequence() < b->sequence();
    });
    return out;
}

Graphic* UiInput::Raycast(vec2 screenPoint) const {
    auto canvases = Canvases();
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        std::vector<Graphic*> graphics;
        detail_ui::CollectGraphics((*it)->transform(), true, graphics);
        for (auto g = graphics.rbegin(); g != graphics.rend(); ++g) {
            // A skipped graphic does not end the search: what lies beneath it may still be hit.
            if (!(*g)->raycastTarget || !detail_ui::BlocksRaycasts(**g)) continue;
            if ((*g)->screenRect().Contains(screenPoint)) return *g;
        }
    }
    return nullptr;
}

Button* UiInput::ButtonUnder(vec2 screenPoint) const {
    Graphic* hit = Raycast(screenPoint);
    if (!hit) return nullptr;
    // A hit on a button's label climbs to the button. A graphic with no active button above it
    // gives none, yet still covers the buttons beneath it.
    for (const Transform* node = &hit->transform(); node; node = node->parent())
        for (Button* b : node->gameObject().GetComponents<Button>())
            if (b->isActiveAndEnabled()) return b;
    return nullptr;
}

Button* UiInput::ButtonAt(vec2 screenPoint) const {
    Button* b = ButtonUnder(screenPoint);
    return b && b->IsInteractable() ? b : nullptr;
}

std::vector<UiInput::ShownButton> UiInput::TappableButtons() const {
    std::vector<ShownButton> out;
    for (Canvas* canvas : Canvases()) {
        std::vector<Graphic*> graphics;
        detail_ui::CollectGraphics(canvas->transform(), true, graphics);
        for (Graphic* g : graphics)
            for (Button* b : g->gameObject().GetComponents<Button>()) {
                if (b->graphic() != g) continue;
                const Rect r = g->screenRect();
                if (ButtonAt(vec2(r.x + r.width * 0.5f, r.y + r.height * 0.5f)) == b) out.push_back({b->gameObject().name, r});
            }
    }
    return out;
}

void UiInput::Release(Press& press, vec2 position, bool cancelled) {
    Button* b = press.button.get();
    if (!b) return;
    // Counts fingers: of two on one button, the first to lift leaves it pressed.
    b->pressed_ = std::max(0, b->pressed_ - 1);
    // A finger may slide off and back; what counts is where it lifts and that the button is still
    // interactable then.
    if (!cancelled && b->IsInteractable() && ButtonAt(position) == b) b->onClick.Invoke();
}

void UiInput::OnInput() {
    // Fingers already on buttons: follow them to their release.
    std::vector<std::pair<Press, vec2>> released;
    // Presses are copied out of `presses_` before any click runs, so a handler that unloads the
    // scene and empties that list does not disturb the loops below.
    std::vector<std::pair<Press, vec2>> cancelled;
    for (const InputEvent& e : Input::frameEvents()) {
        if (e.kind != InputEvent::Kind::TouchUp && e.kind != InputEvent::Kind::TouchCancel) continue;
        auto it = std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.fingerId == e.id; });
        if (it == presses_.end()) continue;
        (e.kind == InputEvent::Kind::TouchUp ? released : cancelled).emplace_back(*it, e.position);
        presses_.erase(it);
    }

    // New fingers: a touch that lands on a button belongs to the interface.
    // A copy (claiming a touch changes the list), kept from frame to frame.
    touches_.assign(Input::touches().begin(), Input::touches().end());
    for (const Touch& t : touches_) {
        if (t.phase != TouchPhase::Began) continue;
        Button* b = ButtonUnder(t.position);
        if (!b) continue;
        Input::ClaimTouch(t.fingerId);
        bool live = b->IsInteractable();
        // A switched-off button is kept as an empty reference: its release finds nothing to click,
        // even if the button is switched on meanwhile.
        presses_.push_back({t.fingerId, live ? Ref<Button>(b) : Ref<Button>()});
        if (live) ++b->pressed_;
    }

    // Clicks last: a bound operation may change the whole interface.
    for (auto& [press, position] : cancelled) Release(press, position, true);
    for (auto& [press, position] : released) Release(press, position, false);
}

// A finger still down then finds no press when it lifts, so it clicks nothing in the next scene.
void UiInput::OnSceneUnloading() { presses_.clear(); }

}
