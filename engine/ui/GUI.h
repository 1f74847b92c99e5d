#pragma once
// The immediate-mode GUI for debug read-outs, called from OnGUI: each label is collected for the
// frame and drawn on top of every canvas. GUI rectangles are screen pixels measured from the
// TOP left (x right, y down), as immediate-mode GUIs usually are.
#include "engine/core/Color.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Rect.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct GUIStyle {
    int fontSize = 0;                       // screen pixels; 0: the default (14)
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool bold = false;
    Color textColor = Color::White();
};

struct GUISkin {
    GUIStyle label;
};

/// One label of the frame, as drawn.
struct GUILabelCall {
    Rect rect;          // top-left origin, pixels
    std::string text;
    Color color;        // GUI::color times the style's text colour
    int fontSize;       // resolved (never 0)
    TextAnchor alignment;
    bool bold;
};

class GUI {
public:
    /// Tints everything drawn after it is set (until changed).
    static Color color;
    static GUISkin& skin();
    static void Label(const Rect& position, std::string_view text);
    static void Label(const Rect& position, std::string_view text, const GUIStyle& style);

    static constexpr int kDefaultFontSize = 14;
    /// The labels of the current frame (empty in a frame that drew none).
    static const std::vector<GUILabelCall>& frameLabels();
    /// Approximate size of `text` at `fontSize` pixels (for automatic layout).
    static vec2 CalcSize(std::string_view text, int fontSize);
    /// Engine side: forgets everything (tests, scene changes).
    static void Reset();
};

/// Automatically laid-out labels, stacked down from the top left of the screen.
class GUILayout {
public:
    static void Label(std::string_view text);
    static void Label(std::string_view text, const GUIStyle& style);
};

}
