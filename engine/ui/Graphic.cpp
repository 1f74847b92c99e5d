#include "engine/ui/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

Rect Graphic::screenRect() const {
    // The nearest rect transform on the object or above; a bare graphic fills its parent.
    for (const Transform* node = &transform(); node; node = node->parent()) {
        const GameObject& go = node->gameObject();
        if (const RectTransform* rt = go.GetComponent<RectTransform>()) return rt->rect();
        if (const Canvas* c = go.GetComponent<Canvas>()) return c->pixelRect();
    }
    return {0, 0, float(Screen::width()), float(Screen::height())};
}

}
