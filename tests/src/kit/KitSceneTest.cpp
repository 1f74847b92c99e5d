// The kit scene as a player meets it: its save, its cash buttons, the joysticks driving their
// cubes, the ragdoll buttons and the result screens; and any scene run headless from the
// command line.
#include "KitFixture.h"
#include "support/Shell.h"

#include "kit/CashManager.h"
#include "kit/CubeControllerMoveableJoystick.h"
#include "kit/Ragdoll.h"
#include "kit/UIManager.h"
#include "scenes/KitScene.h"

#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Ui.h"

#include <nlohmann/json.hpp>

namespace kit_test {
namespace {

class KitSceneTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        world->scene().SuspendAwake();
        Quarrow::Scenes::BuildKitScene();
        world->scene().ResumeAwake();
        Step();
    }
    engine::Transform& Canvas() { return world->scene().Find("Canvas")->transform(); }
    vec2 CentreOf(const char* name) {
        engine::Transform* t = Canvas().Find(name);
        EXPECT_TRUE(t) << name;
        return t ? t->gameObject().GetComponent<engine::RectTransform>()->rect().center() : vec2(0.0f);
    }
    void Tap(const char* button) {
        const vec2 at = CentreOf(button);
        world->TouchDown(at);
        Step();
        world->TouchUp(at);
        Step();
    }
    std::string CashLabel() { return Canvas().Find("Cash/Value")->gameObject().GetComponent<engine::Text>()->text; }
};

TEST_F(KitSceneTest, CashButtonsChangeTheLabelAndTheSaveFile) {
    EXPECT_TRUE(fs::exists(SavePath()));
    EXPECT_EQ(CashLabel(), "400");
    Tap("Add");
    Tap("Add");
    Tap("Spend");
    EXPECT_EQ(CashLabel(), "450");
    EXPECT_EQ(StoredRecord().cash, 450);
}

TEST_F(KitSceneTest, TheFloatingJoystickDrivesItsCube) {
    engine::Transform& cube = world->scene().Find("FloatingCube")->transform();
    const vec3 start = cube.position();
    world->TouchDown(vec2(120.0f, 80.0f));
    Step();
    world->TouchMove(vec2(120.0f, 180.0f));   // straight up: away from the camera
    world->StepSeconds(0.5f);
    world->TouchUp(vec2(120.0f, 180.0f));
    Step();
    EXPECT_GT(cube.position().z, start.z + 1.0f);
    EXPECT_NEAR(cube.position().x, start.x, 1e-3f);
    EXPECT_FALSE(world->scene().Find("Hint")) << "not a root";
    EXPECT_FALSE(Canvas().Find("Hint")->gameObject().activeSelf()) << "the hint goes once the joystick is used";
}

TEST_F(KitSceneTest, DropAndPushTheRagdoll) {
    Ragdoll* ragdoll = world->scene().FindObjectOfType<Ragdoll>();
    ASSERT_TRUE(ragdoll);
    EXPECT_TRUE(ragdoll->ragdollRbs.front()->isKinematic);
    // Every limb's place on the part it hangs from (shoulders, hips, neck, waist, elbows,
    // knees), standing.
    std::vector<std::pair<engine::Transform*, vec3>> limbs;
    for (auto& body : ragdoll->ragdollRbs)
        if (body->transform().parent() != ragdoll->model->parent())
            limbs.emplace_back(&body->transform(), body->transform().localPosition());
    ASSERT_EQ(limbs.size(), 10u);
    // A hinge turns its part about the side axis only: its bend in degrees, forward negative.
    auto bendOf = [](const engine::Transform& part) {
        const engine::quat q = part.localRotation();
        return glm::degrees(2.0f * std::atan2(q.x, q.w));
    };
    std::vector<engine::Transform*> elbows, knees;
    for (auto& [limb, at] : limbs) {
        if (limb->gameObject().name == "Forearm") elbows.push_back(limb);
        if (limb->gameObject().name == "Shin") knees.push_back(limb);
    }
    ASSERT_EQ(elbows.size(), 2u);
    ASSERT_EQ(knees.size(), 2u);
    auto expectTogether = [&](const char* when) {
        for (auto& [limb, at] : limbs)
            EXPECT_LT(glm::length(limb->localPosition() - at), 0.03f) << limb->gameObject().name << " " << when;
    };
    Tap("Drop");
    EXPECT_FALSE(ragdoll->ragdollRbs.front()->isKinematic);
    // The hinges give a little where a limb strikes the floor: a few degrees the wrong way,
    // never a knee folding forward.
    float mostBent = 0.0f;
    for (int i = 0; i < 180; ++i) {   // three seconds
        Step();
        for (engine::Transform* elbow : elbows) {
            EXPECT_LT(bendOf(*elbow), 15.0f) << "an elbow folds forward only, not " << bendOf(*elbow) << " at step " << i;
            mostBent = std::max(mostBent, -bendOf(*elbow));
        }
        for (engine::Transform* knee : knees) {
            EXPECT_GT(bendOf(*knee), -15.0f) << "a knee folds back only, not " << bendOf(*knee) << " at step " << i;
            mostBent = std::max(mostBent, bendOf(*knee));
        }
    }
    EXPECT_LT(ragdoll->model->position().y, 0.45f) << "it collapses";
    EXPECT_GT(mostBent, 20.0f) << "it buckles at an elbow or a knee rather than falling stiff";
    expectTogether("after the drop");
    const vec3 hipsDown = ragdoll->model->position();
    Tap("Push");
    Step(2);
    for (auto& body : ragdoll->ragdollRbs) EXPECT_GT(body->velocity().z, 0.5f) << body->gameObject().name;
    world->StepSeconds(2.0f);
    EXPECT_GT(glm::length(ragdoll->model->position() - hipsDown), 0.5f) << "the push sends it tumbling";
    expectTogether("after the push");
    Tap("Stand");
    EXPECT_TRUE(ragdoll->ragdollRbs.front()->isKinematic);
}

// The mover falling off the platform reloads the playground; the new figure's bodies then
// take the freed places in the physics world in another order (a limb before the part it
// hangs from), and must still be drawn where they are and hold together.
TEST_F(KitSceneTest, AfterAReloadTheDroppedFigureStillHoldsTogether) {
    Quarrow::Scenes::RegisterKitScene();
    world->LoadScene(Quarrow::Scenes::kKitSceneIndex);
    Step();
    Ragdoll* ragdoll = world->scene().FindObjectOfType<Ragdoll>();
    ASSERT_TRUE(ragdoll);
    engine::Transform& head = *ragdoll->model->Find("Torso/Head");
    const vec3 neck = head.localPosition();
    Tap("Drop");
    float drawnAside = 0.0f;   // how far a limb is drawn from where the simulation holds it
    for (int i = 0; i < 240; ++i) {
        Step();
        for (auto& b : ragdoll->ragdollRbs)
            drawnAside = std::max(drawnAside, glm::length(b->position() - b->transform().position()));
    }
    EXPECT_LT(drawnAside, 1e-3f);
    EXPECT_LT(ragdoll->model->position().y, 0.45f);
    EXPECT_LT(glm::length(head.localPosition() - neck), 0.03f);
}

TEST_F(KitSceneTest, WinShowsTheRewardAndClaimingPaysTheMultipliedOne) {
    Tap("Win");
    world->StepSeconds(Quarrow::Scenes::KitSceneTuning::kResultDelay + 0.1f);
    ASSERT_TRUE(UIManager::instance->winScreen->activeSelf());
    EXPECT_EQ(CashManager::Instance().Cash(), 410);   // the default reward of 10 on showing
    Tap("WinScreen/Card/Claim");
    EXPECT_EQ(CashManager::Instance().Cash(), 460);   // and 10 × 5 on claiming
    EXPECT_FALSE(UIManager::instance->winScreen->activeSelf());
    EXPECT_EQ(StoredRecord().cash, 460);

    Tap("Lose");
    world->StepSeconds(Quarrow::Scenes::KitSceneTuning::kResultDelay + 0.1f);
    ASSERT_TRUE(UIManager::instance->looseScreen->activeSelf());
    Tap("LoseScreen/Card/Continue");
    EXPECT_FALSE(UIManager::instance->looseScreen->activeSelf());
}

TEST_F(KitSceneTest, TheMoverWaitsForGoThenRunsOffThePlatformAndTheSceneStartsAgain) {
    engine::Ref<engine::Transform> mover = world->scene().Find("Mover")->transform();
    const float z = mover->position().z;
    world->StepSeconds(1.0f);
    EXPECT_NEAR(mover->position().z, z, 1e-3f);
    Tap("Mover");
    EXPECT_TRUE(world->StepUntil([&] { return !mover; }, 60 * 20)) << "it fell off within 20 s";
    EXPECT_EQ(ActiveScene(), Quarrow::Scenes::kKitSceneIndex);
}

// ---- any scene, headless, from the command line

using HeadlessScenes = KitTest;

TEST_F(HeadlessScenes, EverySceneRunsForItsFramesAndTheKitSceneLeavesItsSave) {
    for (int scene : {0, 1, 3}) {
        const fs::path dir = dataDir / ("scene" + std::to_string(scene));
        int status = 0;
        const std::string out = test_support::RunShell(std::string(QUARROW_BINARY_PATH) + " --headless --scene " +
                                                           std::to_string(scene) + " --frames 90 --data-dir " +
                                                           test_support::Quote(dir) + " 2>/dev/null",
                                                       &status);
        ASSERT_EQ(status, 0) << out;
        const auto line = nlohmann::json::parse(out);
        EXPECT_EQ(line["scene"], scene);
        EXPECT_EQ(line["frames"], 90);
        EXPECT_EQ(line["activeScene"], scene);
        EXPECT_EQ(fs::exists(dir / "zindoLarkQuarrow.zlk"), scene == 3) << scene;
    }
    int status = 0;
    const std::string out = test_support::RunShell(std::string(QUARROW_BINARY_PATH) + " --headless --scene 42 --frames 3 --data-dir " +
                                                       test_support::Quote(dataDir / "none"),
                                                   &status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(out.find("no scene has the build index 42"), std::string::npos) << out;
}

}
}
