#pragma once
// The top of the run screen that the heads-up display covers (the level and coin pills and
// the progress bar), and the labels in the world that keep out of it: the boss's number,
// high up in the finale view, moves down just enough to stay readable below the display.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <vector>

namespace engine {
class RectTransform;
class TextLabel;
}

/// The heads-up display's band along the top of the screen.
class HudBand : public engine::Behaviour {
public:
    /// What the band is made of; hidden parts do not count.
    std::vector<engine::Ref<engine::RectTransform>> parts;

    /// The run screen's band, or none.
    static HudBand* Current();
    /// The lowest edge of the shown parts, screen pixels from the bottom; the screen's height
    /// when none is shown.
    float Bottom() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

/// Keeps a world label below the heads-up display's band: each frame, when the label would
/// reach into the band, it is lowered on the screen (along the camera's up axis) to just
/// below it; otherwise it stands where its own offset puts it.
class ClearOfHud : public engine::Behaviour {
public:
    engine::Ref<engine::TextLabel> label;   // one on this object when none is set
    float margin = 12.0f;                   // screen pixels between the label and the band

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    engine::vec3 ownOffset_{0.0f};   // the label's offset as authored
};
