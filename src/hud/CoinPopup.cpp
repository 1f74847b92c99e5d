/*
 * Makes a self-contained coin label that moves, fades and destroys itself. Spawn builds the object
 * and records where it starts; Update then works out height and opacity from its age alone, so
 * frame length does not change the path.
 */
#include "hud/CoinPopup.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/TextLabel.h"
#include "hud/ShortCount.h"

#include <algorithm>

namespace Quarrow::Hud {

CoinPopup& CoinPopup::Spawn(engine::vec3 at, int coins) {
    engine::GameObject& go = engine::GameObject::Create("CoinPopup");
    go.transform().SetPosition(at + engine::vec3(0.0f, 1.4f, 0.0f));
    auto& label = go.AddComponent<engine::TextLabel>("+" + ShortCount(coins));
    label.color = engine::Color::Hex(0xFFC83D);
    label.outlineColor = engine::Color(0.45f, 0.25f, 0.0f, 0.9f);
    label.size = 0.42f;
    label.alwaysOnTop = true;
    auto& popup = go.AddComponent<CoinPopup>();
    popup.label = label;
    // Taken after the object is placed. Update sets the position from start_ each frame, so
    // without this the popup would rise from the world's origin.
    popup.start_ = go.transform().position();
    return popup;
}

void CoinPopup::Update() {
    age_ += engine::Time::deltaTime();
    // The floor of 0.01 avoids a division by zero when life is 0.
    const float u = std::clamp(age_ / std::max(0.01f, life), 0.0f, 1.0f);
    // Quick up, then easing off, as a coin tossed.
    const float up = 1.0f - (1.0f - u) * (1.0f - u);
    transform().SetPosition(start_ + engine::vec3(0.0f, rise * up, 0.0f));
    if (label) {
        // Opaque for the first half, then linear to 0: at u = 0.75 the text is at 0.5 and the
        // outline at 0.45.
        label->color.a = u < 0.5f ? 1.0f : 1.0f - (u - 0.5f) * 2.0f;
        label->outlineColor.a = 0.9f * label->color.a;
    }
    if (u >= 1.0f) engine::Object::Destroy(&gameObject());
}

}
