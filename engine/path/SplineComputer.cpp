/*
 * Builds a chain of cubic segments from the points and answers queries by distance along it, so
 * equal steps in percent cover equal lengths of path. Two coordinates are in play: the parameter
 * t, whose whole part picks the segment and whose fraction is the place inside it, and the
 * distance from the start. Rebuild fills a table that pairs the two, and must run after each
 * change to points, type or sample rate. Queries turn percent into distance, distance into t, and
 * then evaluate the cubic at t.
 */
#include "engine/path/SplineComputer.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

namespace {

// Five-point Gauss-Legendre nodes and weights on [-1, 1]: exact for the arc length of a
// straight cubic and within a hair of it on the bends a road takes.
constexpr double kGaussX[5] = {0.0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640, 0.9061798459386640};
constexpr double kGaussW[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665, 0.2369268850561891, 0.2369268850561891};

// Percents are fractions from 0 to 1. The test is written as a negation because NaN fails every
// comparison: with p <= 0.0 it would fall through to the last line and come out as 1.
double ClampPercent(double p) {
    if (!(p > 0.0)) return 0.0;  // NaN lands on the start
    return p < 1.0 ? p : 1.0;
}

bool Finite(const vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

vec3 Bezier(const vec3& p0, const vec3& c0, const vec3& c1, const vec3& p1, float u) {
    float v = 1.0f - u;
    return v * v * v * p0 + 3.0f * v * v * u * c0 + 3.0f * v * u * u * c1 + u * u * u * p1;
}

// The derivative with respect to u. Each segment spans one unit of t, so it is equally the
// derivative with respect to t.
vec3 BezierDerivative(const vec3& p0, const vec3& c0, const vec3& c1, const vec3& p1, float u) {
    float v = 1.0f - u;
    return 3.0f * v * v * (c0 - p0) + 6.0f * v * u * (c1 - c0) + 3.0f * u * u * (p1 - c1);
}

// The handle a point puts out toward the next point, by the point's type.
vec3 OutgoingHandle(const SplinePoint& p) {
    switch (p.type) {
    case SplinePoint::Type::Broken:
        return p.tangent2;
    case SplinePoint::Type::SmoothFree: {
        // SmoothFree takes its direction from the incoming handle and its length from tangent2.
        // With the point at x = 0, tangent at -2 and tangent2 five units away, the result is +5.
        // An incoming handle on the point itself gives no direction, so tangent2 is used as it is.
        vec3 back = p.position - p.tangent;
        float len = glm::length(p.tangent2 - p.position);
        float backLen = glm::length(back);
        if (backLen < 1e-6f) return p.tangent2;
        return p.position + back * (len / backLen);
    }
    case SplinePoint::Type::Smooth:
    case SplinePoint::Type::SmoothMirrored:
        break;
    }
    // Mirrors the incoming handle through the point, ignoring tangent2: position 5 and tangent 3
    // give 7.
    return 2.0f * p.position - p.tangent;
}

}

quat SplineSample::rotation() const { return math::LookRotation(forward, up); }

// ---- points --------------------------------------------------------------------------------

bool SplineComputer::SetPoints(std::vector<SplinePoint> points) {
    // All points are checked before anything is replaced, so a refusal leaves the old path whole.
    // A single NaN position would otherwise spread through the running length to every later table
    // entry.
    for (size_t i = 0; i < points.size(); ++i) {
        const SplinePoint& p = points[i];
        if (!Finite(p.position) || !Finite(p.tangent) || !Finite(p.tangent2) || !Finite(p.normal) ||
            !std::isfinite(p.size)) {
            Log::Error("SplineComputer '" + name + "': point " + std::to_string(i) +
                       " has a coordinate that is not a finite number; the path keeps its previous points");
            return false;
        }
    }
    points_ = std::move(points);
    Rebuild();
    return true;
}

bool SplineComputer::SetPoint(size_t index, const SplinePoint& point) {
    // Works on a copy, so a point that SetPoints refuses changes nothing, including the size.
    std::vector<SplinePoint> next = points_;
    // Gaps are filled with copies of the last point: index 5 on a two-point path gives six points,
    // with 2 to 4 equal to point 1. Such repeats can make segments of zero length, which the
    // distance queries have to cope with.
    if (index >= next.size()) next.resize(index + 1, next.empty() ? point : next.back());
    next[index] = point;
    return SetPoints(std::move(next));
}

const SplinePoint& SplineComputer::GetPoint(size_t index) const {
    if (index >= points_.size())
        throw std::out_of_range("SplineComputer::GetPoint: index " + std::to_string(index) + " but the path has " +
                                std::to_string(points_.size()) + " points");
    return points_[index];
}

void SplineComputer::SetType(Type type) {
    // Setting the same type again neither bumps the revision nor notifies listeners.
    if (type == type_) return;
    type_ = type;
    Rebuild();
}

void SplineComputer::SetSampleRate(int samplesPerSegment) {
    int rate = std::clamp(samplesPerSegment, 1, 1000);
    if (rate == sampleRate_) return;
    sampleRate_ = rate;
    Rebuild();
}

// ---- curve ---------------------------------------------------------------------------------

SplineComputer::Cubic SplineComputer::MakeSegment(size_t i) const {
    const size_t n = points_.size();
    Cubic c;
    c.p0 = points_[i].position;
    c.p1 = points_[i + 1].position;
    switch (type_) {
    case Type::Linear:
        // Handles at one and two thirds make the cubic a straight line travelled at constant
        // speed.
        c.c0 = c.p0 + (c.p1 - c.p0) / 3.0f;
        c.c1 = c.p0 + (c.p1 - c.p0) * (2.0f / 3.0f);
        break;
    case Type::Bezier:
        c.c0 = OutgoingHandle(points_[i]);
        c.c1 = points_[i + 1].tangent;
        break;
    case Type::CatmullRom: {
        // The ends continue the first and last segments straight on.
        vec3 before = i > 0 ? points_[i - 1].position : 2.0f * c.p0 - c.p1;
        vec3 after = i + 2 < n ? points_[i + 2].position : 2.0f * c.p1 - c.p0;
        // A third of the Catmull-Rom tangent, which is half the span between the neighbours. For a
        // first segment from 0 to 6, before is -6 and the handle lands on 2, a third of the way
        // along.
        c.c0 = c.p0 + (c.p1 - before) / 6.0f;
        c.c1 = c.p1 - (after - c.p0) / 6.0f;
        break;
    }
    }
    return c;
}

// Needs at least one segment, which callers check first. A whole t belongs to the segment that
// starts there, except at the very end: with two segments, t = 2 gives segment 1 with u = 1.
const SplineComputer::Cubic& SplineComputer::SegmentAt(double t, float& u) const {
    size_t i = std::min(size_t(std::max(t, 0.0)), segments_.size() - 1);
    u = float(std::clamp(t - double(i), 0.0, 1.0));
    return segments_[i];
}

vec3 SplineComputer::PositionAt(double t) const {
    if (segments_.empty()) return points_.empty() ? vec3(0.0f) : points_[0].position;
    float u;
    const Cubic& c = SegmentAt(t, u);
    return Bezier(c.p0, c.c0, c.c1, c.p1, u);
}

vec3 SplineComputer::DerivativeAt(double t) const {
    if (segments_.empty()) return vec3(0.0f);
    float u;
    const Cubic& c = SegmentAt(t, u);
    return BezierDerivative(c.p0, c.c0, c.c1, c.p1, u);
}

double SplineComputer::ArcLength(double a, double b) const {
    // Both ends inside one segment (the table never straddles one).
    double half = 0.5 * (b - a), mid = 0.5 * (a + b), sum = 0.0;
    // The nodes are mapped from [-1, 1] onto [a, b] and lie strictly inside it, so an interval
    // ending on a joint does not sample the next segment. The weights sum to 2: at a constant
    // speed of 6 from 0 to 0.5, half is 0.25 and the length is 6 * 2 * 0.25 = 3.
    for (int k = 0; k < 5; ++k) sum += kGaussW[k] * double(glm::length(DerivativeAt(mid + half * kGaussX[k])));
    return sum * half;
}

void SplineComputer::Rebuild() {
    table_.clear();
    segments_.clear();
    length_ = 0.0;
    const size_t segments = segmentCount();
    if (segments > 0) {
        segments_.reserve(segments);
        // The segments must be complete before the table loop, because ArcLength and PositionAt
        // read them.
        for (size_t i = 0; i < segments; ++i) segments_.push_back(MakeSegment(i));
        table_.reserve(segments * size_t(sampleRate_) + 1);
        // The start gets its own entry and each step adds its end: two segments at a rate of 10
        // make 21 entries.
        table_.push_back({0.0, 0.0, segments_[0].p0});
        for (size_t i = 0; i < segments; ++i) {
            for (int k = 1; k <= sampleRate_; ++k) {
                double t0 = double(i) + double(k - 1) / sampleRate_;
                double t1 = double(i) + double(k) / sampleRate_;
                length_ += ArcLength(t0, t1);
                table_.push_back({length_, t1, PositionAt(t1)});
            }
        }
    }
    // Raised last, so listeners that query the path in their handler see the finished curve. An
    // emptied path is announced too.
    ++revision_;
    onRebuild.Raise();
}

// At a rate of 10, t = 1.37 scales to 13.7 and gives entry 13, at t = 1.3. The cap at size - 2
// ensures that entry k + 1 exists; the table must hold at least two entries.
size_t SplineComputer::EntryBefore(double t) const {
    // Table entries are evenly spaced in parameter.
    double scaled = t * sampleRate_;
    size_t k = scaled <= 0.0 ? 0 : size_t(scaled);
    return std::min(k, table_.size() - 2);
}

double SplineComputer::DistanceAtParameter(double t) const {
    if (table_.size() < 2) return 0.0;
    size_t k = EntryBefore(t);
    double t0 = table_[k].t;
    // Keeps the integral inside the chosen interval even when rounding in EntryBefore picks a
    // neighbour of the right one.
    double t1 = std::clamp(t, t0, table_[k + 1].t);
    return table_[k].distance + ArcLength(t0, t1);
}

double SplineComputer::ParameterAtDistance(double distance) const {
    if (table_.size() < 2) return 0.0;
    if (distance <= 0.0) return 0.0;
    if (distance >= length_) return table_.back().t;
    // Finds the first entry beyond the distance; the one before it opens the interval. With
    // distances 0, 2 and 4, asking for 3 finds entry 2 and so k = 1. Entries of equal distance are
    // skipped past, which steps over segments of zero length.
    auto it = std::upper_bound(table_.begin(), table_.end(), distance,
                               [](double d, const TableEntry& e) { return d < e.distance; });
    size_t k = size_t(it - table_.begin());
    k = std::clamp<size_t>(k, 1, table_.size() - 1) - 1;
    const TableEntry& a = table_[k];
    const TableEntry& b = table_[k + 1];
    double span = b.distance - a.distance;
    if (span <= 1e-12) return a.t;
    // Start from the straight-line guess inside the interval and let Newton's method put the
    // parameter exactly where the arc length says, so followers move at their true speed.
    double t = a.t + (b.t - a.t) * (distance - a.distance) / span;
    for (int iter = 0; iter < 4; ++iter) {
        double err = a.distance + ArcLength(a.t, t) - distance;
        if (std::abs(err) < 1e-7 * (1.0 + distance)) break;  // well under a float's step here
        // Speed is distance per unit of t, so err / speed is the Newton correction. Where the
        // curve stalls the division would blow up, and the current guess is kept.
        double speed = glm::length(DerivativeAt(t));
        if (speed < 1e-9) break;
        // Held inside the interval because ArcLength is valid only within one segment.
        double next = std::clamp(t - err / speed, a.t, b.t);
        if (std::abs(next - t) < 1e-12) {
            t = next;
            break;
        }
        t = next;
    }
    return t;
}

void SplineComputer::FillSample(double t, double percent, SplineSample& out) const {
    out.percent = percent;
    if (points_.empty()) {
        out.position = vec3(0.0f);
        out.forward = vec3(0, 0, 1);
        out.up = vec3(0, 1, 0);
        out.right = vec3(1, 0, 0);
        out.size = 1.0f;
        out.color = Color::White();
        return;
    }
    const size_t segments = segmentCount();
    // A single point has no segment: a and b are then the same point with u = 0, and forward ends
    // up as +Z.
    size_t i = segments == 0 ? 0 : std::min(size_t(std::max(t, 0.0)), segments - 1);
    float u = segments == 0 ? 0.0f : float(std::clamp(t - double(i), 0.0, 1.0));
    const SplinePoint& a = points_[i];
    const SplinePoint& b = points_[segments == 0 ? 0 : i + 1];

    out.position = PositionAt(t);

    vec3 forward = DerivativeAt(t);
    if (glm::length(forward) < 1e-6f) {
        // A handle sitting on its point stalls the curve there: look a little either side.
        double h = 1e-3;
        forward = PositionAt(std::min(t + h, double(segments))) - PositionAt(std::max(t - h, 0.0));
    }
    // If even the nearby positions coincide, the chord between the two points gives the direction.
    if (glm::length(forward) < 1e-6f && segments > 0) forward = b.position - a.position;
    forward = glm::length(forward) < 1e-6f ? vec3(0, 0, 1) : glm::normalize(forward);

    vec3 up = a.normal + (b.normal - a.normal) * u;
    if (glm::length(up) < 1e-6f) up = vec3(0, 1, 0);
    // Removes the part of up that lies along forward, so the frame is perpendicular even where the
    // blended normal leans along the path.
    up = up - glm::dot(up, forward) * forward;
    if (glm::length(up) < 1e-6f) {
        // The path runs along its own normal (straight up or down): any perpendicular will do.
        up = glm::cross(forward, std::abs(forward.x) < 0.9f ? vec3(1, 0, 0) : vec3(0, 0, 1));
    }
    up = glm::normalize(up);

    out.forward = forward;
    out.up = up;
    // This order makes up +Y and forward +Z give right +X, as in the empty-path case. It needs no
    // normalizing, since both inputs are unit length and perpendicular.
    out.right = glm::cross(up, forward);
    // Size and color blend by u, not by distance, so they need not change evenly along a curved
    // segment.
    out.size = a.size + (b.size - a.size) * u;
    out.color = Color::Lerp(a.color, b.color, u);
}

// ---- queries -------------------------------------------------------------------------------

SplineSample SplineComputer::Evaluate(double percent) const {
    SplineSample s;
    Evaluate(percent, s);
    return s;
}

void SplineComputer::Evaluate(double percent, SplineSample& result) const {
    percent = ClampPercent(percent);
    // On a path of length 40, percent 0.25 means the place 10 units along, wherever that falls
    // among the points.
    FillSample(ParameterAtDistance(percent * length_), percent, result);
}

vec3 SplineComputer::EvaluatePosition(double percent) const {
    return PositionAt(ParameterAtDistance(ClampPercent(percent) * length_));
}

float SplineComputer::CalculateLength(double from, double to) const {
    from = ClampPercent(from);
    to = ClampPercent(to);
    // Percent is already proportional to distance, so nothing is integrated: 0.25 to 0.75 of 40 is
    // 20, in either order.
    return float(std::abs(to - from) * length_);
}

double SplineComputer::DistanceToPercent(double distance) const {
    if (length_ <= 0.0) return 0.0;
    return ClampPercent(distance / length_);
}

double SplineComputer::PercentToDistance(double percent) const { return ClampPercent(percent) * length_; }

double SplineComputer::Travel(double fromPercent, float distance, Spline::Direction direction) const {
    if (length_ <= 0.0) return ClampPercent(fromPercent);
    // Stops at the ends instead of wrapping: on a length of 40, going 20 forward from 0.75 with a
    // direction value of 1 reaches 50, which is clamped to 1.
    double d = PercentToDistance(fromPercent) + double(distance) * double(int(direction));
    return ClampPercent(d / length_);
}

double SplineComputer::Project(const vec3& worldPoint) const {
    if (table_.size() < 2 || length_ <= 0.0) return 0.0;
    // The nearest table chord gives the neighbourhood and a first guess; Gauss-Newton steps on
    // the curve itself then settle on the foot of the perpendicular.
    size_t best = 0;
    float bestDist = INFINITY, bestS = 0.0f;
    vec3 prev = table_[0].position;
    for (size_t k = 0; k + 1 < table_.size(); ++k) {
        vec3 next = table_[k + 1].position;
        vec3 chord = next - prev;
        float len2 = glm::dot(chord, chord);
        // The nearest place on the chord as a fraction, 0 for a chord without length. For a chord
        // from (0, 0) to (10, 0) and a point at (3, 4), s is 0.3 and the squared distance 16.
        float s = len2 > 0.0f ? std::clamp(glm::dot(worldPoint - prev, chord) / len2, 0.0f, 1.0f) : 0.0f;
        vec3 d = prev + chord * s - worldPoint;
        float dist = glm::dot(d, d);
        // Strictly less, so the earliest of several equally near places wins.
        if (dist < bestDist) {
            bestDist = dist;
            best = k;
            bestS = s;
        }
        prev = next;
    }
    // The search may move one interval to either side of the best chord, since the true foot can
    // lie just past a table entry. The limits also stop it from jumping to a distant part of the
    // path.
    const double lo = table_[best > 0 ? best - 1 : 0].t;
    const double hi = table_[std::min(best + 2, table_.size() - 1)].t;
    double t = table_[best].t + (table_[best + 1].t - table_[best].t) * double(bestS);
    for (int iter = 0; iter < 8; ++iter) {
        vec3 along = DerivativeAt(t);
        double speed2 = double(glm::dot(along, along));
        if (speed2 < 1e-12) break;
        // Projects the remaining offset onto the tangent and moves t by that much; at the foot of
        // the perpendicular the dot product is zero.
        double next = std::clamp(t - double(glm::dot(PositionAt(t) - worldPoint, along)) / speed2, lo, hi);
        if (std::abs(next - t) < 1e-12) break;
        t = next;
    }
    // Converts t through distance, so the percent can go straight back into Evaluate.
    return ClampPercent(DistanceAtParameter(t) / length_);
}

void SplineComputer::Project(const vec3& worldPoint, SplineSample& result) const { Evaluate(Project(worldPoint), result); }

}
