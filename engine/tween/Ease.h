#pragma once
// Easing functions and curves for tweens. Default easing of every tween: OutQuad.
#include "engine/tween/InlineVector.h"

#include <span>

namespace engine {

enum class Ease {
    Linear, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart, InQuint, OutQuint, InOutQuint, InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc, InElastic, OutElastic, InOutElastic, InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce
};

/// Eased progress for t in [0, 1] (elastic and back ease may leave [0, 1] in between).
float Evaluate(Ease ease, float t);

struct Keyframe {
    float time = 0, value = 0;
    float inTangent = 0, outTangent = 0;
};

/// The value at `time` of the curve through `keys` (in time order): cubic Hermite segments,
/// clamped outside the first and last key; 0 when there are no keys.
float EvaluateCurve(std::span<const Keyframe> keys, float time);

/// A curve of keyframes with cubic Hermite segments (the designer's easing curves). The keys of
/// a usual curve (up to four) live in the curve itself, so copying it asks nothing of the heap.
class AnimationCurve {
public:
    using Keys = InlineVector<Keyframe, 4>;
    Keys keys;

    AnimationCurve() = default;
    explicit AnimationCurve(Keys k) : keys(std::move(k)) {}
    static AnimationCurve Linear(float t0 = 0, float v0 = 0, float t1 = 1, float v1 = 1);
    static AnimationCurve EaseInOut(float t0 = 0, float v0 = 0, float t1 = 1, float v1 = 1);
    static AnimationCurve Constant(float t0, float t1, float value);

    /// Value at `time`; clamps outside the first and last key; 0 when there are no keys.
    float Evaluate(float time) const;
};

}
