#pragma once
// What the canvases draw this frame, in order, in screen pixels (origin bottom left): built
// without any GL so that layout, colours and fades can be checked headless. The renderer only
// turns this list into triangles.
#include "engine/core/Color.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Rect.h"

#include <string>
#include <vector>

namespace engine {

struct UiDrawItem {
    enum class Kind { Quad, Text };
    Kind kind = Kind::Quad;
    Rect rect;                 // screen pixels
    Color color;               // final colour (tint and group alphas applied)
    const Graphic* source = nullptr;
    // Quad
    ImageShape shape = ImageShape::Rectangle;
    float cornerRadius = 0;    // pixels
    // Text
    std::string text;
    float fontSize = 0;        // pixels
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    bool wordWrap = false;
    bool outline = false;
    Color outlineColor;
    float outlineWidth = 0;    // pixels
    bool shadow = false;
    Color shadowColor;
    vec2 shadowOffset{0.0f};   // pixels
};

/// Every visible graphic of every live canvas, then the frame's immediate-mode labels.
/// Graphics with a drawn alpha of 0 are left out.
std::vector<UiDrawItem> BuildUiDrawList();

/// The drawn colour of one graphic: colour × tint, alpha × every canvas group above it.
Color EffectiveColor(const Graphic& graphic);
/// Product of the alphas of the canvas groups on the object and above it.
float GroupAlpha(const Component& component);

}
