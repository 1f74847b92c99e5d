/*
 * Flattens the live canvases, then the frame's immediate-mode labels, into one list in painting
 * order, where later items lie on top. Each canvas is walked from its root down, an object's own
 * graphics before its children. The walk also writes to the scene: it sets the tint of a button's
 * graphic from the button's state, and the colour worked out for that graphic reads it back.
 */
#include "engine/ui/detail/UiDraw.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/render/Draw2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GUI.h"
#include "engine/ui/detail/UiInput.h"

#include <algorithm>

namespace engine {

// Alphas multiply, so a group at 0.5 inside another at 0.5 gives 0.25. The climb goes past nested
// canvases up to the root.
float GroupAlpha(const Component& component) {
    float alpha = 1.0f;
    for (const Transform* node = &component.transform(); node; node = node->parent())
        for (const CanvasGroup* g : node->gameObject().GetComponents<CanvasGroup>())
            if (g->enabled()) alpha *= math::Clamp(g->alpha, 0.0f, 1.0f);
    return alpha;
}

Color EffectiveColor(const Graphic& g) {
    Color c{g.color.r * g.tint.r, g.color.g * g.tint.g, g.color.b * g.tint.b, g.color.a * g.tint.a};
    c.a *= GroupAlpha(g);
    return c;
}

namespace {

struct Press {
    vec2 centre{0.0f};
    float scale = 1.0f;
};

// Scales about the press centre: with the centre at 50 and a scale of 0.9, an edge at 0 moves to
// 5.
Rect Scaled(const Rect& r, const Press& p) {
    if (p.scale == 1.0f) return r;
    vec2 a = p.centre + (r.min() - p.centre) * p.scale;
    vec2 b = p.centre + (r.max() - p.centre) * p.scale;
    return RectFromMinMax(a, b);
}

// The largest size up to the label's own at which its text fits the rectangle less the margins.
float FittedFontSize(const Text& text, const Rect& rect, float k) {
    const float size = text.fontSize * k;
    const vec2 room(rect.width - 2.0f * text.fitMargin * k, rect.height);
    const vec2 need = Draw2D::MeasureText(text.text, size, text.bold);
    float scale = 1.0f;
    if (need.x > room.x && need.x > 0.0f) scale = std::min(scale, std::max(0.0f, room.x) / need.x);
    if (need.y > room.y && need.y > 0.0f) scale = std::min(scale, std::max(0.0f, room.y) / need.y);
    // The minimum never enlarges a label: with `k` 1, a size of 48 needing 300 pixels where 200
    // are free becomes 32, a minimum of 40 holds it at 40, and one of 60 leaves it at 48.
    return std::max(std::min(size, text.minFontSize * k), size * scale);
}

void Emit(const Graphic& g, float canvasScale, const Press& press, std::vector<UiDrawItem>& out) {
    Color color = EffectiveColor(g);
    if (color.a <= 0.0f) return;
    UiDrawItem item;
    item.source = &g;
    item.color = color;
    item.rect = Scaled(g.screenRect(), press);
    float k = canvasScale * press.scale;
    if (const auto* image = dynamic_cast<const Image*>(&g)) {
        item.kind = UiDrawItem::Kind::Quad;
        item.shape = image->shape;
        float fill = math::Clamp(image->fillAmount, 0.0f, 1.0f);
        if (fill <= 0.0f) return;
        // The left edge stays: a fill of 0.25 keeps the left 50 of 200 pixels. The corner radius
        // is then capped by the narrowed rectangle.
        item.rect.width *= fill;
        item.cornerRadius = std::min(image->cornerRadius * k, std::min(item.rect.width, item.rect.height) * 0.5f);
    } else if (const auto* text = dynamic_cast<const Text*>(&g)) {
        if (text->text.empty()) return;
        item.kind = UiDrawItem::Kind::Text;
        item.text = text->text;
        item.fontSize = text->fontSize * k;
        item.alignment = text->alignment;
        item.bold = text->bold;
        item.wordWrap = text->wordWrap;
        if (text->bestFit) {
            item.wordWrap = false;
            item.fontSize = FittedFontSize(*text, item.rect, k);
        }
        // Recovers the groups' share: a final alpha of 0.2 over a colour alpha of 0.5 and a tint
        // of 1 gives 0.4. Outline and shadow leave the tint's alpha out.
        float groupAlpha = color.a / std::max(1e-6f, g.color.a * g.tint.a);
        item.outline = text->outline;
        item.outlineColor = text->outlineColor;
        item.outlineColor.a *= groupAlpha * g.color.a;
        item.outlineWidth = text->outlineWidth * k;
        item.shadow = text->shadow;
        item.shadowColor = text->shadowColor;
        item.shadowColor.a *= groupAlpha * g.color.a;
        item.shadowOffset = text->shadowOffset * k;
    } else {
        return;
    }
    out.push_back(std::move(item));
}

// `press` is a copy, so a pressed button scales its own object and what is below it, while
// siblings keep their size.
void Walk(const Transform& node, bool root, float canvasScale, Press press, std::vector<UiDrawItem>& out) {
    const GameObject& go = node.gameObject();
    if (!go.activeInHierarchy()) return;
    if (!root && go.GetComponent<Canvas>()) return;   // drawn as a canvas of its own
    for (Button* b : go.GetComponents<Button>()) {
        if (!b->isActiveAndEnabled()) continue;
        Graphic* target = b->graphic();
        if (!target) continue;
        bool usable = b->IsInteractable();
        // Set before the graphics of this object and its children are emitted, since Emit reads
        // the tint.
        target->tint = !usable ? b->disabledColor : b->isPressed() ? b->pressedColor : b->normalColor;
        if (usable && b->isPressed()) {
            press.centre = target->screenRect().center();
            press.scale *= b->pressedScale;
        }
    }
    for (const Graphic* g : go.GetComponents<Graphic>())
        if (g->enabled()) Emit(*g, canvasScale, press, out);
    for (const Transform* child : node.children()) Walk(*child, false, canvasScale, press, out);
}

}  // namespace

std::vector<UiDrawItem> BuildUiDrawList() {
    std::vector<UiDrawItem> out;
    if (!Engine::HasCurrent()) return out;
    if (UiInput* input = Engine::Current().FindService<UiInput>())
        for (Canvas* c : input->Canvases()) Walk(c->transform(), true, c->scaleFactor(), Press{}, out);

    // Immediate-mode labels on top; their rectangles count from the top left.
    float height = float(Screen::height());
    for (const GUILabelCall& l : GUI::frameLabels()) {
        if (l.color.a <= 0.0f || l.text.empty()) continue;
        UiDrawItem item;
        item.kind = UiDrawItem::Kind::Text;
        // Flips to a bottom-left origin: on a 1920 high screen a label 20 from the top and 30 high
        // gets y 1870.
        item.rect = {l.rect.x, height - l.rect.y - l.rect.height, l.rect.width, l.rect.height};
        item.color = l.color;
        item.text = l.text;
        item.fontSize = float(l.fontSize);
        item.alignment = l.alignment;
        item.bold = l.bold;
        out.push_back(std::move(item));
    }
    return out;
}

}
