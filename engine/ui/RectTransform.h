#pragma once
// The layout of a user-interface object inside its parent's rectangle: anchors (fractions of
// the parent's rectangle), a pivot (fraction of its own), an anchored position (pivot offset
// from the anchor point) and a size delta (size beyond the anchors' span), all in canvas units
// (reference pixels of the canvas scaler).
//
// The object's Transform stays the source of its local position and scale, as for any object:
// the rect transform writes the local position from the anchored position, and a tween or a
// script that moves the Transform (DOLocalMoveX, SetLocalPosition, DOScale) moves the rectangle.
// The local position is the pivot's place relative to the parent's pivot. A new parent keeps
// the anchored position (a template placed under a panel keeps its layout). Rotation is ignored.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/Rect.h"

namespace engine {

class Canvas;

class RectTransform final : public Component {
public:
    vec2 anchorMin{0.5f, 0.5f};
    vec2 anchorMax{0.5f, 0.5f};
    vec2 pivot{0.5f, 0.5f};
    vec2 sizeDelta{100.0f, 100.0f};

    /// The pivot's offset from the anchor reference point, canvas units.
    vec2 anchoredPosition() const;
    void SetAnchoredPosition(vec2 position);

    /// Own rectangle in canvas units, in the object's own space (pivot at the origin).
    Rect localRect() const;
    /// The rectangle on screen in pixels, origin at the bottom left (like touches), with the
    /// canvas scale and every Transform scale up the tree applied.
    Rect rect() const;
    bool Contains(vec2 screenPoint) const { return rect().Contains(screenPoint); }

    /// The canvas this object is drawn on (nearest in its parents), or none.
    Canvas* canvas() const;

    // ---- layout shorthands ----
    void SetAnchors(vec2 min, vec2 max) { anchorMin = min; anchorMax = max; }
    /// Fills the parent, `inset` canvas units in from every edge.
    void Stretch(float inset = 0.0f);
    /// Anchors and pivot at one point of the parent (0,0 bottom left .. 1,1 top right), with
    /// the pivot `position` away from it and a fixed size.
    void Place(vec2 anchor, vec2 position, vec2 size);

    /// Writes the Transform's local position from the anchored position, first taking over any
    /// move made to the Transform since the last write. Parents are laid out first.
    void Sync() const;

    bool receivesFrameCallbacks() const override { return false; }

private:
    vec2 Reference() const;          // anchor reference point in the parent's space
    Rect ParentLocalRect() const;    // parent's rectangle in its own space
    mutable vec2 anchored_{0.0f};
    mutable vec2 written_{0.0f};     // local position as last written
    mutable vec2 reference_{0.0f};   // reference point used for that write
    mutable const Transform* parent_ = nullptr;   // parent at the last write
    mutable bool synced_ = false;
};

}
