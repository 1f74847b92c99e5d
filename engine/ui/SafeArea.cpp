/*
 * Turns the screen's pixel insets into a stretched rect transform's size and offset, in canvas
 * units.
 */
#include "engine/ui/SafeArea.h"

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void SafeArea::Apply() {
    RectTransform* rect = gameObject().GetComponent<RectTransform>();
    if (!rect) return;
    const Canvas* canvas = rect->canvas();
    const float scale = canvas ? canvas->scaleFactor() : 1.0f;
    const Screen::Insets in = Screen::safeInsets();
    rect->anchorMin = vec2(0.0f);
    rect->anchorMax = vec2(1.0f);
    rect->pivot = vec2(0.5f);
    rect->sizeDelta = -vec2(in.left + in.right, in.top + in.bottom) / scale;
    // Insets of 40 left and 0 right at scale 2 narrow the panel by 20 and shift it 10 right, so
    // only the left edge moves.
    rect->SetAnchoredPosition(vec2(in.left - in.right, in.bottom - in.top) * 0.5f / scale);
}

}
