/*
 * Moves and turns a transform to match a path sample, with either half able to be switched off.
 */
#include "engine/path/detail/SplineMotion.h"

#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"

namespace engine {

vec3 SplineMotion::OffsetPosition(const SplineSample& sample) const {
    return sample.position + sample.right * offset.x + sample.up * offset.y;
}

void SplineMotion::Apply(const SplineSample& sample, Transform& target) const {
    if (applyPosition) target.SetPosition(OffsetPosition(sample));
    if (applyRotation) {
        quat q = sample.rotation();
        // Multiplied on the right, the offset turns about the sample's own axes, not the world's.
        if (rotationOffset != vec3(0.0f)) q = q * math::Euler(rotationOffset);
        target.SetRotation(q);
    }
}

}
