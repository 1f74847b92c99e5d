#pragma once
// What the canvas draws: coloured images and text labels. A graphic's drawn colour is its
// `color` times the tint its button gives it times the alpha of its canvas groups.
#include "engine/core/Component.h"
#include "engine/core/Color.h"
#include "engine/ui/Rect.h"

#include <string>

namespace engine {

class RectTransform;

class Graphic : public Component {
public:
    Color color = Color::White();
    /// Takes taps: the topmost raycast target under a tap decides which button (if any) it hits.
    bool raycastTarget = true;

    /// Multiplier set by a button's colour transition (not the game's colour).
    Color tint = Color::White();

    /// The object's rect transform; none when the object has none (it then fills its parent).
    RectTransform* rectTransform() const;
    /// Where it is drawn and hit, screen pixels (origin bottom left).
    Rect screenRect() const;

    bool receivesFrameCallbacks() const override { return false; }
};

enum class ImageShape {
    Rectangle,   // plain or, with cornerRadius, rounded
    Circle,      // a disc filling the smaller side
    Pointer,     // a pointing finger, its tip at the top centre, with a dark outline
    RingedDisc,  // a disc with a darker rim, a raised inner ring and a glint (gold under white)
};

class Image final : public Graphic {
public:
    ImageShape shape = ImageShape::Rectangle;
    /// Rounded corners, canvas units (clamped to half the smaller side).
    float cornerRadius = 0.0f;
    /// Fraction of the width drawn from the left edge (progress bars).
    float fillAmount = 1.0f;
};

/// Where text sits in its rectangle.
enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text final : public Graphic {
public:
    std::string text;
    /// Canvas units (reference pixels).
    float fontSize = 48.0f;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    /// Lines longer than the rectangle break at spaces (a single long word still overflows).
    bool wordWrap = true;
    /// A dark outline around the glyphs.
    bool outline = false;
    Color outlineColor = Color(0, 0, 0, 0.6f);
    float outlineWidth = 3.0f;    // canvas units
    /// A drop shadow below and right.
    bool shadow = false;
    Color shadowColor = Color(0, 0, 0, 0.45f);
    vec2 shadowOffset{4.0f, -4.0f};   // canvas units
    /// Shrinks the drawn size (never below `minFontSize`) until the text fits its rectangle,
    /// `fitMargin` clear of each side; a fitted label is one line (no word wrap).
    bool bestFit = false;
    float minFontSize = 12.0f;   // canvas units
    float fitMargin = 0.0f;      // canvas units on each side
};

}
