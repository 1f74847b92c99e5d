// The runner character from its template: standing until the first touch, running and
// firing while a finger is down, stopping, the spray stance, first-run seeding, the loss,
// the end of the road, and its animations.
#include "PlayerFixture.h"

#include "engine/anim/Animator.h"
#include "engine/core/Application.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/physics/Collider.h"
#include "player/AnimatonController.h"
#include "player/Character.h"
#include "player/PlayerController.h"
#include "player/PlayerData.h"
#include "player/PlayerManager.h"
#include "runscene/GameManager.h"
#include "support/SignalSpy.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace player_test {
namespace {

using Quarrow::Character::AnimatonController;
using Quarrow::Character::PlayerMain;
using Quarrow::Data::Gun;
using Quarrow::User::Data::MetaMuzzleMainCell;
using Quarrow::User::Data::UserData;

// Builds the player on top of the run fixture. The pointer stays null until Scene() runs, and z(),
// animator() and InState() all go through it, so a test must call Scene() first, and again after
// NewWorld().
class CharacterTest : public RunFixture {
protected:
    PlayerMain* player = nullptr;

    // The run scene's player pieces, the opening fade over.
    PlayerMain& Scene(std::vector<Gun> guns = {}, float roadLength = 200.0f) {
        auto& road = Road(roadLength);
        Guns(std::move(guns));
        player = &Runner(road);
        Reader();
        player->GetComponent<Quarrow::Character::PlayerController>()->SetEnabled(true);
        // One frame lets the new objects start up, so the first-run seeding and the choice of gun
        // are done by the time the tests look.
        Step();
        return *player;
    }
    float z() const { return player->transform().position().z; }
    engine::Animator& animator() { return *player->GetComponent<AnimatonController>()->_animator; }
    bool InState(const char* state) { return animator().GetCurrentAnimatorStateInfo(0).IsName(state); }
};

TEST_F(CharacterTest, StandsStillAndHoldsFireUntilTheFirstTouch) {
    auto& main = Scene();
    // Permission to shoot is there from the start; what holds the fire during the next second is
    // the missing touch.
    EXPECT_TRUE(main.canShoot);
    Step(60);
    EXPECT_EQ(z(), 0.0f);
    EXPECT_TRUE(Bullets().empty());
    EXPECT_TRUE(InState("Idle"));

    TouchDown({270, 300});
    Step(60);   // one second of running with the finger down
    // Sixty frames are one second, so the distance covered should equal the speed value itself,
    // with a little room for the start.
    EXPECT_NEAR(z(), Quarrow::Scenes::PlayerTuning::kFollowSpeed, 0.2f);
    EXPECT_FALSE(Bullets().empty());
    EXPECT_TRUE(InState("Run"));

    // The finger lifted: it runs on, and holds its fire.
    TouchUp({270, 300});
    Step(90);
    EXPECT_TRUE(Bullets().empty());
    EXPECT_GT(z(), 15.0f);
}

TEST_F(CharacterTest, DefaultMainRowFiresThreeBulletsThenTheMiddleMuzzleTwiceAsOften) {
    Scene({Gun("Even", "", 10.0f, 0.0f)});   // no spread: each muzzle has its own yaw
    // A bullet stays in flight for many frames. Remembering its id counts it once, in the frame
    // where it was first seen, which is why collect must run after every step.
    std::set<uint64_t> seen;
    std::map<int, std::vector<uint64_t>> shots;   // yaw -> frames it fired in
    auto collect = [&] {
        for (engine::Shot b : Bullets())
            if (seen.insert(b.id).second) shots[engine::math::RoundToInt(FlightYaw(b))].push_back(world->frame());
    };

    TouchDown({270, 300});
    Step();
    collect();
    // The default row is {0, 2, 4, 2, 0} and only its middle three muzzles may shoot, giving yaws
    // 80, 90 and 100. The size is checked before the loop because indexing the map with a missing
    // yaw would add an entry.
    EXPECT_EQ(shots.size(), 3u);
    for (int yaw : {80, 90, 100}) EXPECT_EQ(shots[yaw].size(), 1u) << yaw;

    for (int frame = 0; frame < 600; ++frame) {   // ten seconds of a held finger
        Step();
        collect();
    }
    EXPECT_EQ(shots.count(70), 0u);
    EXPECT_EQ(shots.count(110), 0u);
    EXPECT_EQ(shots[80].size(), shots[100].size());
    // The pause between shots is one second divided by the muzzle's number: 1/4 s in the middle
    // and 1/2 s beside it. Ten seconds give about 40 shots against 20.
    EXPECT_NEAR(double(shots[90].size()), 2.0 * double(shots[80].size()), 2.0);
    // Never faster than the block allows, and at most a frame of the routine's wake-up later.
    for (auto [yaw, cd] : {std::pair{80, 0.5f}, std::pair{90, 0.25f}}) {
        for (size_t i = 1; i < shots[yaw].size(); ++i) {
            const float gap = float(shots[yaw][i] - shots[yaw][i - 1]) * world->frameTime();
            // At 60 frames a second, 0.5 s is 30 frames, so gaps of 30 to 32 frames pass; for 0.25
            // s it is 15 to 17. The small extra term absorbs float rounding.
            EXPECT_GE(gap, cd - 1e-4f) << yaw;
            EXPECT_LE(gap, cd + 2.0f * world->frameTime() + 1e-4f) << yaw;
        }
    }
}

TEST_F(CharacterTest, StopEndsTheRunAndTheFireAndIdlesEveryTime) {
    auto& main = Scene();
    SignalSpy<> stops(main.OnStopMove);
    TouchDown({270, 300});
    Step(30);
    const float stoppedAt = z();

    main.Stop();
    // Looked at before the next step, while the trigger is still pending. The step then uses it up
    // in the change to Idle, so finding it set again after the second Stop proves that Stop raised
    // it anew.
    EXPECT_TRUE(animator().GetTriggerState("IDLE"));
    Step();
    EXPECT_TRUE(InState("Idle"));
    main.Stop();
    EXPECT_EQ(stops.count(), 2u);
    EXPECT_TRUE(animator().GetTriggerState("IDLE")) << "the second stop idles again";
    EXPECT_FALSE(main.GetComponent<Quarrow::Character::PlayerController>()->enableHorizontalMove);

    Step(60);   // bullets of before the stop have ended by now
    EXPECT_TRUE(Bullets().empty());
    EXPECT_NEAR(z(), stoppedAt, 0.2f);

    // The crowd finale's spray stance gives the gun back, where the character stands.
    main.MoveToCenter();
    EXPECT_TRUE(main.canShoot);
    Step(5);
    EXPECT_FALSE(Bullets().empty());
    EXPECT_NEAR(z(), stoppedAt, 0.2f);
}

TEST_F(CharacterTest, SprayStanceRaisesGunAndTurnsStrafesOn) {
    auto& main = Scene();
    SignalSpy<> left(main.OnMoveLeft), right(main.OnMoveRight), stay(main.OnStay);
    // Adding up all three signals also catches a call that raises two of them, or the wrong one
    // beside the right one.
    auto strafes = [&] { return left.count() + right.count() + stay.count(); };
    for (float delta : {-1.0f, 0.0f, 1.0f}) main.AnimationPlay(delta);
    EXPECT_EQ(strafes(), 0u) << "no strafes while running";

    auto& gun = main.gunHolder->transform();
    const vec3 before = gun.position();
    main.MoveToCenter();
    EXPECT_EQ(gun.parent(), main.gunTransform.get());
    // The gun rises by 0.15 in the local space of its new parent, so the world distance depends on
    // that parent's scale: at a scale of 2 it would be 0.3.
    EXPECT_NEAR(gun.position().y - before.y, 0.15f * main.gunTransform->lossyScale().y, 1e-4f);

    struct Case { float delta; const char* flag; };
    // Negative zero compares equal to zero and must count as standing still; deciding by the sign
    // bit would send it to the left.
    for (auto c : {Case{-0.4f, "LEFT"}, Case{0.0f, "STAY"}, Case{0.7f, "RIGHT"}, Case{-0.0f, "STAY"}}) {
        for (auto* spy : {&left, &right, &stay}) spy->Clear();
        main.AnimationPlay(c.delta);
        EXPECT_EQ(strafes(), 1u) << c.delta;
        // All three flags are read each time, because the flag of the previous case must be
        // switched off when the new one goes on.
        for (const char* flag : {"LEFT", "RIGHT", "STAY"})
            EXPECT_EQ(animator().GetBool(flag), std::string(flag) == c.flag) << c.delta << " " << flag;
    }
}

TEST_F(CharacterTest, FirstRunSeedsProgressOnceAndLaterRunsReadTheStoredRow) {
    // Seeding happens only while this flag is true, so the test makes no sense on a store that has
    // already been through a first run.
    ASSERT_TRUE(UserData::FirstTime().Value());
    auto& main = Scene();
    EXPECT_FALSE(UserData::FirstTime().Value());
    auto row = UserData::MetaMuzzles().Value();
    EXPECT_EQ(row->metaMuzzles, (std::vector<int32_t>{0, 2, 4, 2, 0}));
    EXPECT_EQ(row->canShoot, (std::vector<bool>{false, true, true, true, false}));
    auto grid = UserData::MetaMuzzleCell().Value()->dataList;
    ASSERT_EQ(grid.size(), 15u);
    for (int32_t id = 0; id < 15; ++id) {
        EXPECT_EQ(grid[size_t(id)].cellId, id);
        // The last five ids, 10 to 14, repeat the main row {0, 2, 4, 2, 0}: id 12 holds 4, ids 11
        // and 13 hold 2, and the remaining cells are 0.
        const int32_t expected = id == 12 ? 4 : (id == 11 || id == 13) ? 2 : 0;
        EXPECT_EQ(grid[size_t(id)].modifier, expected) << id;
    }
    std::vector<bool> fires;
    for (auto& m : main.gunHolder->muzzles) fires.push_back(m->canShoot);
    EXPECT_EQ(fires, (std::vector<bool>{false, true, true, true, false}));

    // The upgrade scene changed the row; the next run takes it as stored.
    auto upgraded = std::make_shared<MetaMuzzleMainCell>();
    // The values differ from the seeded ones throughout. The second muzzle has a number but may
    // not shoot, so the permission must come from its own list and not from a number above zero.
    upgraded->metaMuzzles = {8, 1, 1, 2, 16};
    upgraded->canShoot = {true, false, true, true, true};
    UserData::MetaMuzzles().SetValue(upgraded);
    NewWorld();
    auto& next = Scene();
    // Seeding a second time would have put {0, 2, 4, 2, 0} back over the upgraded row.
    EXPECT_EQ(UserData::MetaMuzzles().Value()->metaMuzzles, upgraded->metaMuzzles);
    fires.clear();
    for (auto& m : next.gunHolder->muzzles) fires.push_back(m->canShoot);
    EXPECT_EQ(fires, (std::vector<bool>{true, false, true, true, true}));
    EXPECT_FLOAT_EQ(next.gunHolder->muzzles[4]->cd, 1.0f / 16.0f);
}

// The first run stores the grid's records before the flag that says it is done: a start killed
// between any two of the saves never leaves a flag without the grid.
TEST_F(CharacterTest, FirstRunStoresTheFlagLast) {
    std::vector<std::string> written;
    engine::Application::SetDataFileWrittenHandler(
        [&](const std::string& path) { written.push_back(std::filesystem::path(path).filename().string()); });
    Scene();
    engine::Application::SetDataFileWrittenHandler(nullptr);
    // Stops the test here if nothing was saved, since back() on an empty vector is undefined.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), "first.boolean") << ::testing::PrintToString(written);
    // Being last does not rule out an earlier write of the same flag, so the count is checked too.
    EXPECT_EQ(std::count(written.begin(), written.end(), "first.boolean"), 1);
}

TEST_F(CharacterTest, LossHidesTheModelAndShowsTheEffect) {
    auto& main = Scene();
    auto& manager = *main.GetComponent<PlayerManager>();
    ASSERT_TRUE(manager.particleFx);
    EXPECT_FALSE(manager.particleFx->gameObject().activeSelf());
    engine::GameObject& model = manager.meshRenderer->transform().parent()->gameObject();
    // The object hidden on a loss must be the same one the controller holds as its model.
    EXPECT_EQ(&model.transform(), main.GetComponent<Quarrow::Character::PlayerController>()->modelTransform.get());
    manager.Lose();
    EXPECT_FALSE(model.activeSelf());
    // Asks about the whole chain of parents: an effect placed under the hidden model would be
    // active itself and still not be shown.
    EXPECT_TRUE(manager.particleFx->gameObject().activeInHierarchy());
    EXPECT_TRUE(manager.particleFx->isPlaying());
}

TEST_F(CharacterTest, EndOfTheRoadRaisesTheFinaleSignalAndIdles) {
    using Quarrow::Managers::GameManager;
    auto& holder = engine::GameObject::Create("Managers");
    // Comes before the component is added, so the manager never joins an active object and its
    // start-up does not run.
    holder.SetActive(false);   // the flow's own start-up is not part of this
    GameManager::instance = holder.AddComponent<GameManager>();
    SignalSpy<> finales(GameManager::OnPlayerEndRoadReached);

    Scene({}, 12.0f);
    TouchDown({270, 300});
    // Waits at most 240 frames, four seconds, and fails if the signal has not come by then.
    ASSERT_TRUE(world->StepUntil([&] { return finales.count() > 0; }, 240));
    EXPECT_NEAR(z(), 12.0f, 1e-3f);
    Step();
    EXPECT_TRUE(InState("Idle"));
    Step(60);
    EXPECT_EQ(finales.count(), 1u) << "once, however long it stands there";
    EXPECT_NEAR(z(), 12.0f, 1e-3f);
    // The instance is static and would otherwise outlive this test, still referring to its
    // manager.
    GameManager::instance.Reset();
}

TEST_F(CharacterTest, GunComesFromTheLibraryAndAWrongIdFallsBackToTheFirst) {
    struct Case { int gunId; const char* expected; bool error; };
    // The library below has two guns. Id 1 picks the second without complaint; id 7 lies past the
    // end, so the first gun is used and an error naming gunId is logged.
    for (auto c : {Case{1, "Wide", false}, Case{7, "Standard", true}}) {
        NewWorld();
        auto& road = Road();
        Guns({Gun("Standard", "", 2.0f, 1.0f), Gun("Wide", "", 6.0f, 1.5f)});
        auto& main = Runner(road);
        // The id is read during the first frame, so it has to be set before Step(). Scene() takes
        // that step itself, which is why the pieces are put together by hand here.
        main.GetComponent<Quarrow::Character::PlayerData>()->gunId = c.gunId;
        engine::LogCapture log;
        Step();
        EXPECT_EQ(main.gunHolder->Gun().name, c.expected) << c.gunId;
        EXPECT_EQ(main.gunHolder->angles.size(), 5u);
        bool error = false;
        // Only error lines that mention gunId count, so unrelated log output cannot decide the
        // case either way.
        for (auto& line : log.lines) error |= line.level == engine::LogLevel::Error && line.text.find("gunId") != std::string::npos;
        EXPECT_EQ(error, c.error) << c.gunId;
    }
}

TEST_F(CharacterTest, EnemyZoneIsOffUntilAnEnemySwitchesItOn) {
    auto& main = Scene();
    ASSERT_TRUE(main.disableEnemyZoneCollider);
    EXPECT_FALSE(main.disableEnemyZoneCollider->enabled());
    // As a trigger the zone reports overlaps without pushing bodies away, and it is one even while
    // switched off.
    EXPECT_TRUE(main.disableEnemyZoneCollider->isTrigger);
    main.ActiveZone();
    EXPECT_TRUE(main.disableEnemyZoneCollider->enabled());
    EXPECT_EQ(main.GetOffset(), vec2(0.0f));
}

TEST_F(CharacterTest, EveryAnimationStateHasItsOwnPose) {
    Scene();
    const char* states[] = {"Idle", "Run", "Dance", "Left", "Right", "Stay"};
    std::vector<std::vector<float>> poses;
    for (const char* state : states) {
        animator().Play(state);
        // Each pose is sampled 0.3 s into its state, so all the states are compared at the same
        // moment of play.
        animator().Advance(0.3f);
        std::vector<float> pose;
        for (const char* part : {"Hips", "Hips/Torso", "Hips/Torso/ArmL", "Hips/Torso/ArmR", "Hips/LegL", "Hips/LegR"}) {
            const auto* t = animator().transform().Find(part);
            ASSERT_NE(t, nullptr) << part;
            const engine::quat q = t->localRotation();
            // Four rotation numbers and a height for each of the six parts make 30 values per
            // pose, in the same order for every state, so they can be compared index by index.
            pose.insert(pose.end(), {q.w, q.x, q.y, q.z, t->localPosition().y});
        }
        poses.push_back(pose);
    }
    // Starting b after a compares each pair once and no state with itself: 15 pairs for six
    // states.
    for (size_t a = 0; a < poses.size(); ++a)
        for (size_t b = a + 1; b < poses.size(); ++b) {
            float difference = 0.0f;
            for (size_t i = 0; i < poses[a].size(); ++i) difference += std::fabs(poses[a][i] - poses[b][i]);
            EXPECT_GT(difference, 0.1f) << states[a] << " and " << states[b] << " look alike";
        }
}

TEST_F(CharacterTest, FigureWithoutAStateMachineIgnoresEveryOperation) {
    auto& go = engine::GameObject::Create("Enemy");
    auto& animation = go.AddComponent<AnimatonController>();
    Step();
    // The calls go through member pointers, on an object that was given no Animator. Getting
    // through the loop without a crash is the main check; the line after it confirms that no
    // animator was picked up on the way.
    for (auto operation : {&AnimatonController::StartRun, &AnimatonController::Idle, &AnimatonController::Dance,
                           &AnimatonController::MoveLeft, &AnimatonController::MoveRight, &AnimatonController::Stay})
        (animation.*operation)();
    EXPECT_FALSE(animation._animator);
}

TEST_F(CharacterTest, PlainRunnerOnlySwitchesItsFollowerOn) {
    auto& go = engine::GameObject::Create("Runner");
    auto& follower = go.AddComponent<engine::SplineFollower>();
    // Switched off before the first step, so the check after it shows that start-up alone does not
    // set the follower going; only StartMove() does.
    follower.SetEnabled(false);
    auto& runner = go.AddComponent<Quarrow::Character::Character>();
    Step();
    EXPECT_FALSE(follower.enabled());
    runner.StartMove();
    EXPECT_TRUE(follower.enabled());
}

}
}
