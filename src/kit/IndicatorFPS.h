#pragma once
// A frame-rate read-out in the top-left corner: "FPS: n", n the frames a second the last
// frame's time gives, truncated.
#include "engine/core/Component.h"
#include "engine/core/Color.h"

namespace Palvane::Utilities {

class IndicatorFPS : public engine::Behaviour {
public:
    engine::Color color = engine::Color(1.0f, 1.0f, 1.0f, 1.0f);
    int fontSize = 10;   // screen pixels, at least 1

    /// The frames a second of a frame `frameTime` seconds long (0 for a frame that took no time).
    static int FramesPerSecond(float frameTime);

protected:
    void OnGUI() override;
};

}
