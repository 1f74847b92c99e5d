/*
 * Derives a scale factor from the current screen size on each call and maps between canvas units,
 * centred on the screen, and pixels. Waking numbers the canvas and registers it for input.
 * Destruction unregisters it.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/detail/UiInput.h"
#include "engine/ui/detail/UiRenderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
uint64_t g_nextCanvas = 1;
vec2 ScreenSize() { return {float(Screen::width()), float(Screen::height())}; }
}

// Blending logarithms lets opposite ratios cancel: a screen twice as wide and half as high as the
// reference gives 1 at match 0.5, where a plain average gives 1.25. Nonpositive sizes return 1
// before reaching the division or logarithm.
float CanvasScaler::ScaleFor(vec2 screen, vec2 reference, float match) {
    if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1.0f;
    float t = math::Clamp(match, 0.0f, 1.0f);
    float logW = std::log2(screen.x / reference.x), logH = std::log2(screen.y / reference.y);
    return std::exp2(logW + (logH - logW) * t);
}

float CanvasScaler::ExpandFor(vec2 screen, vec2 reference) {
    if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1.0f;
    // A 1080 by 2400 screen against 1080 by 1920 gives min(1, 1.25) = 1.
    return std::min(screen.x / reference.x, screen.y / reference.y);
}

float CanvasScaler::scaleFactor() const {
    if (screenMatchMode == ScreenMatchMode::Expand) return ExpandFor(ScreenSize(), referenceResolution);
    return ScaleFor(ScreenSize(), referenceResolution, matchWidthOrHeight);
}

float Canvas::scaleFactor() const {
    const CanvasScaler* scaler = GetComponent<CanvasScaler>();
    return scaler && scaler->enabled() ? scaler->scaleFactor() : 1.0f;
}

Rect Canvas::localRect() const {
    vec2 size = ScreenSize() / scaleFactor();
    return {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
}

Rect Canvas::pixelRect() const { return {0, 0, float(Screen::width()), float(Screen::height())}; }

vec2 Canvas::CanvasToScreen(vec2 p) const { return p * scaleFactor() + ScreenSize() * 0.5f; }
vec2 Canvas::ScreenToCanvas(vec2 p) const { return (p - ScreenSize() * 0.5f) / scaleFactor(); }

void Canvas::Awake() {
    sequence_ = g_nextCanvas++;
    Engine& engine = Engine::Current();
    engine.Service<UiInput>().Register(*this);
    engine.Service<UiRenderer>();
}

void Canvas::OnDestroy() {
    // Teardown may run with no current engine or no input service; then there is nothing to
    // unregister from.
    if (!Engine::HasCurrent()) return;
    if (UiInput* input = Engine::Current().FindService<UiInput>()) input->Unregister(*this);
}

}
