#pragma once
// The scene's light, ambient, fog and background. A scene adds one to any object; without
// one the renderer uses these defaults (a warm sun, a blue sky gradient, light fog).
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Color.h"

namespace engine {

class RenderSettings : public Component {
public:
    vec3 sunDirection = glm::normalize(vec3(-0.35f, -0.85f, 0.4f));   // the way light travels
    Color sunColor = Color(1.0f, 0.93f, 0.8f);
    float sunIntensity = 0.55f;
    Color ambientSky = Color(0.52f, 0.56f, 0.66f);      // light from above
    Color ambientEquator = Color(0.44f, 0.43f, 0.46f);  // from the horizon
    Color ambientGround = Color(0.3f, 0.28f, 0.26f);    // from below
    bool fog = true;
    Color fogColor = Color(0.73f, 0.84f, 0.95f);
    float fogStart = 40.0f;    // world units from the camera
    float fogEnd = 140.0f;
    Color clearColor = Color(0.73f, 0.84f, 0.95f);
    float shadowStrength = 0.35f;   // darkness of the blob shadows at their centre, 0..1
    float shadowPlaneHeight = 0.0f; // world y of the ground the blob shadows lie on

    /// The settings of the active scene (the first one found), or null.
    static RenderSettings* Find();
    /// Defaults used when the scene has none.
    static const RenderSettings& Defaults();

};

}
