// The small behaviours: the ragdoll switch and its animation driver on the runner's figure, the
// forward mover, the spinning coin, the frame-rate label and the timing check.
#include "KitFixture.h"

#include "kit/CharacterAnimationScript.h"
#include "kit/IndicatorFPS.h"
#include "kit/Movement.h"
#include "kit/Ragdoll.h"
#include "kit/SpinRotation.h"
#include "kit/TestStuff.h"
#include "scenes/KitScene.h"

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/GUI.h"

#include <cmath>
#include <map>

namespace kit_test {
namespace {

class RagdollTest : public KitTest {
protected:
    Ragdoll* ragdoll = nullptr;
    engine::Animator* animator = nullptr;

    /// The kit's figure standing on a floor.
    void Figure(bool enableOnStart = false, float height = 0.03f) {
        // The box is one unit high and centred at -0.5, which puts the top of the floor at height
        // 0.
        engine::GameObject::Create("Floor").AddComponent<engine::BoxCollider>(vec3(20.0f, 1.0f, 20.0f), vec3(0.0f, -0.5f, 0.0f));
        auto& root = engine::GameObject::Create("Figure");
        root.transform().SetPosition(vec3(0.0f, height, 0.0f));
        // Awake is held back while the figure is built, so that enableOnStart is set before the
        // ragdoll wakes. Without this the component could wake with the default value and ignore
        // the argument.
        world->scene().SuspendAwake();
        engine::GameObject& model = Quarrow::Scenes::BuildRagdollFigure(root.transform());
        ragdoll = model.GetComponent<Ragdoll>();
        ragdoll->enableOnStart = enableOnStart;
        world->scene().ResumeAwake();
        animator = model.GetComponent<engine::Animator>();
    }
    float HipsHeight() const { return ragdoll->model->position().y; }
};

TEST_F(RagdollTest, OffItAnimatesWithKinematicBodiesAndTriggersOnItFallsSolid) {
    Figure(false, 1.0f);   // held a unit above the floor by its animation
    Step();
    ASSERT_EQ(ragdoll->ragdollRbs.size(), 11u);
    ASSERT_EQ(ragdoll->ragdollCols.size(), 11u);
    EXPECT_TRUE(animator->enabled());
    for (auto& b : ragdoll->ragdollRbs) EXPECT_TRUE(b->isKinematic);
    for (auto& c : ragdoll->ragdollCols) EXPECT_TRUE(c->isTrigger);
    const float standing = HipsHeight();
    // In half a second a free body would drop by more than a unit, so a change within 0.05 shows
    // that the kinematic bodies do not fall.
    world->StepSeconds(0.5f);
    EXPECT_NEAR(HipsHeight(), standing, 0.05f) << "off, the figure stands";

    ragdoll->EnableRagdoll(true);
    EXPECT_FALSE(animator->enabled());
    for (auto& b : ragdoll->ragdollRbs) EXPECT_FALSE(b->isKinematic);
    for (auto& c : ragdoll->ragdollCols) EXPECT_FALSE(c->isTrigger);
    world->StepSeconds(2.0f);
    EXPECT_LT(HipsHeight(), standing - 0.6f) << "on, it falls";
    EXPECT_GT(HipsHeight(), 0.0f) << "onto the floor, not through it";

    ragdoll->EnableRagdoll(false);
    // Nothing moves the hips back by hand: the animator, enabled again, has to write its pose over
    // the fallen one during these steps.
    Step(2);
    EXPECT_NEAR(HipsHeight(), standing, 0.05f) << "off again, the animation stands it up";
}

TEST_F(RagdollTest, EnabledOnStartItStartsAsARagdoll) {
    Figure(true);
    Step();
    EXPECT_FALSE(animator->enabled());
    for (auto& b : ragdoll->ragdollRbs) EXPECT_FALSE(b->isKinematic);
}

TEST_F(RagdollTest, PushObjectGivesEveryBodyTheSameImpulse) {
    Figure(false, 3.0f);   // in the air: nothing but the push and gravity acts along z
    Step();
    ragdoll->EnableRagdoll(true);
    // The push lies along z because gravity acts only along y and so adds nothing to the momentum
    // measured below.
    const vec3 push(0.0f, 0.0f, 3.0f);
    ragdoll->PushObject(push);
    Step(2);   // at least one physics step
    // The joints pass momentum between the limbs, but they cannot make or lose any: the figure
    // carries the seven pushes between them, and every part moves along the push.
    float momentum = 0.0f;
    for (auto& b : ragdoll->ragdollRbs) {
        momentum += b->mass * b->velocity().z;
        EXPECT_GT(b->velocity().z, 0.5f) << b->gameObject().name;
    }
    // An impulse adds the same momentum to a body whatever its mass, so eleven bodies pushed with
    // 3 each carry 33 in total. Velocities are not compared, since a light limb gains more speed
    // than a heavy one.
    EXPECT_NEAR(momentum, push.z * float(ragdoll->ragdollRbs.size()), 0.05f);
    ragdoll->DetectCollisions(false);
    for (auto& b : ragdoll->ragdollRbs) EXPECT_FALSE(b->detectCollisions);
}

TEST_F(RagdollTest, TheAnimationScriptEntersTheStateItIsGiven) {
    Figure(false);
    Step();
    auto* script = ragdoll->animationScript.get();
    ASSERT_TRUE(script);
    EXPECT_EQ(script->AnimatorComponent(), animator);
    struct Case { AnimationStates state; const char* name; };
    // Idle stands behind Run so that it has to be entered from another state. Death is left out of
    // the list because it does not stay: it moves on to Dead by itself, which is checked after the
    // loop.
    for (const Case c : {Case{AnimationStates::Walk, "Walk"}, Case{AnimationStates::Run, "Run"}, Case{AnimationStates::Idle, "Idle"},
                         Case{AnimationStates::Dead, "Dead"}}) {
        script->SetAnimationState(c.state);
        Step(2);
        EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName(c.name)) << c.name;
    }
    script->SetAnimationState(AnimationStates::Death);
    Step(2);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Death"));
    const float early = script->GetCurrentStateNormalizedTime();
    world->StepSeconds(0.3f);
    EXPECT_GT(script->GetCurrentStateNormalizedTime(), early);
    // With the 0.3 seconds before, the death has now had over 1.3 seconds, enough to play out and
    // hand over to Dead.
    world->StepSeconds(1.0f);
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Dead")) << "a death ends lying still";
}

// ---- the forward mover

using MovementTest = KitTest;

TEST_F(MovementTest, ItAdvancesWhileTouchingStopsWhenItLosesContactAndReloadsAfterItsFall) {
    // The test begins in scene 1, so finding scene 0 active at the end proves that a scene was
    // loaded.
    world->LoadScene(1);
    // A platform 4 long whose top is at 1, and the mover on it.
    engine::GameObject::Create("Platform").AddComponent<engine::BoxCollider>(vec3(2.0f, 1.0f, 4.0f), vec3(0.0f, 0.5f, 2.0f));
    auto& go = engine::GameObject::Create("Mover");
    // The cube is 0.5 high, so with its centre at 1.25 its underside rests exactly on the
    // platform's top at 1, and contact begins at once.
    go.transform().SetPosition(vec3(0.0f, 1.25f, 0.5f));
    go.AddComponent<engine::BoxCollider>(vec3(0.5f));
    go.AddComponent<engine::Rigidbody>();
    auto& mover = go.AddComponent<Movement>();
    mover.speed = 2.0f;
    // The mover is destroyed with its scene, after which the plain references to it must not be
    // used. This reference turns false at that moment and so guards the loop below.
    engine::Ref<Movement> ref = mover;

    world->StepSeconds(0.5f);
    EXPECT_TRUE(mover.move);
    // At speed 2, half a second carries it about one unit, from 0.5 to about 1.5. The limit of 1.2
    // leaves room for the first frames, before contact is noticed.
    EXPECT_GT(go.transform().position().z, 1.2f);

    // Frame by frame until the scene changes: it stops advancing once it leaves the platform,
    // and every frame it ends above 0.5 keeps the scene.
    bool stoppedInTheAir = false;
    int frames = 0;
    // The reference is tested before the body touches the mover again, and the limit of 600 frames
    // ends the loop if the scene never changes.
    while (ref && frames++ < 600) {
        const vec3 at = go.transform().position();
        EXPECT_GE(at.y, Movement::kFallHeight) << "frame " << frames;
        if (!mover.move && at.z > 4.0f) stoppedInTheAir = true;
        Step();
    }
    EXPECT_FALSE(ref) << "the scene was reloaded";
    EXPECT_EQ(ActiveScene(), 0);
    EXPECT_TRUE(stoppedInTheAir);
}

TEST_F(MovementTest, WithoutContactItDoesNotAdvance) {
    auto& go = engine::GameObject::Create("Mover");
    go.transform().SetPosition(vec3(0.0f, 50.0f, 0.0f));
    auto& body = go.AddComponent<engine::Rigidbody>();
    // Without gravity or contact nothing may change the position, which is why it can be compared
    // exactly.
    body.useGravity = false;
    go.AddComponent<engine::BoxCollider>();
    auto& mover = go.AddComponent<Movement>();
    // The flag is cleared by hand, so the test shows that it is not set again while the mover
    // touches nothing.
    mover.move = false;
    world->StepSeconds(0.5f);
    EXPECT_EQ(go.transform().position(), vec3(0.0f, 50.0f, 0.0f));
}

// ---- decoration, read-out, timing

using DecorationTest = KitTest;

TEST_F(DecorationTest, TheCoinSpinsHalfATurnASecondAndBobsAQuarterUnit) {
    auto& coin = engine::GameObject::Create("Coin");
    coin.transform().SetLocalPosition(vec3(1.0f, 2.0f, 3.0f));
    coin.AddComponent<SpinRotation>();
    const vec3 forward(0.0f, 0.0f, 1.0f);
    struct Check { float seconds; float y; vec3 facing; };
    // A −90° turn about y takes forward to −x; −180° to −z.
    float t = 0.0f;
    // The bob takes two seconds: up 0.25 after one, back after two, up again after three. Only the
    // check at 0.5 s tells the direction of the spin, since half a turn ends the same way round on
    // either side.
    for (const Check c : {Check{0.5f, 2.125f, vec3(-1.0f, 0.0f, 0.0f)}, Check{1.0f, 2.25f, vec3(0.0f, 0.0f, -1.0f)},
                          Check{2.0f, 2.0f, forward}, Check{3.0f, 2.25f, vec3(0.0f, 0.0f, -1.0f)}}) {
        // The times in the table count from the start, so only the difference is stepped: 0.5,
        // 0.5, 1 and 1 seconds.
        world->StepSeconds(c.seconds - t);
        t = c.seconds;
        // Turned vectors are compared and not angles, so a full turn needs no special handling.
        const vec3 facing = coin.transform().localRotation() * forward;
        EXPECT_NEAR(coin.transform().localPosition().y, c.y, 0.02f) << "at " << c.seconds << " s";
        EXPECT_NEAR(glm::length(facing - c.facing), 0.0f, 0.05f) << "at " << c.seconds << " s";
        EXPECT_FLOAT_EQ(coin.transform().localPosition().x, 1.0f);
    }
}

TEST_F(DecorationTest, TheFrameRateLabelTruncatesOneOverTheFrameTime) {
    struct Case { float frameTime; float timeScale; const char* text; };
    // 1 / 0.03 is 33.3 and is cut to 33, and 1 / 0.25 is 4. With the time scale at 0 the scaled
    // frame time is 0 as well, and the label must show 0 and not the result of a division by zero.
    for (const Case c : {Case{0.03f, 1.0f, "FPS: 33"}, Case{0.25f, 1.0f, "FPS: 4"}, Case{0.03f, 0.0f, "FPS: 0"}}) {
        frameTime = c.frameTime;
        Restart();
        engine::Time::SetTimeScale(c.timeScale);
        engine::GUI::Reset();
        auto& label = engine::GameObject::Create("FPS").AddComponent<Palvane::Utilities::IndicatorFPS>();
        Step(2);
        const auto& labels = engine::GUI::frameLabels();
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].text, c.text) << c.frameTime;
        EXPECT_EQ(labels[0].fontSize, 10);
        EXPECT_EQ(labels[0].color, label.color);
        // The time scale is static and would otherwise carry over into the next case or test.
        engine::Time::SetTimeScale(1.0f);
    }
    engine::GUI::Reset();
}

TEST_F(DecorationTest, TestStuffLogsEachLineAtMostOnceAFrame) {
    // Counts are kept by frame number and then by text, so a repeat within one frame can be told
    // from the same line in the next frame.
    std::map<uint64_t, std::map<std::string, int>> perFrame;
    const int listener = engine::Log::AddListener([&](engine::LogLevel, std::string_view line) {
        if (line == "1024" || line == "2048" || line == "null") ++perFrame[engine::Time::frameCount()][std::string(line)];
    });
    auto& stuff = engine::GameObject::Create("TestStuff").AddComponent<TestStuff>();
    Step(30);
    // The listener holds a reference to the local map, so it must be removed before the map goes
    // out of scope.
    engine::Log::RemoveListener(listener);
    EXPECT_FLOAT_EQ(stuff.value1024, 1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(stuff.value2048, 1.0f / 2048.0f);
    EXPECT_GE(perFrame.size(), 29u);
    for (auto& [frame, lines] : perFrame) {
        // Indexing gives 0 for a line that was not logged. "null" must therefore appear exactly
        // once in a recorded frame, while the two numbers may be missing.
        EXPECT_EQ(lines["null"], 1) << "frame " << frame;
        EXPECT_LE(lines["1024"], 1) << "frame " << frame;
        EXPECT_LE(lines["2048"], 1) << "frame " << frame;
    }
}

}
}
