// Steering: the finger's sideways distance becomes a smoothed, bounded offset of the
// character on the road, the same on every screen width.
#include "PlayerFixture.h"

#include "engine/core/Transform.h"
#include "player/PlayerController.h"
#include "support/SignalSpy.h"

#include <algorithm>

namespace player_test {
namespace {

using Quarrow::Character::PlayerController;
using Quarrow::Character::PlayerMain;

struct SteeringRig {
    PlayerMain& main;
    PlayerController& steering;
    engine::SplineFollower& follower;
    engine::Transform& model;

    float offset() const { return follower.GetOffset().x; }
    // The model's turn about the vertical axis, degrees in (-180, 180].
    float modelYaw() const {
        const vec3 f = model.localRotation() * vec3(0, 0, 1);
        return std::atan2(f.x, f.z) * 57.29578f;
    }
};

class SteeringTest : public RunFixture {
protected:
    // A runner with the steering's own defaults, switched on; `tune` runs before it wakes.
    SteeringRig Rig(const std::function<void(PlayerController&)>& tune = {}) {
        auto& road = Road();
        auto& go = engine::GameObject::Create("Runner");
        go.SetActive(false);
        auto& follower = go.AddComponent<engine::SplineFollower>();
        follower.spline = road;
        auto& main = go.AddComponent<PlayerMain>();
        auto& steering = go.AddComponent<PlayerController>();
        auto& model = engine::GameObject::Create("Model", &go.transform());
        steering.modelTransform = model.transform();
        if (tune) tune(steering);
        go.SetActive(true);
        Reader();
        Step();
        return {main, steering, follower, model.transform()};
    }

    // A drag from `from` in straight moves of `step` pixels a frame, `moves` times.
    void Drag(float from, float step, int moves, float y = 500.0f) {
        TouchDown({from, y});
        Step();
        for (int i = 1; i <= moves; ++i) {
            TouchMove({from + step * float(i), y});
            Step();
        }
    }
};

TEST_F(SteeringTest, TheSameFractionOfTheScreenMovesTheCharacterAsFarOnEveryWidth) {
    struct Case { int width; float factor; };
    for (auto c : {Case{1080, 1.0f}, Case{540, 2.0f}, Case{720, 1.5f}}) {
        NewWorld();
        engine::Screen::SetSize(c.width, 1920);
        auto rig = Rig();
        EXPECT_FLOAT_EQ(rig.steering.horizontalSpeed, rig.steering.referenceHorizontalSpeed * c.factor) << c.width;

        // A tenth of the screen's width to the right, then held.
        Drag(0.5f * float(c.width), 0.05f * float(c.width), 2);
        Step(150);
        const float expected = 108.0f * 0.45f * engine::Time::kFixedStep;
        EXPECT_NEAR(rig.offset(), expected, 1e-3f) << c.width;
        TouchUp({0.6f * float(c.width), 500.0f});
        Step();
    }
}

TEST_F(SteeringTest, HeldFingerSettlesAndANewTouchDownStartsFromThere) {
    auto rig = Rig();   // 540 pixels wide: 60 pixels are 60 x 0.9 x 0.02 road units
    const float sixty = 60.0f * 0.9f * engine::Time::kFixedStep;

    Drag(270.0f, 60.0f, 1);
    Step(2);   // the physics steps after the move see it
    EXPECT_GT(rig.offset(), 0.0f);
    EXPECT_LT(rig.offset(), sixty);   // still on its way
    Step(120);
    EXPECT_NEAR(rig.offset(), sixty, 1e-4f);

    // Lifting keeps the target; touching down elsewhere does not move the character.
    TouchUp({330.0f, 500.0f});
    Step(30);
    EXPECT_NEAR(rig.offset(), sixty, 1e-4f);
    TouchDown({50.0f, 500.0f});
    Step(30);
    EXPECT_NEAR(rig.offset(), sixty, 1e-4f);

    // The next drag adds to where the character is.
    TouchMove({110.0f, 500.0f});
    Step(150);
    EXPECT_NEAR(rig.offset(), 2.0f * sixty, 1e-4f);
}

TEST_F(SteeringTest, BordersHoldHoweverFarTheFingerGoesAndLetGoAtOnce) {
    for (float side : {1.0f, -1.0f}) {
        NewWorld();
        auto rig = Rig();
        const float border = side > 0 ? rig.steering.borders[1] : rig.steering.borders[0];
        EXPECT_EQ(std::fabs(border), 3.0f);

        TouchDown({270.0f, 500.0f});
        Step();
        float x = 270.0f;
        for (int i = 0; i < 60; ++i) {   // 2400 pixels outward, far past the border
            x += 40.0f * side;
            TouchMove({x, 500.0f});
            Step();
            ASSERT_LE(std::fabs(rig.offset()), 3.0f + 1e-5f) << "frame " << i;
        }
        Step(60);
        EXPECT_NEAR(rig.offset(), border, 1e-4f);

        // Five pixels back and the character already leaves the border.
        TouchMove({x - 5.0f * side, 500.0f});
        Step(2);
        EXPECT_LT(std::fabs(rig.offset()), 3.0f - 1e-3f) << side;
    }
}

TEST_F(SteeringTest, ModelTurnsTowardItsMotionWithinTheLimit) {
    struct Case { float maxAngle; float coef; float reached; };
    for (auto c : {Case{30.0f, 50.0f, 30.0f}, Case{30.0f, 0.0f, 0.0f}}) {
        NewWorld();
        auto rig = Rig([&](PlayerController& s) {
            s.maxRotateAngle = c.maxAngle;
            s.velocityRotateCoef = c.coef;
        });
        TouchDown({100.0f, 500.0f});
        Step();
        float largest = 0.0f, x = 100.0f;
        for (int i = 0; i < 20; ++i) {   // a fast drag right, then back left
            x += i < 10 ? 30.0f : -30.0f;
            TouchMove({x, 500.0f});
            Step();
            EXPECT_LE(std::fabs(rig.modelYaw()), c.maxAngle + 1e-3f);
            EXPECT_NEAR(rig.modelYaw(), rig.steering.angle, 1e-3f);
            largest = std::max(largest, std::fabs(rig.modelYaw()));
            if (i == 9 && c.coef > 0) {
                EXPECT_GT(rig.modelYaw(), 0.0f) << "turns right while moving right";
            }
        }
        EXPECT_NEAR(largest, c.reached, 1e-3f) << c.coef;
    }
}

TEST_F(SteeringTest, StoppedCharacterKeepsItsOffsetAndStandsInTheAnimation) {
    auto rig = Rig();
    SignalSpy<> stays(rig.main.OnStay), left(rig.main.OnMoveLeft), right(rig.main.OnMoveRight);

    Drag(270.0f, 30.0f, 2);
    Step(100);
    const float settled = rig.offset();
    rig.main.MoveToCenter();   // the strafes follow the steering from here on
    rig.main.Stop();
    EXPECT_FALSE(rig.steering.enableHorizontalMove);

    for (auto* spy : {&stays, &left, &right}) spy->Clear();
    TouchMove({500.0f, 500.0f});
    Step(20);
    TouchUp({500.0f, 500.0f});
    Step();
    TouchDown({100.0f, 500.0f});
    Step();
    TouchMove({20.0f, 500.0f});
    Step(20);
    EXPECT_EQ(rig.offset(), settled);
    EXPECT_EQ(left.count() + right.count(), 0u);
    EXPECT_GT(stays.count(), 30u);   // one a physics step
}

TEST_F(SteeringTest, StrafeEndsSoonAfterTheFingerStops) {
    // The smoothing makes the velocity fade out without ever quite reaching zero; a character
    // that no longer visibly moves stands.
    auto rig = Rig();
    rig.main.MoveToCenter();   // the strafes follow the steering from here on
    const char* pose = "none";
    rig.main.OnStay.Subscribe(this, this, [&] { pose = "stay"; });
    rig.main.OnMoveLeft.Subscribe(this, this, [&] { pose = "left"; });
    rig.main.OnMoveRight.Subscribe(this, this, [&] { pose = "right"; });

    Drag(270.0f, 12.0f, 10);
    EXPECT_STREQ(pose, "right");
    int frames = 0;   // the finger stays down, still
    while (std::string(pose) != "stay" && frames < 120) {
        Step();
        ++frames;
    }
    EXPECT_LE(frames, 24) << "the strafe pose lasts " << frames << " frames after the finger stopped";
    Step(30);
    EXPECT_STREQ(pose, "stay") << "and it does not come back while the finger is still";
}

}
}
