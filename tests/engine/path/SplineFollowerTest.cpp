#include "PathTestSupport.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/path/SplineFollower.h"
#include "engine/path/SplinePositioner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace engine;
using namespace pathtest;

namespace {

struct EndCounter {
    int ends = 0, beginnings = 0;
    void Watch(SplineFollower& f) {
        f.onEndReached.Subscribe(this, nullptr, [this](double p) {
            EXPECT_EQ(p, 1.0);
            ++ends;
        });
        f.onBeginningReached.Subscribe(this, nullptr, [this](double p) {
            EXPECT_EQ(p, 0.0);
            ++beginnings;
        });
    }
};

struct SplineFollowerTest : ::testing::Test {
    World world;  // 60 frames a second

    SplineFollower& MakeFollower(SplineComputer& path, float speed) {
        auto& f = GameObject::Create("runner").AddComponent<SplineFollower>();
        f.followSpeed = speed;
        f.SetSpline(&path);
        return f;
    }
};

}

TEST_F(SplineFollowerTest, CoversSpeedTimesTimeAlongAStraightRoad) {
    auto& road = MakePath(RoadPoints(100));
    auto& f = MakeFollower(road, 10.0f);
    f.SetOffset({2.0f, 0.5f});
    world.Step(60);
    EXPECT_NEAR(f.GetPercent(), 0.1, 1e-4);
    ExpectNear(f.transform().position(), vec3(2.0f, 0.5f, 10.0f), 1e-2f, "runner");
    ExpectNear(f.transform().forward(), vec3(0, 0, 1), 1e-5f, "facing");
}

// Speed is distance along the bending path, not curve parameter per second.
TEST_F(SplineFollowerTest, CoversSpeedTimesTimeAlongACurve) {
    auto& curve = MakePath(CurvePoints());
    auto& f = MakeFollower(curve, 6.0f);
    world.Step();  // start; the first frame already moves
    double before = curve.PercentToDistance(f.GetPercent());
    vec3 last = f.transform().position();
    double walked = 0.0;
    for (int i = 0; i < 120; ++i) {
        world.Step();
        vec3 now = f.transform().position();
        EXPECT_NEAR(glm::length(now - last), 6.0f / 60.0f, 1e-4f) << "frame " << i;
        walked += glm::length(now - last);
        last = now;
    }
    EXPECT_NEAR(curve.PercentToDistance(f.GetPercent()) - before, 12.0, 1e-3);
    EXPECT_NEAR(walked, 12.0, 1e-2);
    // The object faces along the path and its right is the path's right.
    ExpectNear(f.transform().forward(), f.result.forward, 1e-4f, "forward");
    ExpectNear(f.transform().right(), f.result.right, 1e-4f, "right");
}

TEST_F(SplineFollowerTest, EndReachedIsRaisedOnceInDefaultMode) {
    auto& road = MakePath(RoadPoints(30));
    auto& f = MakeFollower(road, 20.0f);
    EndCounter counter;
    counter.Watch(f);
    world.StepSeconds(3.0f);
    EXPECT_EQ(counter.ends, 1);
    EXPECT_EQ(f.GetPercent(), 1.0);
    ExpectNear(f.transform().position(), vec3(0, 0, 30), 1e-3f, "at the end");

    // Sent back, it reaches the end again and says so again, once.
    f.SetPercent(0.5);
    world.StepSeconds(3.0f);
    EXPECT_EQ(counter.ends, 2);

    // Backward it stops at the start with the start signal.
    f.direction = Spline::Direction::Backward;
    world.StepSeconds(3.0f);
    EXPECT_EQ(f.GetPercent(), 0.0);
    EXPECT_EQ(counter.beginnings, 1);
    EXPECT_EQ(counter.ends, 2);
}

TEST_F(SplineFollowerTest, LoopAndPingPongCarryOnPastTheEnd) {
    auto& road = MakePath(RoadPoints(100));
    struct Case {
        SplineFollower::Wrap wrap;
        double percent;  // after 12 s at 10 units/s from the start
        Spline::Direction direction;
        int ends, beginnings;
    };
    for (auto c : {Case{SplineFollower::Wrap::Loop, 0.2, Spline::Direction::Forward, 1, 0},
                   Case{SplineFollower::Wrap::PingPong, 0.8, Spline::Direction::Backward, 1, 0}}) {
        auto& f = MakeFollower(road, 10.0f);
        f.wrapMode = c.wrap;
        EndCounter counter;
        counter.Watch(f);
        world.StepSeconds(12.0f);
        EXPECT_NEAR(f.GetPercent(), c.percent, 2e-3) << int(c.wrap);
        EXPECT_EQ(f.direction, c.direction) << int(c.wrap);
        EXPECT_EQ(counter.ends, c.ends) << int(c.wrap);
        EXPECT_EQ(counter.beginnings, c.beginnings) << int(c.wrap);
        Object::DestroyImmediate(&f.gameObject());
    }
}

TEST_F(SplineFollowerTest, PingPongTurnsAtEitherEndInOneLongStep) {
    auto& road = MakePath(RoadPoints(10));
    auto& f = MakeFollower(road, 0.0f);
    f.wrapMode = SplineFollower::Wrap::PingPong;
    EndCounter counter;
    counter.Watch(f);
    f.SetPercent(0.5);
    f.Move(25.0f);  // 5 to the end, 10 back to the start, 10 out again: turning at the end
    EXPECT_NEAR(f.GetPercent(), 1.0, 1e-6);
    EXPECT_EQ(counter.ends, 2);
    EXPECT_EQ(counter.beginnings, 1);
    EXPECT_EQ(f.direction, Spline::Direction::Backward);
    f.Move(3.0f);
    EXPECT_NEAR(f.GetPercent(), 0.7, 1e-6);
    // A negative distance goes against the direction of travel.
    f.Move(-1.0f);
    EXPECT_NEAR(f.GetPercent(), 0.8, 1e-6);
    EXPECT_EQ(f.direction, Spline::Direction::Backward);
}

TEST_F(SplineFollowerTest, StandsAtStartPercentUntilToldToFollow) {
    auto& road = MakePath(RoadPoints(200));
    auto& f = GameObject::Create("enemy").AddComponent<SplineFollower>();
    f.SetSpline(&road);
    f.startPercent = 0.25;
    f.follow = false;
    f.followSpeed = 8.0f;
    f.motion.offset = {-1.5f, 0.0f};
    world.Step(30);
    ExpectNear(f.transform().position(), vec3(-1.5f, 0, 50), 1e-3f, "standing");
    f.follow = true;
    world.Step(60);
    EXPECT_NEAR(road.PercentToDistance(f.GetPercent()), 58.0, 1e-3);
    EXPECT_NEAR(f.transform().position().x, -1.5f, 1e-4f);
}

// The character's steering writes the offset straight into the field each physics step.
TEST_F(SplineFollowerTest, FixedUpdateModeMovesPerPhysicsStepAndTakesTheOffset) {
    auto& road = MakePath(RoadPoints(100));
    auto& f = MakeFollower(road, 5.0f);
    f.updateMethod = SplineFollower::UpdateMethod::FixedUpdate;
    f.motion.offset.x = 3.0f;
    world.StepSeconds(1.0f);
    EXPECT_NEAR(road.PercentToDistance(f.GetPercent()), 5.0, 0.11);  // whole fixed steps only
    EXPECT_NEAR(f.transform().position().x, 3.0f, 1e-5f);
}

TEST_F(SplineFollowerTest, PositionOnlyKeepsTheObjectsOwnRotation) {
    auto& curve = MakePath(CurvePoints());
    auto& f = MakeFollower(curve, 5.0f);
    quat own = math::Euler(0, 90, 0);
    f.transform().SetRotation(own);
    f.motion.applyRotation = false;
    world.Step(30);
    EXPECT_NEAR(glm::dot(f.transform().rotation(), own), 1.0f, 1e-5f);
    ExpectNear(f.transform().position(), curve.EvaluatePosition(f.GetPercent()), 1e-4f, "position");
}

// A follower and a positioner watch the path's rebuilds; once gone they must stop listening.
TEST_F(SplineFollowerTest, DestroyedWatchersLeaveThePathsRebuildSignal) {
    auto& road = MakePath(RoadPoints(60));
    auto& f = MakeFollower(road, 1.0f);
    auto& p = GameObject::Create("block").AddComponent<SplinePositioner>();
    p.SetSpline(&road);
    EXPECT_EQ(road.onRebuild.count(), 2u);
    Object::Destroy(&f.gameObject());
    Object::DestroyImmediate(&p.gameObject());
    world.Step();
    EXPECT_EQ(road.onRebuild.count(), 0u);
    road.SetPoints(RoadPoints(90));  // would call into freed objects
}

TEST_F(SplineFollowerTest, SwitchingPathsMovesTheSubscription) {
    auto& a = MakePath(RoadPoints(60));
    auto& b = MakePath(RoadPoints(90));
    auto& f = MakeFollower(a, 0.0f);
    f.SetPercent(0.5);
    f.SetSpline(&b);
    EXPECT_EQ(a.onRebuild.count(), 0u);
    EXPECT_EQ(b.onRebuild.count(), 1u);
    EXPECT_NEAR(f.transform().position().z, 45.0f, 1e-3f);
    // A path replaced under a standing follower carries it at once.
    b.SetPoints(RoadPoints(300));
    EXPECT_NEAR(f.transform().position().z, 150.0f, 1e-3f);
}

// The end of the road may take the runner away (a finale, a reload) from inside the signal.
TEST_F(SplineFollowerTest, EndListenerMayDestroyTheRunner) {
    auto& road = MakePath(RoadPoints(10));
    auto& f = MakeFollower(road, 0.0f);
    f.wrapMode = SplineFollower::Wrap::PingPong;
    int calls = 0;
    GameObject* runner = &f.gameObject();
    f.onEndReached.Subscribe(this, nullptr, [&](double) {
        ++calls;
        Object::DestroyImmediate(runner);
    });
    f.Move(55.0f);  // would cross the end three times
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(road.onRebuild.count(), 0u);
}

// A follower keeps the path sample it stands on, so that moving it sideways does not measure
// the path again, and does not place a standing object that is still where it put it. Whatever
// changes the sample (the percent, an edited point, another path of the same age) or moves the
// object (someone else, its parent) must still see it placed right.
TEST_F(SplineFollowerTest, AKeptSampleFollowsWhateverChangesIt) {
    auto& road = MakePath(RoadPoints(60));
    auto& other = MakePath(CurvePoints());
    ASSERT_EQ(road.revision(), other.revision());   // both built once
    auto& f = MakeFollower(road, 0.0f);
    f.SetPercent(0.5);
    const SplineComputer* on = &road;
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"a sideways offset", [&] { f.SetOffset({1.5f, 0.0f}); }},
        {"the percent", [&] { f.SetPercent(0.25); }},
        {"another path as old as its own", [&] { f.SetSpline(&other); on = &other; }},
        {"an edited point of its path", [&] {
             SplinePoint p = other.GetPoint(2);
             p.position.x += 4.0f;
             other.SetPoint(2, p);
         }},
        {"standing a frame", [&] { world.Step(); }},
        {"someone else moving it", [&] {
             f.transform().SetPosition({9, 9, 9});
             world.Step();
         }},
        {"someone else turning it", [&] {
             f.transform().SetRotation(math::Euler({0, 90, 0}));
             world.Step();
         }},
        {"hanging it under a moved parent", [&] {
             Transform& holder = GameObject::Create("holder").transform();
             holder.SetPosition({3, 0, 7});
             f.transform().SetParent(&holder, false);
             world.Step();
             holder.SetPosition({-2, 1, 4});
             world.Step();
         }},
        {"a new rotation offset", [&] {
             f.motion.rotationOffset = {0, 0, 30};
             f.RebuildImmediate();
         }},
    };
    for (const auto& [name, change] : changes) {
        change();
        SplineSample fresh;
        on->Evaluate(f.GetPercent(), fresh);
        ExpectNear(f.result.position, fresh.position, 1e-6f, name.c_str());
        ExpectNear(f.transform().position(), f.motion.OffsetPosition(fresh), 1e-4f, name.c_str());
        const quat turned = fresh.rotation() * math::Euler(f.motion.rotationOffset);
        EXPECT_GT(std::abs(glm::dot(f.transform().rotation(), turned)), 1.0f - 1e-5f) << name;
    }
}
