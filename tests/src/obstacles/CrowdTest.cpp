// The crowd finale: scaling of the crowd, release timing, the pop-in, the chase and the loss by
// touch, the win only once every released enemy's object is gone, and the loss stopping it all.
#include "ObstacleFixture.h"

#include "engine/anim/Animator.h"

namespace obstacles_test {
namespace {

using Quarrow::EndGame::Crowd::CrowdHolder;
using Quarrow::EndGame::Crowd::EnemyCrowdHolder;

// Most tests here place a crowd, step once so that it starts, then call EndRoad, which sets off
// the releases. From then on they follow the crowd through its spawnedList and the count still to
// be released.
class CrowdFinaleTest : public ObstacleTest {
protected:
    CrowdFinaleTest() { frameTime = 1.0f / 240.0f; }

    std::vector<float> effectTimes, enemyTimes;   // seconds after the road's end
    float roadEnd = 0.0f;

    /// A spawner at the road's end whose spawn effects and enemies are recorded as they appear.
    CrowdHolder& PlaceCrowd(Quarrow::Data::CrowdData data, float modifier) {
        auto& crowd = engine::Instantiate(Quarrow::Scenes::CrowdTemplate());
        crowd.Init(data, *road, modifier);
        // Swapped in before EndRoad, so the first effect, which comes at time zero, is recorded
        // too.
        crowd.spawnFx = RecordingPrefab("SpawnFx", crowd.spawnFx, effectTimes, roadEnd);
        crowd.enemyTemplate = RecordingPrefab("CrowdEnemy", crowd.enemyTemplate, enemyTimes, roadEnd);
        return crowd;
    }

    void EndRoad() {
        // Taken before the event, because the first spawn effect is expected at once and is
        // measured from here.
        roadEnd = engine::Time::time();
        GameManager::OnPlayerEndRoadReached.Raise();
    }

    // An enemy without a controller or animator counts as being in no state.
    static bool InState(EnemyCrowdHolder& enemy, std::string_view state) {
        return enemy._controller && enemy._controller->_animator &&
               enemy._controller->_animator->GetCurrentAnimatorStateInfo(0).IsName(state);
    }
};

TEST_F(CrowdFinaleTest, CrowdIsScaledByTheDifficultyModifier) {
    struct Case { int count; int hp; float spawnDelay; float m; int expectedCount; int expectedHp; float expectedDelay; };
    // The count is multiplied by the modifier and kept within 10 to 100: 15 x 0.5 = 7.5 gives 10,
    // and 300 gives 100. Hit points round to the nearest whole number, halves to the even one: 2.5
    // and 1.5 both give 2, and 0.4 gives 0. The delay is multiplied by 2 minus the modifier: 0.6 x
    // 1.6 = 0.96.
    for (auto c : {Case{20, 5, 1.0f, 0.5f, 10, 2, 1.5f}, Case{15, 3, 1.0f, 0.5f, 10, 2, 1.5f},
                   Case{300, 7, 1.0f, 1.0f, 100, 7, 1.0f}, Case{40, 1, 0.6f, 0.4f, 16, 0, 0.96f},
                   Case{3, 10, 0.5f, 1.0f, 10, 10, 0.5f}}) {
        // The constructor takes hit points, speed, delay and count, which is not the order of the
        // fields in Case.
        const Quarrow::Data::CrowdData record(c.hp, 2.5f, c.spawnDelay, c.count);
        auto& crowd = engine::Instantiate(Quarrow::Scenes::CrowdTemplate());
        crowd.Init(record, *road, c.m);
        const auto& data = crowd.GetData();
        EXPECT_EQ(data.count, c.expectedCount) << c.count << " x " << c.m;
        EXPECT_EQ(data.hp, c.expectedHp) << c.hp << " x " << c.m;
        EXPECT_NEAR(data.spawnDelay, c.expectedDelay, 1e-5f) << c.spawnDelay << " x " << c.m;
        EXPECT_EQ(data.speed, 2.5f) << "the speed is not scaled";
        EXPECT_EQ(record.count, c.count) << "the record is copied";
        EXPECT_NEAR(crowd.transform().position().z, kRoadLength, 1e-3f) << "at the road's end";
        engine::Object::Destroy(&crowd.gameObject());
        Step();
    }
}

TEST_F(CrowdFinaleTest, EnemiesAreReleasedOneAfterAnotherEachAfterItsSpawnEffect) {
    auto& crowd = PlaceCrowd(Quarrow::Data::CrowdData(3, 2.0f, 1.0f, 10), 1.0f);
    Step();
    EndRoad();
    // Effects are due at 0, 1.1, 2.2 and 3.3 s and enemies 0.1 s after each, so 3.35 s falls
    // between the fourth effect and its enemy.
    StepSeconds(3.35f);
    // Releases are 0.1 s + spawnDelay apart; each effect comes 0.1 s before its enemy.
    ASSERT_EQ(effectTimes.size(), 4u);
    ASSERT_EQ(enemyTimes.size(), 3u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(effectTimes[i], 1.1f * float(i), 0.03f) << "effect " << i;
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(enemyTimes[i], 1.1f * float(i) + 0.1f, 0.03f) << "enemy " << i;
    // The count drops with the enemy, not with its effect: four effects have appeared, but only
    // three of the ten are taken off.
    EXPECT_EQ(crowd.GetData().count, 7);
    ASSERT_EQ(crowd.spawnedList.size(), 3u);
    EXPECT_EQ(crowd.lastSpawned.get(), crowd.spawnedList.back().get());
    EXPECT_TRUE(player->onEnd) << "the character took its spray stance";
}

TEST_F(CrowdFinaleTest, CrowdEnemyPopsInThenChasesTheCharacterAndLosesOnTouch) {
    MoveCharacterTo(RoadPoint(1.0f) - vec3(0.0f, 0.0f, 6.0f));
    // The 5 s delay keeps a second enemy away while the first pops in and chases.
    auto& crowd = PlaceCrowd(Quarrow::Data::CrowdData(4, 3.0f, 5.0f, 10), 1.0f);
    Step();
    EndRoad();
    ASSERT_TRUE(world->StepUntil([&] { return !crowd.spawnedList.empty(); }, 1000));
    EnemyCrowdHolder& enemy = *crowd.spawnedList[0];
    // Read in the frame the enemy appears, before the chase can move it from its spawn point.
    const vec3 local = enemy.transform().localPosition();
    EXPECT_NEAR(local.z, CrowdHolder::kSpawnDistance, 1e-4f);
    EXPECT_LE(std::fabs(local.x), CrowdHolder::kSpawnHalfWidth + 1e-4f);
    engine::Transform* effect = crowd.transform().Find("CrowdSpawnFx");
    ASSERT_NE(effect, nullptr);
    EXPECT_NEAR(glm::length(effect->localPosition() - (local + vec3(0.0f, 0.5f, 0.0f))), 0.0f, 1e-4f)
        << "the effect stood where the enemy appeared, half a unit higher";
    EXPECT_EQ(enemy.hp, 0) << "no hit points until it has popped in";
    EXPECT_FALSE(enemy.myTarget);
    EXPECT_LT(enemy.modelTransform->localScale().x, 0.1f);

    // Enough for the pop-in to finish, which is when the enemy gets its hit points, its target and
    // its run.
    StepSeconds(0.2f);
    EXPECT_NEAR(enemy.modelTransform->localScale().x, EnemyCrowdHolder::kModelScale, 1e-4f);
    EXPECT_EQ(enemy.hp, 4);
    EXPECT_EQ(enemy.myTarget.get(), &player->transform());
    EXPECT_TRUE(InState(enemy, "Run"));

    // Measured only after the pop-in, so the whole next second is spent chasing: at speed 3 the
    // gap shrinks by three units.
    const float gap = glm::length(player->transform().position() - enemy.transform().position());
    StepSeconds(1.0f);
    EXPECT_NEAR(glm::length(player->transform().position() - enemy.transform().position()), gap - 3.0f, 0.05f);
    ASSERT_TRUE(world->StepUntil([&] { return Loses() > 0; }, 2000));
}

TEST_F(CrowdFinaleTest, CrowdEnemyHitDuringItsPopInDiesAtOnce) {
    auto& crowd = PlaceCrowd(Quarrow::Data::CrowdData(4, 3.0f, 5.0f, 10), 1.0f);
    Step();
    EndRoad();
    ASSERT_TRUE(world->StepUntil([&] { return !crowd.spawnedList.empty(); }, 1000));
    EnemyCrowdHolder& enemy = *crowd.spawnedList[0];
    // The enemy still has zero hit points here, so a single point of damage kills it, although the
    // crowd's enemies are set to have four. No frame passes before the checks: the death shows
    // within the call.
    enemy.ReciveDamage(1);
    EXPECT_FALSE(enemy.modelTransform->gameObject().activeSelf());
    EXPECT_FALSE(enemy.boxCollider->enabled());
    EXPECT_TRUE(enemy.deathParticle->gameObject().activeSelf());
}

TEST_F(CrowdFinaleTest, LevelIsWonOnlyOnceEveryReleasedEnemysObjectIsGone) {
    // Speed zero keeps the enemies from reaching the character, so no loss can end the game before
    // the win.
    auto& crowd = PlaceCrowd(Quarrow::Data::CrowdData(1, 0.0f, 1.4f, 10), 1.0f);
    Step();
    EndRoad();
    // Every enemy is shot as soon as it has popped in.
    auto killPoppedIn = [&] {
        // Positive hit points mark an enemy that has popped in and is not yet dead; entries whose
        // object is gone are skipped.
        for (auto& e : crowd.spawnedList)
            if (e && e->hp > 0) e->ReciveDamage(1);
    };
    // Also true of an empty list, so the wait below checks the list's size as well.
    auto allGone = [&] {
        return std::all_of(crowd.spawnedList.begin(), crowd.spawnedList.end(), [](auto& e) { return !e; });
    };

    // The first one dies and is gone long before the second appears.
    ASSERT_TRUE(world->StepUntil([&] {
        killPoppedIn();
        return crowd.spawnedList.size() == 1 && allGone();
    }, 2000)) << "a dead enemy leaves with its death effect";
    EXPECT_EQ(crowd.GetData().count, 9);
    // A few frames in which the list holds nothing alive but nine are still to come: the state in
    // which a win could be declared too early.
    Step(5);
    EXPECT_FALSE(manager->gameEnded()) << "not won while enemies remain to be released";

    // Nine more releases 1.5 s apart take about 13.5 s, well within the limit of 10000 frames
    // (about 41 s).
    ASSERT_TRUE(world->StepUntil([&] {
        killPoppedIn();
        return crowd.GetData().count == 0;
    }, 10000));
    // The last one is released: alive, then dead but still on the road, then gone.
    StepSeconds(0.2f);
    killPoppedIn();
    ASSERT_TRUE(crowd.spawnedList.back());
    Step();
    EXPECT_FALSE(manager->gameEnded()) << "a dead enemy still present counts";
    ASSERT_TRUE(world->StepUntil([&] { return manager->gameEnded(); }, 2000));
    EXPECT_TRUE(allGone());
    EXPECT_TRUE(won());
    // Entries stay in the list after their objects are gone, so its size is the total released.
    EXPECT_EQ(crowd.spawnedList.size(), 10u);
}

TEST_F(CrowdFinaleTest, LossStopsTheReleasesAndTheCrowdDancesInPlace) {
    // Thirty units leave the enemies, at speed 2, no chance to touch the character, so the only
    // loss is the one called below.
    MoveCharacterTo(RoadPoint(1.0f) - vec3(0.0f, 0.0f, 30.0f));
    auto& crowd = PlaceCrowd(Quarrow::Data::CrowdData(5, 2.0f, 0.4f, 10), 1.0f);
    Step();
    EndRoad();
    ASSERT_TRUE(world->StepUntil([&] { return crowd.spawnedList.size() == 3; }, 2000));
    StepSeconds(0.05f);   // the third is still popping in
    GameManager::instance->Lose();
    ASSERT_EQ(Loses(), 1);
    const size_t released = crowd.spawnedList.size();
    std::vector<vec3> places;
    for (auto& e : crowd.spawnedList) places.push_back(e->transform().position());

    // At one release every 0.5 s, about four more would appear in this time if the loss did not
    // stop them.
    StepSeconds(2.0f);
    EXPECT_EQ(crowd.spawnedList.size(), released) << "no more releases";
    EXPECT_EQ(crowd.GetData().count, 10 - int(released));
    for (size_t i = 0; i < released; ++i) {
        EnemyCrowdHolder& e = *crowd.spawnedList[i];
        // This matters most for the third enemy: the loss came during its pop-in, whose end would
        // otherwise have given it a target.
        EXPECT_FALSE(e.myTarget) << "enemy " << i;
        EXPECT_LT(glm::length(e.transform().position() - places[i]), 1e-4f) << "enemy " << i << " stopped";
        EXPECT_TRUE(InState(e, "Dance")) << "enemy " << i;
    }
    EXPECT_FALSE(manager->gameEnded() && Loses() == 0);
}

}
}
