#pragma once
// How a follower or positioner applies a path sample to its transform.
#include "engine/core/Math.h"

namespace engine {

class Transform;
struct SplineSample;

struct SplineMotion {
    vec2 offset{0.0f};             // world units in the path's frame: x along right, y along up
    vec3 rotationOffset{0.0f};     // Euler degrees added after the path's rotation
    bool applyPosition = true;
    bool applyRotation = true;     // false: the object keeps its own rotation

    /// The sample's position moved by the offset.
    vec3 OffsetPosition(const SplineSample& sample) const;
    void Apply(const SplineSample& sample, Transform& target) const;

    bool operator==(const SplineMotion&) const = default;
};

}
