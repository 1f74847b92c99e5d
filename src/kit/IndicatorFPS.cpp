#include "kit/IndicatorFPS.h"

#include "engine/core/Time.h"
#include "engine/ui/GUI.h"

#include <algorithm>
#include <string>

namespace Palvane::Utilities {

int IndicatorFPS::FramesPerSecond(float frameTime) {
    // A paused game (time scale 0) has frames of no time: it shows 0 rather than infinity.
    if (!(frameTime > 0.0f)) return 0;
    return int(std::min(1.0f / frameTime, 1.0e6f));
}

void IndicatorFPS::OnGUI() {
    engine::GUI::color = color;
    engine::GUI::skin().label.fontSize = std::max(fontSize, 1);
    engine::GUILayout::Label("FPS: " + std::to_string(FramesPerSecond(engine::Time::deltaTime())));
}

}
