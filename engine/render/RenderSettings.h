#pragma once
// The scene's light, ambient, fog and background. A scene adds one to any object; without
// one the renderer uses these defaults (a warm sun, a blue sky gradient, light fog).
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Color.h"

namespace engine {

class RenderSettings : public Component {
public:
    vec3 sunDirection = glm::normalize(vec3(-0.35f, -0.85f, 0.4f));   // the way light travels
    Color sunColor = Color(1.0f, 0.93f, 0.8f);
    float sunIntensity = 0.75f;
    Color ambientSky = Color(0.62f, 0.72f, 0.9f);       // light from above
    Color ambientEquator = Color(0.55f, 0.55f, 0.6f);   // from the horizon
    Color ambientGround = Color(0.38f, 0.34f, 0.32f);   // from below
    bool fog = true;
    Color fogColor = Color(0.73f, 0.84f, 0.95f);
    float fogStart = 40.0f;    // world units from the camera
    float fogEnd = 140.0f;
    Color clearColor = Color(0.73f, 0.84f, 0.95f);
    float shadowStrength = 0.35f;   // darkness of the blob shadows at their centre, 0..1

    /// The settings of the active scene (the first one found), or null.
    static RenderSettings* Find();
    /// Defaults used when the scene has none.
    static const RenderSettings& Defaults();

    bool receivesFrameCallbacks() const override { return false; }
};

}
