// The run camera: the sideways band while the character runs, the finale swing when the road
// ends, and the plain follower that keeps its own height.
#include "engine/camera/FollowOffset.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Drivers.h"
#include "runscene/CameraFollow.h"
#include "runscene/CameraFollowRoot.h"
#include "runscene/CameraLensFit.h"
#include "runscene/CameraManager.h"
#include "runscene/GameManager.h"
#include "scenes/PlayerTemplates.h"
#include "CharacterWorldFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using engine::vec3;
using Quarrow::Managers::GameManager;

class CameraTest : public CharacterWorldFixture {
protected:
    static float Near(float v) { return std::round(v * 1000.0f) / 1000.0f; }
};

TEST_F(CameraTest, BandHoldsTheCameraUntilTheRoadEndsThenTheFinaleSwings) {
    auto rig = Quarrow::Scenes::BuildCameraRig(*character);
    rig.band.m_XPosition = 2.0f;
    world.Step();

    character->SetPosition(vec3(3.0f, 0.0f, 10.0f));
    world.StepSeconds(2.0f);
    EXPECT_NEAR(rig.camera.transform().position().x, 2.0f, 1e-4f);
    EXPECT_NEAR(rig.camera.transform().position().z, 10.0f + rig.followOffset.followOffset.z, 1e-3f);
    const vec3 startOffset = rig.followOffset.followOffset;

    // The road ends: the swing starts in that very frame and takes one second.
    engine::Ref<CameraFollowRoot> band(rig.band);
    GameManager::OnPlayerEndRoadReached.Raise();
    world.Step();
    EXPECT_FALSE(band);
    world.StepSeconds(0.5f);
    const vec3 halfway = rig.followOffset.followOffset;
    // On the way from the run's offset to the finale's, on both axes.
    EXPECT_LT(halfway.y, startOffset.y);
    EXPECT_GT(halfway.y, 2.0f);
    EXPECT_GT(halfway.z, startOffset.z);
    EXPECT_LT(halfway.z, -3.0f);
    world.StepSeconds(0.6f);
    EXPECT_EQ(rig.followOffset.followOffset, vec3(0.0f, 2.0f, -3.0f));
    const vec3 angles = rig.virtualCamera.transform().eulerAngles();
    EXPECT_NEAR(angles.x, 20.0f, 1e-3f);
    EXPECT_NEAR(Near(angles.y), 0.0f, 1e-3f);

    // Without the band the camera may follow the character all the way out.
    world.StepSeconds(2.0f);
    EXPECT_NEAR(rig.camera.transform().position().x, 3.0f, 1e-3f);
}

TEST_F(CameraTest, ADisabledManagerMissesTheEndOfTheRoad) {
    auto rig = Quarrow::Scenes::BuildCameraRig(*character);
    world.Step();
    rig.manager.SetEnabled(false);
    const vec3 offset = rig.followOffset.followOffset;
    GameManager::OnPlayerEndRoadReached.Raise();
    world.StepSeconds(1.5f);
    EXPECT_EQ(rig.followOffset.followOffset, offset);
    EXPECT_TRUE(rig.virtualCamera.GetComponent<CameraFollowRoot>());
}

TEST_F(CameraTest, FollowerKeepsItsHeightWhenTheTargetRises) {
    auto& follower = engine::GameObject::Create("Shadow");
    follower.transform().SetPosition(vec3(1.0f, 0.5f, -2.0f));
    auto& follow = follower.AddComponent<CameraFollow>();
    follow.target = *character;
    world.Step();
    EXPECT_EQ(follow.offset, vec3(1.0f, 0.5f, -2.0f));

    character->SetPosition(vec3(-2.0f, 4.0f, 30.0f));
    world.Step();
    EXPECT_EQ(follower.transform().position(), vec3(-1.0f, 0.5f, 28.0f));
}

}

// The run camera on every phone shape, from 9:16 to 9:21, a tablet and a landscape phone's
// portrait column: with the character in either outer lane, both edges of all five lanes show
// from five units ahead to far down the road, the character itself stays in the picture, and a
// block passing the camera beside it never covers a third of the screen. The framing is pinned
// too: the road's horizon sits high, near the HUD rather than a third of the way down, and the
// runner's feet low, so neither a band of sky nor a stretch of empty road under the runner
// takes the screen.
TEST_F(CameraTest, EveryLaneShowsOnEveryScreenShapeWithTheRunnerInAnOuterLane) {
    using Tuning = Quarrow::Scenes::PlayerTuning;
    const engine::GameArea column = engine::FitGameArea(2340, 1080);
    const struct {
        int width, height;
    } shapes[] = {{540, 960}, {1080, 2340}, {1170, 2532}, {1080, 2520}, {1536, 2048}, {column.width, column.height}};
    constexpr float kLaneWidth = 1.2f;   // lanes at 0, ±1.2, ±2.4
    auto rig = Quarrow::Scenes::BuildCameraRig(*character);
    for (const auto& shape : shapes) {
        engine::Screen::SetSize(shape.width, shape.height);
        const float w = float(shape.width), h = float(shape.height);
        for (float lane : {-2.0f * kLaneWidth, 2.0f * kLaneWidth}) {
            character->SetPosition(vec3(lane, 0.0f, 0.0f));
            world.StepSeconds(2.0f);
            const vec3 at = character->position();
            auto where = [&](vec3 p) {
                return std::to_string(shape.width) + "x" + std::to_string(shape.height) + " runner at " +
                       std::to_string(lane) + ": point " + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
                       std::to_string(p.z - at.z) + " ahead";
            };
            auto onScreen = [&](vec3 p) {
                const vec3 s = rig.camera.WorldToScreenPoint(p);
                return s.z > 0.0f && s.x >= 0.0f && s.x <= w && s.y >= 0.0f && s.y <= h;
            };
            for (float ahead : {5.0f, 10.0f, 20.0f, 40.0f})
                for (int edge = -5; edge <= 5; edge += 2)
                    for (float height : {0.0f, 1.2f}) {
                        const vec3 p(float(edge) * 0.5f * kLaneWidth, height, at.z + ahead);
                        EXPECT_TRUE(onScreen(p)) << where(p);
                    }
            // Rows from the top of the screen, 0..1.
            auto row = [&](vec3 p) { return 1.0f - rig.camera.WorldToScreenPoint(p).y / h; };
            const float horizon = row(vec3(0.0f, 0.0f, at.z + 1.0e5f));
            const float feet = row(at);
            EXPECT_GT(horizon, 0.06f) << where(at) << " (the horizon)";
            EXPECT_LT(horizon, 0.22f) << where(at) << " (the horizon)";
            EXPECT_GT(feet, 0.80f) << where(at) << " (the runner's feet)";
            EXPECT_LT(feet, 0.96f) << where(at) << " (the runner's feet)";
            for (float side : {-0.35f, 0.35f})
                for (float height : {0.0f, 1.25f}) {
                    const vec3 p(at.x + side, height, at.z);
                    EXPECT_TRUE(onScreen(p)) << where(p) << " (the character)";
                }
            // A 1.2-unit block in the other outer lane, from beside the character to the camera.
            float most = 0.0f;
            for (float back = 0.0f; back <= -Tuning::kCameraOffset.z; back += 0.25f) {
                float x0 = w, x1 = 0.0f, y0 = h, y1 = 0.0f;
                bool inFront = true;
                for (float dx : {-0.6f, 0.6f})
                    for (float dy : {0.0f, 1.2f})
                        for (float dz : {-0.6f, 0.6f}) {
                            const vec3 s = rig.camera.WorldToScreenPoint(vec3(-lane + dx, dy, at.z - back + dz));
                            inFront = inFront && s.z > rig.camera.nearClipPlane;
                            x0 = std::min(x0, s.x), x1 = std::max(x1, s.x), y0 = std::min(y0, s.y), y1 = std::max(y1, s.y);
                        }
                if (!inFront) continue;
                const float cw = std::clamp(x1, 0.0f, w) - std::clamp(x0, 0.0f, w);
                const float ch = std::clamp(y1, 0.0f, h) - std::clamp(y0, 0.0f, h);
                most = std::max(most, std::max(0.0f, cw) * std::max(0.0f, ch) / (w * h));
            }
            EXPECT_LT(most, 1.0f / 3.0f) << shape.width << "x" << shape.height << " runner at " << lane;
        }
    }
    engine::Screen::SetSize(engine::Screen::kDefaultWidth, engine::Screen::kDefaultHeight);
}
