/*
 * Checks paths by their results: places, lengths, frames, projection and travel, on straight roads
 * with known answers and on a bending curve. MakePath builds each filled path, setting its type
 * before its points, inside the world that the fixture holds. Percent runs from 0 to 1 as a share
 * of arc length, so on a straight road it is z divided by the length, and many expected numbers
 * follow from that. The last tests cover degenerate input, refused points and the rebuild signal.
 */
#include "PathTestSupport.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace engine;
using namespace pathtest;

namespace {

struct SplineComputerTest : ::testing::Test {
    World world;
};

}

// The road of every level: percent p is p x length along +z, with the frame x right, y up.
TEST_F(SplineComputerTest, StraightRoadMapsPercentToForwardDistance) {
    // RoadPoints lays 3, 6 and 36 points for these sizes, so the point spacing differs while the
    // expected mapping stays the same.
    for (int mapSize : {30, 95, 1000}) {
        for (auto type : {SplineComputer::Type::CatmullRom, SplineComputer::Type::Linear}) {
            auto& road = MakePath(RoadPoints(mapSize), type);
            EXPECT_NEAR(road.CalculateLength(), float(mapSize), 1e-3f * float(mapSize)) << mapSize;
            for (double p : {0.0, 0.125, 0.5, 0.9999, 1.0}) {
                SplineSample s = road.Evaluate(p);
                ExpectNear(s.position, vec3(0, 0, float(p) * float(mapSize)), 1e-3f, "position");
                ExpectNear(s.forward, vec3(0, 0, 1), 1e-5f, "forward");
                ExpectNear(s.up, vec3(0, 1, 0), 1e-5f, "up");
                ExpectNear(s.right, vec3(1, 0, 0), 1e-5f, "right");
                EXPECT_EQ(s.percent, p);
                ExpectNear(s.rotation() * vec3(0, 0, 1), vec3(0, 0, 1), 1e-5f, "rotation");
            }
        }
    }
}

// Handles bunched at the far end make the curve parameter race then crawl; percent must not.
TEST_F(SplineComputerTest, PercentFollowsArcLengthNotCurveParameter) {
    std::vector<SplinePoint> points(2);
    // The control values along z are 0, 9, 9.5 and 10. Halfway through the curve parameter z is
    // already 8.19, while percent 0.5 must give 5.
    points[0] = SplinePoint(SplinePoint::Type::Broken, vec3(0), Color::White(), vec3(0, 1, 0), 1, vec3(0), vec3(0, 0, 9));
    points[1] = SplinePoint(SplinePoint::Type::Broken, vec3(0, 0, 10), Color::White(), vec3(0, 1, 0), 1,
                            vec3(0, 0, 9.5f), vec3(0, 0, 10));
    auto& line = MakePath(points, SplineComputer::Type::Bezier);
    EXPECT_NEAR(line.CalculateLength(), 10.0f, 1e-3f);
    for (double p : {0.1, 0.3, 0.5, 0.77, 0.95})
        EXPECT_NEAR(line.EvaluatePosition(p).z, 10.0 * p, 1e-3) << p;

    // On a bending path, equal steps of percent are equal steps of distance along it.
    auto& curve = MakePath(CurvePoints());
    const int steps = 2000;
    // The distance each step should cover. A chord is never longer than its arc, but with 2000
    // steps the two nearly agree, so chords can stand in for arc length.
    const double step = curve.CalculateLength() / steps;
    double walked = 0.0, worst = 0.0;
    vec3 prev = curve.EvaluatePosition(0.0);
    for (int i = 1; i <= steps; ++i) {
        vec3 next = curve.EvaluatePosition(double(i) / steps);
        double chord = glm::length(next - prev);
        walked += chord;
        // The total alone could hide fast and slow stretches that cancel out, so the worst single
        // step is tracked as well.
        worst = std::max(worst, std::abs(chord - step));
        prev = next;
    }
    EXPECT_NEAR(walked, curve.CalculateLength(), 1e-3 * walked);
    EXPECT_LT(worst, 1e-3 * step);
}

// Right is up x forward at every place, unit and square to the path, also where it climbs.
TEST_F(SplineComputerTest, FrameIsOrthonormalAlongACurve) {
    auto& curve = MakePath(CurvePoints());
    for (double p = 0.0; p <= 1.0; p += 0.05) {
        SplineSample s = curve.Evaluate(p);
        EXPECT_NEAR(glm::length(s.forward), 1.0f, 1e-5f) << p;
        EXPECT_NEAR(glm::dot(s.forward, s.up), 0.0f, 1e-5f) << p;
        ExpectNear(s.right, glm::cross(s.up, s.forward), 1e-5f, "right");
        // Forward is the direction of travel.
        vec3 ahead = curve.EvaluatePosition(std::min(p + 1e-4, 1.0)) - curve.EvaluatePosition(std::max(p - 1e-4, 0.0));
        // At either end the clamped difference looks to one side only. A cosine of 0.9999 allows
        // about 0.8 degrees for that and for rounding.
        EXPECT_GT(glm::dot(glm::normalize(ahead), s.forward), 0.9999f) << p;
        ExpectNear(s.rotation() * vec3(1, 0, 0), s.right, 1e-4f, "rotation right");
    }
}

TEST_F(SplineComputerTest, ProjectFindsThePercentOfTheNearestPlace) {
    auto& curve = MakePath(CurvePoints());
    for (double p : {0.02, 0.3, 0.61, 0.97}) {
        SplineSample s = curve.Evaluate(p);
        // The offset is square to the path and small beside its bends, so the nearest place is
        // still the one it started from.
        EXPECT_NEAR(curve.Project(s.position + s.right * 0.5f + s.up * 0.25f), p, 1e-5) << p;
    }
    auto& road = MakePath(RoadPoints(120));
    EXPECT_EQ(road.Project(vec3(3, 0, -40)), 0.0);
    EXPECT_EQ(road.Project(vec3(-3, 2, 500)), 1.0);
    // 30 of 120 along z; the sideways and upward parts do not shift the nearest place.
    EXPECT_NEAR(road.Project(vec3(-3, 2, 30)), 0.25, 1e-6);
}

TEST_F(SplineComputerTest, TravelMovesByArcLengthAndStopsAtTheEnds) {
    auto& road = MakePath(RoadPoints(200));
    // 50 of 200 units is 0.25 of the road, so 0.25 becomes 0.5.
    EXPECT_NEAR(road.Travel(0.25, 50.0f), 0.5, 1e-9);
    EXPECT_NEAR(road.Travel(0.25, 50.0f, Spline::Direction::Backward), 0.0, 1e-9);
    // A negative distance reverses the default forward direction: 20 of 200 takes 0.1 off.
    EXPECT_NEAR(road.Travel(0.5, -20.0f), 0.4, 1e-9);
    EXPECT_EQ(road.Travel(0.9, 1000.0f), 1.0);
    EXPECT_NEAR(road.CalculateLength(0.2, 0.7), 100.0f, 1e-3f);
    // The distance has to keep double precision on the way; the roughly seven digits of a float
    // would not normally meet this tolerance.
    EXPECT_NEAR(road.DistanceToPercent(road.PercentToDistance(0.123456789)), 0.123456789, 1e-12);
}

// Size and colour run smoothly from point to point.
TEST_F(SplineComputerTest, SizeAndColourInterpolateBetweenPoints) {
    std::vector<SplinePoint> points = {SplinePoint(vec3(0)), SplinePoint(vec3(0, 0, 10))};
    points[0].size = 1.0f;
    points[1].size = 3.0f;
    points[0].color = Color::Black();
    points[1].color = Color::White();
    auto& line = MakePath(points, SplineComputer::Type::Linear);
    SplineSample s = line.Evaluate(0.5);
    EXPECT_NEAR(s.size, 2.0f, 1e-5f);
    EXPECT_NEAR(s.color.g, 0.5f, 1e-5f);
}

TEST_F(SplineComputerTest, TooFewOrRepeatedPointsGiveFiniteSamples) {
    auto& empty = GameObject::Create("empty").AddComponent<SplineComputer>();
    EXPECT_EQ(empty.CalculateLength(), 0.0f);
    ExpectNear(empty.Evaluate(0.5).position, vec3(0), 0.0f, "empty");

    auto& single = MakePath({SplinePoint(vec3(1, 2, 3))});
    ExpectNear(single.Evaluate(0.7).position, vec3(1, 2, 3), 0.0f, "single");
    // A single point has no length, so a distance cannot be turned into a share of it; travel
    // stays where it was.
    EXPECT_EQ(single.Travel(0.0, 5.0f), 0.0);

    for (auto type : {SplineComputer::Type::CatmullRom, SplineComputer::Type::Bezier, SplineComputer::Type::Linear}) {
        // The first two points coincide, giving a stretch with no length and no direction of its
        // own. Forward must still be a unit vector there.
        auto& stutter = MakePath({SplinePoint(vec3(0)), SplinePoint(vec3(0)), SplinePoint(vec3(0, 0, 10))}, type);
        for (double p : {0.0, 0.01, 0.5, 1.0}) {
            SplineSample s = stutter.Evaluate(p);
            EXPECT_TRUE(std::isfinite(s.position.z) && std::isfinite(s.forward.z) && std::isfinite(s.right.x)) << p;
            EXPECT_NEAR(glm::length(s.forward), 1.0f, 1e-5f) << p;
        }
        EXPECT_TRUE(std::isfinite(stutter.Project(vec3(1, 1, 1))));
    }
    // Percents outside [0, 1] and NaN land on the path.
    auto& road = MakePath(RoadPoints(60));
    EXPECT_EQ(road.Evaluate(-2.0).position.z, 0.0f);
    EXPECT_NEAR(road.Evaluate(7.0).position.z, 60.0f, 1e-3f);
    // NaN compares false with everything, so it can slip through a plain range check; here it has
    // to land on the start.
    EXPECT_EQ(road.Evaluate(std::numeric_limits<double>::quiet_NaN()).position.z, 0.0f);
}

TEST_F(SplineComputerTest, PointWithNonFiniteCoordinateIsRefusedAndOldPointsKept) {
    auto& road = MakePath(RoadPoints(60));
    int rebuilds = 0;
    road.onRebuild.Subscribe(this, nullptr, [&] { ++rebuilds; });
    // Five points against the road's four, so the count below tells which set was kept.
    auto bad = RoadPoints(90);
    bad[2].position.x = std::numeric_limits<float>::quiet_NaN();
    LogCapture log;
    EXPECT_FALSE(road.SetPoints(bad));
    EXPECT_TRUE(log.Contains("point 2"));
    EXPECT_EQ(road.pointCount(), RoadPoints(60).size());
    EXPECT_NEAR(road.CalculateLength(), 60.0f, 1e-3f);
    // A refused set must not signal listeners, as nothing about the path has changed.
    EXPECT_EQ(rebuilds, 0);
    EXPECT_THROW(road.GetPoint(road.pointCount()), std::out_of_range);
}

TEST_F(SplineComputerTest, ReplacingPointsRebuildsTheTable) {
    auto& road = MakePath(RoadPoints(60));
    int rebuilds = 0;
    road.onRebuild.Subscribe(this, nullptr, [&] { ++rebuilds; });
    uint64_t before = road.revision();
    road.SetPoints(RoadPoints(300));
    EXPECT_EQ(rebuilds, 1);
    EXPECT_GT(road.revision(), before);
    // Half of the new 300; a table left over from the old road would give 30.
    EXPECT_NEAR(road.EvaluatePosition(0.5).z, 150.0f, 1e-3f);
    // One moved point reshapes only the path, not what GetPoints gives back.
    SplinePoint p = road.GetPoint(3);
    // p is a copy, so the path changes only when SetPoint hands it back, and that raises the
    // second rebuild.
    p.position.x = 5.0f;
    road.SetPoint(3, p);
    EXPECT_EQ(road.GetPoints()[3].position.x, 5.0f);
    EXPECT_EQ(rebuilds, 2);
    // Pulling one inner point 5 units aside bends the straight road, which can only lengthen it.
    EXPECT_GT(road.CalculateLength(), 300.0f);
}
