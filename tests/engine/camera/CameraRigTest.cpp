/*
 * Checks the path from a followed object to the main camera: the virtual camera works out a state
 * in stages, its extensions may change that state after each stage, and the brain copies the state
 * of the chosen virtual camera to its own object and Camera. The fixture puts the virtual camera
 * and its follow offset on one object and the brain on another. Tests move the player, step the
 * world, and compare the main camera's position or the recorded callbacks.
 */
#include "engine/camera/CameraBrain.h"
#include "engine/camera/CameraExtension.h"
#include "engine/camera/FollowOffset.h"
#include "engine/core/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Writes down every callback it gets and, after the body stage, keeps x within a band (the run
// camera's sideways limit).
struct Recorder : CameraExtension {
    std::string tag;
    // Owned by the test and shared between recorders, so that the order across extensions shows in
    // one list; null records nothing.
    std::vector<std::string>* log = nullptr;
    // The default is so wide that x passes unchanged.
    float band = 1e9f;
    std::vector<float> bodyX;   // x the body stage produced, as this extension saw it
    void PostPipelineStageCallback(VirtualCamera&, CameraStage stage, CameraState& state, float) override {
        // Indexed by the stage's integer value, so the order here has to match the order of
        // CameraStage.
        static const char* names[] = {"Body", "Aim", "Noise", "Finalize"};
        if (log) log->push_back(tag + ":" + names[int(stage)]);
        if (stage == CameraStage::Body) {
            // Clamps after recording, so bodyX holds the value from before this extension's own
            // limit; an extension that runs later gets the clamped one.
            bodyX.push_back(state.position.x);
            state.position.x = glm::clamp(state.position.x, -band, band);
        }
    }
};

struct CameraRigTest : ::testing::Test {
    World world{0.02f};
    GameObject& player = GameObject::Create("Player");
    GameObject& rig = GameObject::Create("Rig");
    GameObject& main = GameObject::Create("Main Camera");
    VirtualCamera& vcam = rig.AddComponent<VirtualCamera>();
    FollowOffset& body = rig.AddComponent<FollowOffset>();
    Camera& camera = main.AddComponent<Camera>();
    CameraBrain& brain = main.AddComponent<CameraBrain>();

    CameraRigTest() {
        vcam.Follow = Ref<Transform>(player.transform());
        body.followOffset = {0, 4, -6};
        // No damping by default, so positions can be compared exactly after one step; a test that
        // wants lag sets its own.
        body.damping = vec3(0.0f);
    }
};

}

TEST_F(CameraRigTest, StagesRunBodyFirstAndExtensionsFollowEachStageInTheOrderAdded) {
    std::vector<std::string> log;
    auto& first = rig.AddComponent<Recorder>();
    first.tag = "A";
    first.log = &log;
    GameObject& below = GameObject::Create("Hook", &rig.transform());
    auto& second = below.AddComponent<Recorder>();   // below the rig: joins it too
    second.tag = "B";
    second.log = &log;
    player.transform().SetPosition({1, 0, 10});
    world.Step();
    // All extensions finish one stage before the next stage begins, so a later stage works on what
    // every extension left behind.
    EXPECT_EQ(log, (std::vector<std::string>{"A:Body", "B:Body", "A:Aim", "B:Aim", "A:Noise", "B:Noise",
                                             "A:Finalize", "B:Finalize"}));
    ASSERT_EQ(first.bodyX.size(), 1u);
    EXPECT_FLOAT_EQ(first.bodyX[0], 1.0f) << "extensions see the state the body stage made";

    // Taken off at run time, then added back: it now runs last.
    vcam.RemoveExtension(first);
    log.clear();
    world.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"B:Body", "B:Aim", "B:Noise", "B:Finalize"}));
    vcam.AddExtension(first);
    log.clear();
    world.Step();
    EXPECT_EQ(log.front(), "B:Body");
    EXPECT_EQ(log[1], "A:Body");
    EXPECT_EQ(first.VirtualCameraOf(), &vcam);

    first.SetEnabled(false);
    log.clear();
    world.Step();
    // The four entries are B's, one for each stage.
    EXPECT_EQ(log.size(), 4u) << "a disabled extension is skipped";
}

TEST_F(CameraRigTest, MainCameraTakesTheClampedStateUntilTheHookIsDestroyed) {
    auto& band = rig.AddComponent<Recorder>();
    band.band = 2.0f;
    vcam.lens.fieldOfView = 50.0f;
    rig.transform().SetEulerAngles({20, 0, 0});
    player.transform().SetPosition({3, 0, 10});
    world.Step();
    // The offset is added in world axes despite the rig's 20 degree pitch: (3, 0, 10) + (0, 4, -6)
    // = (3, 4, 4), and the band then cuts x to 2.
    EXPECT_EQ(main.transform().position(), vec3(2, 4, 4)) << "x kept within the band";
    // The dot product of two unit quaternions is 1 when they are the same rotation.
    EXPECT_NEAR(glm::dot(main.transform().rotation(), math::Euler({20, 0, 0})), 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(camera.fieldOfView, 50.0f);
    EXPECT_EQ(brain.ActiveVirtualCamera(), &vcam);

    // The road's end: the hook goes (at the end of the frame) and the camera follows freely.
    Object::Destroy(&band);
    world.Step();
    EXPECT_TRUE(vcam.extensions().empty());
    // The hook is only gone at the end of the step before, so it takes one more step to produce a
    // position without the limit.
    world.Step();
    EXPECT_EQ(main.transform().position(), vec3(3, 4, 4));
}

TEST_F(CameraRigTest, DampingEasesAfterTheTargetButSnapsOnTheFirstFrame) {
    body.damping = {1.0f, 0.0f, 1.0f};
    player.transform().SetPosition({0, 0, 100});
    world.Step();
    EXPECT_EQ(main.transform().position(), vec3(0, 4, 94)) << "no previous frame: no lag";

    player.transform().SetPosition({10, 2, 100});
    world.StepSeconds(0.5f);
    const vec3 half = main.transform().position();
    // Each half second leaves a tenth of the distance: 10 becomes 1 after the first, so x is 9,
    // and 0.1 after the second, so x is 9.9.
    EXPECT_NEAR(half.x, 10.0f * (1.0f - 0.1f), 0.05f) << "half the damping time: 90% of the way";
    EXPECT_FLOAT_EQ(half.y, 6.0f) << "no damping on y";
    world.StepSeconds(0.5f);
    EXPECT_NEAR(main.transform().position().x, 9.9f, 0.05f);

    // An offset change (the finale swing tweens it) shows at once.
    world.StepSeconds(2.0f);
    body.followOffset = {0, 2, -3};
    world.Step();
    EXPECT_NEAR(main.transform().position().y, 4.0f, 1e-4);
    // z is damped, yet reaches 100 - 3 = 97 in a single step: damping slows the target's movement,
    // not a change of the offset.
    EXPECT_NEAR(main.transform().position().z, 97.0f, 1e-3);
}

TEST_F(CameraRigTest, BrainTakesTheHighestPriorityAndTheLatestOnATie) {
    GameObject& otherRig = GameObject::Create("Other");
    otherRig.transform().SetPosition({0, 50, 0});
    auto& other = otherRig.AddComponent<VirtualCamera>();
    struct Case { int mine, theirs; const VirtualCamera* live; };
    // On the tie the other camera wins, as it was enabled after the one from the fixture.
    for (auto c : {Case{10, 5, &vcam}, Case{10, 20, &other}, Case{10, 10, &other}}) {
        vcam.priority = c.mine;
        other.priority = c.theirs;
        world.Step();
        EXPECT_EQ(brain.ActiveVirtualCamera(), c.live) << c.mine << " vs " << c.theirs;
    }
    // Both priorities are still 10 from the last case, so only the order of enabling decides.
    rig.SetActive(false);
    rig.SetActive(true);   // enabled last: wins the tie now
    world.Step();
    EXPECT_EQ(brain.ActiveVirtualCamera(), &vcam);
    EXPECT_EQ(main.transform().position(), vcam.state().position);
}
