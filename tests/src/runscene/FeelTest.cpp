// The run's hit feel around the camera and the clock: the screen shake (on a barrel's blast
// and on a loss, with its switch) and the slow-motion beat as the boss falls.
#include "CharacterWorldFixture.h"
#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/TextLabel.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Ui.h"
#include "runflow/ScreenShake.h"
#include "runflow/SlowMotion.h"
#include "runscene/GameManager.h"
#include "runscene/HudBand.h"
#include "scenes/PlayerTemplates.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using engine::vec3;
using Quarrow::Managers::GameManager;

class FeelTest : public CharacterWorldFixture {
protected:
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

TEST_F(FeelTest, WorldLabelsKeepBelowTheHeadsUpDisplay) {
    engine::Screen::SetSize(540, 960);
    auto& eye = engine::GameObject::Create("Camera");
    auto& camera = eye.AddComponent<engine::Camera>();
    auto& canvas = engine::ui::CreateCanvas("Canvas");
    auto& pill = engine::ui::CreateRect("Pill", canvas.transform());
    pill.Place(engine::vec2(0.5f, 1.0f), engine::vec2(0.0f, -125.0f), engine::vec2(300.0f, 100.0f));
    auto& band = engine::GameObject::Create("Band", &canvas.transform()).AddComponent<HudBand>();
    band.parts = {pill};

    // Ten units ahead of the camera: one label high in the view, one in the middle.
    struct Case { float height; bool moves; };
    for (Case c : {Case{5.5f, true}, Case{0.0f, false}}) {
        auto& go = engine::GameObject::Create("Label");
        go.transform().SetPosition(vec3(0.0f, c.height, 10.0f));
        auto& label = go.AddComponent<engine::TextLabel>("16");
        label.size = 0.75f;
        auto& clear = go.AddComponent<ClearOfHud>();
        world.Step(2);
        ASSERT_LT(band.Bottom(), 960.0f);
        const vec3 shown = camera.WorldToScreenPoint(go.transform().position() + label.offset);
        EXPECT_EQ(glm::length(label.offset) > 1e-4f, c.moves) << "label at height " << c.height;
        if (c.moves) {
            // Its top (half its outlined height, in pixels at ten units) just clears the band.
            const float pixelsPerUnit = 960.0f / (2.0f * 10.0f * std::tan(0.5f * camera.fieldOfView * engine::math::kDeg2Rad));
            const float top = shown.y + 0.5f * label.size * (1.0f + 2.0f * label.outlineWidth) * pixelsPerUnit;
            EXPECT_NEAR(top, band.Bottom() - clear.margin, 2.0f);
        }
        engine::Object::Destroy(&go);
        world.Step();
    }

    // Without the display (before the run starts) the label stands where it was put.
    band.gameObject().SetActive(false);
    auto& go = engine::GameObject::Create("Label");
    go.transform().SetPosition(vec3(0.0f, 5.5f, 10.0f));
    auto& label = go.AddComponent<engine::TextLabel>("16");
    go.AddComponent<ClearOfHud>();
    world.Step(2);
    EXPECT_EQ(label.offset, vec3(0.0f));
}

}
