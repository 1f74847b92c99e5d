#pragma once
// SplineComputer: a path through control points in world space. Places along it are percents
// of its arc length (0 at the first point, 1 at the last), kept in double precision so that a
// long road still resolves millimetres. A sample table, rebuilt whenever the points change,
// maps percent to curve parameter and back.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Color.h"
#include "engine/signal/Signal.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace engine {

/// One control point. Tangents are the Bezier handles as world positions (incoming and
/// outgoing); the other curve types ignore them.
struct SplinePoint {
    enum class Type {
        Broken,          // the two handles are independent
        Smooth,          // the outgoing handle mirrors the incoming one
        SmoothMirrored,  // the outgoing handle mirrors the incoming one (direction and length)
        SmoothFree,      // the outgoing handle keeps its own length along the mirrored direction
    };

    Type type = Type::SmoothMirrored;
    vec3 position{0.0f};
    Color color = Color::White();
    vec3 normal{0.0f, 1.0f, 0.0f};  // the path's up at this point
    float size = 1.0f;
    vec3 tangent{0.0f};
    vec3 tangent2{0.0f};

    SplinePoint() = default;
    explicit SplinePoint(const vec3& p) : position(p), tangent(p), tangent2(p) {}
    SplinePoint(Type t, const vec3& p, const Color& c, const vec3& n, float s, const vec3& t1, const vec3& t2)
        : type(t), position(p), color(c), normal(n), size(s), tangent(t1), tangent2(t2) {}
};

/// The path at one place: position and frame (forward along the path, up from the point
/// normals, right = up x forward), with the interpolated size and colour.
struct SplineSample {
    vec3 position{0.0f};
    vec3 forward{0.0f, 0.0f, 1.0f};
    vec3 up{0.0f, 1.0f, 0.0f};
    vec3 right{1.0f, 0.0f, 0.0f};
    float size = 1.0f;
    Color color = Color::White();
    double percent = 0.0;

    /// The rotation whose forward and up are the sample's.
    quat rotation() const;
};

namespace Spline {
/// Which way along the path a follower travels or a distance is measured.
enum class Direction { Forward = 1, Backward = -1 };
}

class SplineComputer final : public Component {
public:
    enum class Type {
        CatmullRom,  // through every point, tangents from the neighbours
        Hermite = CatmullRom,
        Bezier,      // through every point, shaped by the points' handles
        Linear,      // straight segments
    };

    /// Fired after the points (or the type or sample rate) changed and the table was rebuilt.
    Signal<> onRebuild;

    // ---- points ----
    /// Replaces every point and rebuilds the path. A point with a coordinate that is not a
    /// finite number is refused (logged, false): the path keeps its previous points.
    bool SetPoints(std::vector<SplinePoint> points);
    const std::vector<SplinePoint>& GetPoints() const { return points_; }
    /// Replaces point i; an index past the end appends (filling the gap with copies of the last).
    bool SetPoint(size_t index, const SplinePoint& point);
    /// Throws std::out_of_range for an index past the end.
    const SplinePoint& GetPoint(size_t index) const;
    size_t pointCount() const { return points_.size(); }

    Type type() const { return type_; }
    void SetType(Type type);
    /// Table intervals per segment between two control points (1 to 1000).
    int sampleRate() const { return sampleRate_; }
    void SetSampleRate(int samplesPerSegment);

    /// Increases every time the path changes; followers and positioners watch it.
    uint64_t revision() const { return revision_; }

    // ---- queries (percent by arc length, clamped to [0, 1]) ----
    SplineSample Evaluate(double percent) const;
    void Evaluate(double percent, SplineSample& result) const;
    vec3 EvaluatePosition(double percent) const;
    /// The whole length in world units, from the table.
    double length() const { return length_; }
    /// World length between two percents (the whole path by default).
    float CalculateLength(double from = 0.0, double to = 1.0) const;
    /// The percent of the place on the path nearest to `worldPoint`.
    double Project(const vec3& worldPoint) const;
    void Project(const vec3& worldPoint, SplineSample& result) const;
    /// The percent reached after moving `distance` world units from `fromPercent`, stopping at
    /// either end. A negative distance goes the other way.
    double Travel(double fromPercent, float distance, Spline::Direction direction = Spline::Direction::Forward) const;
    /// The percent at an arc-length distance from the start, and the reverse.
    double DistanceToPercent(double distance) const;
    double PercentToDistance(double percent) const;

    /// Rebuilds the sample table and raises onRebuild (done on every change anyway).
    void Rebuild();

private:
    struct TableEntry {
        double distance;  // arc length from the start
        double t;         // global curve parameter: segment index + local parameter
        vec3 position;
    };
    struct Cubic {
        vec3 p0, c0, c1, p1;  // each segment as a cubic Bezier, whatever the path's type
    };

    vec3 PositionAt(double t) const;
    vec3 DerivativeAt(double t) const;
    void FillSample(double t, double percent, SplineSample& out) const;
    double ParameterAtDistance(double distance) const;
    double DistanceAtParameter(double t) const;
    double ArcLength(double a, double b) const;  // a and b within one segment
    size_t EntryBefore(double t) const;
    size_t segmentCount() const { return points_.size() < 2 ? 0 : points_.size() - 1; }
    Cubic MakeSegment(size_t i) const;
    const Cubic& SegmentAt(double t, float& u) const;

    std::vector<SplinePoint> points_;
    std::vector<Cubic> segments_;
    std::vector<TableEntry> table_;
    double length_ = 0.0;
    Type type_ = Type::CatmullRom;
    int sampleRate_ = 10;
    uint64_t revision_ = 0;
};

}
