/*
 * Checks where a block stands and how it turns when it is tied to a path by a percent and a
 * sideways offset. The tests build paths with MakePath, put blocks on them through Place and
 * compare transforms with hand-worked places or the path's own samples. Setter calls and path
 * rebuilds must show at once, while fields written directly are taken up at the next world.Step.
 */
#include "PathTestSupport.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/path/SplinePositioner.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace pathtest;

namespace {

struct SplinePositionerTest : ::testing::Test {
    World world;

    // No step runs in here, so a check made right after the call sees what the setters did by
    // themselves.
    SplinePositioner& Place(SplineComputer& path, double percent, vec2 offset) {
        auto& p = GameObject::Create("block").AddComponent<SplinePositioner>();
        p.SetSpline(&path);
        p.SetPercent(percent);
        p.SetOffset(offset);
        return p;
    }
};

}

// A block at a percent and a sideways offset stands there as soon as it is placed.
TEST_F(SplinePositionerTest, PlacesAtOnceOnTheStraightRoad) {
    auto& road = MakePath(RoadPoints(240));
    struct Case { double percent; vec2 offset; vec3 expected; };
    for (auto c : {Case{0.0, {0, 0}, {0, 0, 0}}, Case{0.5, {-2.5f, 0}, {-2.5f, 0, 120}},
                   Case{0.875, {1, 0.5f}, {1, 0.5f, 210}}, Case{1.0, {3, 0}, {3, 0, 240}}}) {
        auto& p = Place(road, c.percent, c.offset);
        ExpectNear(p.transform().position(), c.expected, 1e-3f, "block");
        ExpectNear(p.transform().forward(), vec3(0, 0, 1), 1e-5f, "facing");
        EXPECT_EQ(p.GetPercent(), c.percent);
    }
}

TEST_F(SplinePositionerTest, OffsetsFollowThePathsFrameOnACurve) {
    auto& curve = MakePath(CurvePoints());
    for (double percent : {0.1, 0.45, 0.8}) {
        auto& p = Place(curve, percent, {1.5f, 0.75f});
        SplineSample s = curve.Evaluate(percent);
        ExpectNear(p.transform().position(), s.position + 1.5f * s.right + 0.75f * s.up, 1e-4f, "offset");
        // Sideways is square to the road: the offset does not move the place along it.
        EXPECT_NEAR(curve.Project(p.transform().position()), percent, 1e-4);
        ExpectNear(p.transform().right(), s.right, 1e-4f, "right");
    }
}

TEST_F(SplinePositionerTest, FollowsChangesOfPathAndFields) {
    auto& road = MakePath(RoadPoints(100));
    auto& p = Place(road, 0.5, {1, 0});
    // No step follows: the rebuild itself must move the block, and 0.5 of 300 puts it at z 150.
    road.SetPoints(RoadPoints(300));  // the level was resized
    ExpectNear(p.transform().position(), vec3(1, 0, 150), 1e-3f, "resized");

    p.motion.offset = {-2, 0};  // written directly, as the editor does
    world.Step();
    ExpectNear(p.transform().position(), vec3(-2, 0, 150), 1e-3f, "field");

    auto& other = MakePath(RoadPoints(40));
    p.spline = &other;
    world.Step();
    ExpectNear(p.transform().position(), vec3(-2, 0, 20), 1e-3f, "other path");
    // The old path must hold no listener once the block has moved to another, or its later
    // rebuilds would still reach the block.
    EXPECT_EQ(road.onRebuild.count(), 0u);

    // Without a path the block stays where it was.
    p.SetSpline(nullptr);
    p.SetPercent(0.0);
    world.Step();
    ExpectNear(p.transform().position(), vec3(-2, 0, 20), 1e-3f, "detached");
}

TEST_F(SplinePositionerTest, PathDestroyedFirstLeavesTheBlockStanding) {
    auto& road = MakePath(RoadPoints(100));
    auto& p = Place(road, 0.3, {0, 0});
    Object::DestroyImmediate(&road.gameObject());
    world.Step();
    ExpectNear(p.transform().position(), vec3(0, 0, 30), 1e-3f, "block");
    // The path is gone by now, so the setter has to get by without one.
    p.SetPercent(0.9);
    EXPECT_FALSE(p.spline);
}
