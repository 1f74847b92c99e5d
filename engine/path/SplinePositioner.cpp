/*
 * Holds an object at a fixed percent of a path and places it again when something it depends on
 * changes. Setters and the path's onRebuild signal call Place directly, while LateUpdate compares
 * fields and the path's revision with what Place last recorded. Place also moves the subscription
 * to the current path through Watch.
 */
#include "engine/path/SplinePositioner.h"

#include "engine/core/Transform.h"

#include <cmath>

namespace engine {

namespace {
double Sanitize(double p) {
    // NaN fails the comparison too and becomes 0.
    if (!(p > 0.0)) return 0.0;
    return p < 1.0 ? p : 1.0;
}
}

SplinePositioner::~SplinePositioner() { Watch(nullptr); }

void SplinePositioner::SetSpline(SplineComputer* computer) {
    spline = computer;
    Place();
}

void SplinePositioner::SetPercent(double percent) {
    percent_ = Sanitize(percent);
    Place();
}

void SplinePositioner::SetDistance(float distance) {
    SplineComputer* s = spline.get();
    percent_ = s ? s->DistanceToPercent(distance) : 0.0;
    Place();
}

void SplinePositioner::SetOffset(const vec2& offset) {
    motion.offset = offset;
    Place();
}

void SplinePositioner::RebuildImmediate() { Place(); }

void SplinePositioner::LateUpdate() {
    SplineComputer* s = spline.get();
    if (s != watched_.get() || (s && s->revision() != seenRevision_) || motion.offset != placedOffset_ ||
        motion.rotationOffset != placedRotationOffset_)
        Place();
}

void SplinePositioner::OnDestroy() { Watch(nullptr); }

void SplinePositioner::Watch(SplineComputer* computer) {
    SplineComputer* old = watched_.get();
    // Teardown can ask for null twice, from OnDestroy and the destructor; the second call ends
    // here.
    if (old == computer) return;
    if (old) old->onRebuild.Unsubscribe(this, &SplinePositioner::OnSplineRebuilt);
    watched_ = computer;
    if (computer) computer->onRebuild.Subscribe(this, &SplinePositioner::OnSplineRebuilt);
}

void SplinePositioner::OnSplineRebuilt() { Place(); }

void SplinePositioner::Place() {
    SplineComputer* s = spline.get();
    Watch(s);
    // Recorded before the null check, so a positioner without a path does not place again every
    // late update.
    placedOffset_ = motion.offset;
    placedRotationOffset_ = motion.rotationOffset;
    if (!s) return;
    seenRevision_ = s->revision();
    s->Evaluate(percent_, result);
    motion.Apply(result, transform());
}

}
