/*
 * Gives the path classes minimal bodies that store values but work out no curve. A point change
 * advances the revision and raises onRebuild. Evaluate yields a default sample carrying just the
 * percent asked for, length and distance queries answer 0, and the follower and positioner methods
 * never touch a transform.
 */
#include "engine/path/SplineComputer.h"
#include "engine/path/SplineFollower.h"
#include "engine/path/SplinePositioner.h"

namespace engine {

quat SplineSample::rotation() const { return math::LookRotation(forward, up); }

void SplineComputer::SetPoints(std::vector<SplinePoint> points) { points_ = std::move(points); ++revision_; onRebuild.Raise(); }
void SplineComputer::SetPoint(size_t index, const SplinePoint& point) {
    // Growing fills the gap with the old last point: with two points, index 4 gives five, where 2
    // and 3 copy point 1 and 4 takes the new one. An empty path is filled with the new point
    // itself.
    if (index >= points_.size()) points_.resize(index + 1, points_.empty() ? point : points_.back());
    points_[index] = point;
    // Advanced before the signal, so a listener that compares revisions already sees the change.
    ++revision_;
    onRebuild.Raise();
}
const SplinePoint& SplineComputer::GetPoint(size_t index) const { return points_.at(index); }
void SplineComputer::SetType(Type type) { type_ = type; }
void SplineComputer::SetSampleRate(int samplesPerSegment) { sampleRate_ = samplesPerSegment; }
SplineSample SplineComputer::Evaluate(double percent) const { SplineSample s; Evaluate(percent, s); return s; }
// The whole sample is reset first, so a reused one keeps nothing from an earlier call: position at
// the origin, forward along +z, up along +y.
void SplineComputer::Evaluate(double percent, SplineSample& result) const { result = {}; result.percent = percent; }
vec3 SplineComputer::EvaluatePosition(double percent) const { return Evaluate(percent).position; }
float SplineComputer::CalculateLength(double, double) const { return 0.0f; }
double SplineComputer::Project(const vec3&) const { return 0.0; }
// Project answers 0 for every point, so this always samples the start.
void SplineComputer::Project(const vec3& p, SplineSample& result) const { Evaluate(Project(p), result); }
double SplineComputer::Travel(double fromPercent, float, Spline::Direction) const { return fromPercent; }
double SplineComputer::DistanceToPercent(double) const { return 0.0; }
double SplineComputer::PercentToDistance(double) const { return 0.0; }
void SplineComputer::Rebuild() {}

vec3 SplineMotion::OffsetPosition(const SplineSample& sample) const { return sample.position; }
void SplineMotion::Apply(const SplineSample&, Transform&) const {}

void SplineFollower::SetSpline(SplineComputer* computer) { spline = computer; }
void SplineFollower::SetPercent(double percent) { percent_ = percent; }
void SplineFollower::SetDistance(float) {}
void SplineFollower::Move(float) {}
void SplineFollower::RebuildImmediate() {}
void SplineFollower::Start() {}
void SplineFollower::FixedUpdate() {}
void SplineFollower::Update() {}
void SplineFollower::LateUpdate() {}

void SplinePositioner::SetSpline(SplineComputer* computer) { spline = computer; }
void SplinePositioner::SetPercent(double percent) { percent_ = percent; }
void SplinePositioner::SetDistance(float) {}
void SplinePositioner::SetOffset(const vec2& offset) { motion.offset = offset; }
void SplinePositioner::RebuildImmediate() {}
void SplinePositioner::Awake() {}
void SplinePositioner::LateUpdate() {}

}
