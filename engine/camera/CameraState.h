#pragma once
// What a virtual camera hands to the real one: where it stands, where it looks, its lens.
#include "engine/core/Math.h"

namespace engine {

/// The steps of a virtual camera's pipeline, in the order they run each frame. Extensions
/// get a callback after each of them.
enum class CameraStage {
    Body,      // places the camera (follow offset)
    Aim,       // turns it (look at)
    Noise,     // shakes it
    Finalize,  // last chance for extensions, after everything else
};

struct CameraState {
    vec3 position{0.0f};                          // world position
    quat orientation{1.0f, 0.0f, 0.0f, 0.0f};     // world rotation; the camera looks along its +z
    float fieldOfView = 60.0f;                    // vertical, degrees
    float nearClipPlane = 0.3f;                   // world units
    float farClipPlane = 1000.0f;
};

}
