// The run camera: the sideways band while the character runs, the finale swing when the road
// ends, and the plain follower that keeps its own height.
#include "engine/camera/FollowOffset.h"
#include "engine/camera/VirtualCamera.h"
#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "runscene/CameraFollow.h"
#include "runscene/CameraFollowRoot.h"
#include "runscene/CameraManager.h"
#include "runscene/GameManager.h"
#include "scenes/PlayerTemplates.h"
#include "CharacterWorldFixture.h"

#include <gtest/gtest.h>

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
    EXPECT_GT(halfway.y, startOffset.y);   // higher ...
    EXPECT_LT(halfway.y, 2.0f);
    EXPECT_GT(halfway.z, startOffset.z);   // ... and closer, on the way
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
