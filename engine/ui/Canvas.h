#pragma once
// A canvas: the root of a user-interface tree, drawn over the 3D view in screen space.
// Canvases draw in ascending `sortingOrder` (equal orders in creation order); within one,
// objects draw in hierarchy order, later ones on top. A CanvasScaler on the canvas's object
// turns reference pixels into screen pixels.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/Rect.h"

namespace engine {

class Canvas final : public Component {
public:
    int sortingOrder = 0;

    /// Screen pixels per canvas unit (the scaler's factor, 1 without one).
    float scaleFactor() const;
    /// The canvas's own rectangle in canvas units, centred on its origin (the whole screen).
    Rect localRect() const;
    /// The whole screen in pixels.
    Rect pixelRect() const;
    /// Canvas units (relative to the canvas centre) to screen pixels, and back.
    vec2 CanvasToScreen(vec2 canvasPoint) const;
    vec2 ScreenToCanvas(vec2 screenPoint) const;

    /// Creation order, for drawing canvases of equal sorting order.
    uint64_t sequence() const { return sequence_; }

    void Awake() override;
    void OnDestroy() override;

private:
    uint64_t sequence_ = 0;
};

/// Scales with the screen size from a reference resolution. MatchWidthOrHeight blends width
/// and height matching in log space (`matchWidthOrHeight` 1 follows the height alone); Expand
/// takes the smaller of the two factors, so the whole reference rectangle fits on any shape
/// and a taller or wider screen only adds room at the edges.
enum class ScreenMatchMode { MatchWidthOrHeight, Expand };

class CanvasScaler final : public Component {
public:
    vec2 referenceResolution{1080.0f, 1920.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 1.0f;

    /// Screen pixels per reference pixel for the current screen size.
    float scaleFactor() const;
    static float ScaleFor(vec2 screen, vec2 reference, float match);
    static float ExpandFor(vec2 screen, vec2 reference);

    bool receivesFrameCallbacks() const override { return false; }
};

}
