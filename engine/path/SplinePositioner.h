#pragma once
// SplinePositioner: keeps its object at a percent of a path at an offset in the path's
// frame. It places the object at once when its percent, offset or path is set through the
// operations below, and again whenever the path or the fields change.
#include "engine/core/Component.h"
#include "engine/path/SplineComputer.h"
#include "engine/path/SplineMotion.h"

namespace engine {

class SplinePositioner : public Component {
public:
    Ref<SplineComputer> spline;
    SplineMotion motion;
    /// The path sample at the percent (before the offset).
    SplineSample result;

    void SetSpline(SplineComputer* computer);
    void SetPercent(double percent);
    double GetPercent() const { return percent_; }
    void SetDistance(float distance);
    void SetOffset(const vec2& offset);
    /// Places the object now (after writing fields directly).
    void RebuildImmediate();

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    void Place();

    double percent_ = 0.0;
    uint64_t seenRevision_ = ~uint64_t(0);
    const SplineComputer* seenSpline_ = nullptr;
    vec2 seenOffset_{0.0f};
    double seenPercent_ = -1.0;
};

}
