// The run's hit feel around the camera and the clock: the screen shake (on a barrel's blast
// and on a loss, with its switch) and the slow-motion beat as the boss falls.
#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "runscene/GameManager.h"
#include "runscene/ScreenShake.h"
#include "runscene/SlowMotion.h"
#include "scenes/PlayerTemplates.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using engine::vec3;
using Quarrow::Managers::GameManager;

class FeelTest : public ::testing::Test {
protected:
    engine::World world;
    engine::Transform* character = nullptr;

    void SetUp() override {
        engine::Log::SetEchoToStderr(false);
        character = &engine::GameObject::Create("Player").transform();
    }
    void TearDown() override { engine::Log::SetEchoToStderr(true); }

    vec3 settled{0.0f};   // where the camera rests behind the still character

    // The farthest the camera strays from its resting place over `seconds`.
    float Stray(Quarrow::Scenes::CameraRig& rig, float seconds) {
        float most = 0.0f;
        for (float t = 0.0f; t < seconds; t += world.frameTime()) {
            world.Step();
            most = std::max(most, glm::length(rig.camera.transform().position() - settled));
        }
        return most;
    }
};

TEST_F(FeelTest, BlastAndLossShakeTheCameraOnlyWhileShakingIsOn) {
    auto rig = Quarrow::Scenes::BuildCameraRig(*character);
    world.StepSeconds(2.0f);   // settled behind the character
    settled = rig.camera.transform().position();
    ScreenShake* shake = ScreenShake::Current();
    ASSERT_NE(shake, nullptr);
    EXPECT_LT(Stray(rig, 0.2f), 1e-4f) << "still without a cause";

    ScreenShake::Blast();
    EXPECT_GT(Stray(rig, shake->blastTime * 0.5f), 0.05f);
    EXPECT_LT(Stray(rig, shake->blastTime + 0.1f), shake->blastAmplitude * 1.3f);
    EXPECT_LT(Stray(rig, 0.2f), 1e-4f) << "a shake dies away";

    GameManager::OnPlayerLose.Raise();
    EXPECT_GT(Stray(rig, 0.1f), 0.05f) << "a loss shakes";
    shake->SetShakeEnabled(false);
    EXPECT_LT(Stray(rig, 0.1f), 1e-4f) << "switching off stops a shake at once";
    ScreenShake::Blast();
    GameManager::OnPlayerLose.Raise();
    EXPECT_LT(Stray(rig, 0.3f), 1e-4f) << "and none starts while off";
    shake->SetShakeEnabled(true);
    ScreenShake::Blast();
    EXPECT_GT(Stray(rig, 0.1f), 0.05f) << "on again";
}

TEST_F(FeelTest, SlowMotionBeatSlowsTheClockThenGivesItBackUnlessPausedMeanwhile) {
    auto& beat = engine::GameObject::Create("Managers").AddComponent<SlowMotion>();
    world.Step();
    ASSERT_EQ(SlowMotion::Current(), &beat);

    SlowMotion::Play();
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), beat.scale);
    world.StepSeconds(beat.hold * 0.5f);   // real time, at the fixed frame time
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), beat.scale);
    world.StepSeconds(beat.hold + beat.ramp + 0.1f);
    EXPECT_FALSE(beat.Playing());
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);

    // A pause (time scale 0) during the beat stays a pause.
    SlowMotion::Play();
    world.Step(3);
    engine::Time::SetTimeScale(0.0f);
    world.StepSeconds(beat.hold + beat.ramp + 0.1f);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.0f);
    engine::Time::SetTimeScale(1.0f);

    // A scene that ends in the middle of the beat gives the clock back.
    SlowMotion::Play();
    world.Step(2);
    engine::Object::Destroy(&beat.gameObject());
    world.Step();
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
}

}
