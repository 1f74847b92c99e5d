/*
 * Computes rectangles from anchors and keeps the anchored position and the Transform's local
 * position in agreement. Sizes are derived afresh from the parent chain on each request, while
 * positions pass through Sync(), which caches what it last wrote. Reading a position or a screen
 * rectangle therefore syncs first and can move the Transform, even though those methods are const.
 * Screen rectangles are then found by carrying two corners up the tree to the nearest canvas.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"

namespace engine {

namespace {

Rect ScreenCentredRect() {
    float w = float(Screen::width()), h = float(Screen::height());
    return {-w * 0.5f, -h * 0.5f, w, h};
}

// The rectangle of any node of a UI tree in its own space. Objects without a rect transform
// are transparent: they take their parent's rectangle.
Rect NodeLocalRect(const Transform* node) {
    for (; node; node = node->parent()) {
        const GameObject& go = node->gameObject();
        // The canvas is asked first, so an object holding both components gives its children the
        // canvas's rectangle.
        if (const Canvas* c = go.GetComponent<Canvas>()) return c->localRect();
        if (const RectTransform* rt = go.GetComponent<RectTransform>()) return rt->localRect();
    }
    return ScreenCentredRect();
}

}  // namespace

Rect RectTransform::ParentLocalRect() const { return NodeLocalRect(transform().parent()); }

Rect RectTransform::localRect() const {
    Rect parent = ParentLocalRect();
    // Anchors 0 to 1 in a parent 1000 wide with a size delta of -40 give 960; a pivot of 0.5 then
    // puts the left edge at -480.
    vec2 size = (anchorMax - anchorMin) * RectSize(parent) + sizeDelta;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

vec2 RectTransform::Reference() const {
    Rect parent = ParentLocalRect();
    vec2 boxMin = parent.min() + anchorMin * RectSize(parent);
    vec2 boxMax = parent.min() + anchorMax * RectSize(parent);
    // With a parent from -500 to 500 and anchors 0.25 and 0.75, the box runs from -250 to 250;
    // pivot 0.5 gives 0 and pivot 1 gives 250.
    return boxMin + (boxMax - boxMin) * pivot;
}

void RectTransform::Sync() const {
    // Parents first: their rectangles and positions feed ours.
    for (Transform* p = transform().parent(); p; p = p->parent()) {
        // A canvas ends the chain, since its rectangle does not come from a rect transform's
        // layout. Otherwise the nearest rect transform syncs its own ancestors in turn.
        if (p->gameObject().GetComponent<Canvas>()) break;
        if (const RectTransform* rt = p->gameObject().GetComponent<RectTransform>()) {
            rt->Sync();
            break;
        }
    }
    Transform& t = transform();
    vec3 local = t.localPosition();
    vec2 current{local.x, local.y};
    const Transform* parent = t.parent();
    bool reparented = synced_ && parent != parent_;
    // The old reference must be used here, before it is recomputed, or a change of layout would be
    // mistaken for a move. If 70 was written with reference 20 and a tween sets 90, the anchored
    // position becomes 70. On the first sync the cached values are zero, so an existing local
    // position is adopted as the anchored one. After a change of parent the local position is
    // ignored.
    if (!reparented && current != written_) anchored_ = current - reference_;   // moved through the Transform
    parent_ = parent;
    synced_ = true;
    reference_ = Reference();
    written_ = reference_ + anchored_;
    if (written_ != current) t.SetLocalPosition({written_.x, written_.y, local.z});
}

vec2 RectTransform::anchoredPosition() const {
    Sync();
    return anchored_;
}

void RectTransform::SetAnchoredPosition(vec2 position) {
    // Refreshes the reference point and the remembered parent, so the position written below is
    // not taken for an outside move at the next sync.
    Sync();
    anchored_ = position;
    written_ = reference_ + anchored_;
    vec3 local = transform().localPosition();
    transform().SetLocalPosition({written_.x, written_.y, local.z});
}

Rect RectTransform::rect() const {
    Sync();
    Rect own = localRect();
    vec2 a = own.min(), b = own.max();
    const Transform* node = &transform();
    for (; node; node = node->parent()) {
        const GameObject& go = node->gameObject();
        if (const Canvas* c = go.GetComponent<Canvas>()) {
            a = c->CanvasToScreen(a);
            b = c->CanvasToScreen(b);
            return RectFromMinMax(glm::min(a, b), glm::max(a, b));
        }
        // Scale and offset apply only at nodes with a rect transform, starting with this one;
        // other objects on the way up are passed through.
        if (go.GetComponent<RectTransform>()) {
            vec2 scale{node->localScale().x, node->localScale().y};
            vec2 offset{node->localPosition().x, node->localPosition().y};
            a = a * scale + offset;
            b = b * scale + offset;
        }
    }
    // No canvas above: screen pixels around the screen centre.
    vec2 centre{float(Screen::width()) * 0.5f, float(Screen::height()) * 0.5f};
    a += centre;
    b += centre;
    // Negative scales swap the corners, so they are sorted to keep width and height from going
    // negative.
    return RectFromMinMax(glm::min(a, b), glm::max(a, b));
}

Canvas* RectTransform::canvas() const { return gameObject().GetComponentInParent<Canvas>(); }

void RectTransform::Stretch(float inset) {
    anchorMin = vec2(0.0f);
    anchorMax = vec2(1.0f);
    pivot = vec2(0.5f);
    sizeDelta = vec2(-2.0f * inset);
    // Comes last because it computes the reference from the fields set above. The size shrinks by
    // twice the inset around a centred pivot: inset 10 in a parent 300 wide leaves 280.
    SetAnchoredPosition(vec2(0.0f));
}

void RectTransform::Place(vec2 anchor, vec2 position, vec2 size) {
    // With both anchors at one point the span is zero, so the size delta is the whole size.
    anchorMin = anchorMax = pivot = anchor;
    sizeDelta = size;
    SetAnchoredPosition(position);
}

}
