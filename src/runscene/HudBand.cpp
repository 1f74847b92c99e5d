/*
 * Measures a world label and the display's band in screen pixels and turns the overlap back into
 * world units. The band registers itself in one shared reference while enabled; ClearOfHud reads
 * it in LateUpdate and shifts its label from the offset that Awake saved.
 */
#include "runscene/HudBand.h"

#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/TextLabel.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace {
engine::Ref<HudBand> g_current;
}

HudBand* HudBand::Current() { return g_current.get(); }

void HudBand::OnEnable() { g_current = *this; }

void HudBand::OnDisable() {
    // Another band may have registered since, and its entry must survive this one going away.
    if (g_current.get() == this) g_current = {};
}

float HudBand::Bottom() const {
    float bottom = float(engine::Screen::height());
    for (const auto& part : parts)
        if (part && part->gameObject().activeInHierarchy()) bottom = std::min(bottom, part->rect().y);
    return bottom;
}

void ClearOfHud::Awake() {
    if (!label) label = GetComponent<engine::TextLabel>();
    if (label) ownOffset_ = label->offset;
}

void ClearOfHud::LateUpdate() {
    if (!label) return;
    // Starting again from the saved offset keeps the shifts of successive frames from adding up,
    // and leaves the label in its own place on the early returns below.
    label->offset = ownOffset_;
    const HudBand* band = HudBand::Current();
    const engine::Camera* camera = engine::Camera::main();
    if (!band || !camera || engine::Screen::height() <= 0) return;
    const engine::vec3 at = transform().position() + ownOffset_;
    const engine::vec3 screen = camera->WorldToScreenPoint(at);
    if (screen.z <= camera->nearClipPlane) return;   // behind the camera
    // World units per pixel at the label's depth, and the label's half height on screen.
    const float perPixel = 2.0f * screen.z * std::tan(0.5f * camera->fieldOfView * engine::math::kDeg2Rad) /
                           float(engine::Screen::height());
    const float halfHeight = 0.5f * label->size * (1.0f + 2.0f * label->outlineWidth) / perPixel;
    // With the band's edge at 1700 and a margin of 12 the limit is 1688; a label centred at 1680
    // with half height 20 reaches 1700, so it moves down 12 pixels.
    const float over = screen.y + halfHeight - (band->Bottom() - margin);
    if (over <= 0.0f) return;
    const engine::vec3 up = camera->transform().rotation() * engine::vec3(0.0f, 1.0f, 0.0f);
    label->offset = ownOffset_ - up * (over * perPixel);
}
