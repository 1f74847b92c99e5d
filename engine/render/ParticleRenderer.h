#pragma once
// How the renderer draws the ParticleEffect on the same object. Without one, particles are
// soft discs blended by alpha at their own size.
#include "engine/core/Component.h"

namespace engine {

enum class ParticleBlend { Alpha, Additive };

class ParticleRenderer : public Component {
public:
    ParticleBlend blend = ParticleBlend::Alpha;
    float sizeScale = 1.0f;   // multiplies every particle's size

    ParticleRenderer() = default;
    explicit ParticleRenderer(ParticleBlend b) : blend(b) {}
};

}
