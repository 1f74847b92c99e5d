#pragma once
// SplinePositioner: keeps its object at a percent of a path at an offset in the path's
// frame. The setters below place the object at once; a change of the path's points does too;
// fields written directly (spline, motion) take effect in the frame's late update, or at
// once through RebuildImmediate.
#include "engine/core/Component.h"
#include "engine/path/SplineComputer.h"
#include "engine/path/detail/SplineMotion.h"

namespace engine {

class SplinePositioner : public Component {
public:
    Ref<SplineComputer> spline;
    SplineMotion motion;
    /// The path sample at the percent (before the offset).
    SplineSample result;

    ~SplinePositioner() override;

    /// Attaches to a path (null detaches; the object then stays where it is).
    void SetSpline(SplineComputer* computer);
    /// Percent of the path's arc length, clamped to [0, 1].
    void SetPercent(double percent);
    double GetPercent() const { return percent_; }
    /// World units of arc length from the start.
    void SetDistance(float distance);
    void SetOffset(const vec2& offset);
    const vec2& GetOffset() const { return motion.offset; }
    /// Places the object now.
    void RebuildImmediate();

protected:
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void Place();
    void Watch(SplineComputer* computer);
    void OnSplineRebuilt();

    double percent_ = 0.0;
    Ref<SplineComputer> watched_;  // the path whose rebuilds we listen to
    uint64_t seenRevision_ = 0;
    vec2 placedOffset_{0.0f};
    vec3 placedRotationOffset_{0.0f};
};

}
