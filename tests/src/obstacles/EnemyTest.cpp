// Road enemies: waiting, waking after the first touch, the killable delay, the box switch, the
// slow drift, the enemy zone, the loss by touch and death.
#include "ObstacleFixture.h"

#include "engine/path/SplineFollower.h"

namespace obstacles_test {
namespace {

using Quarrow::Enemy::EnemyHolder;

constexpr const char* kNoRunStart = "the first touch did not start the run";

engine::BoxCollider& Box(EnemyHolder& enemy) { return *enemy.boxCollider; }

TEST_F(ObstacleTest, WaitingEnemyStandsStillWithItsDetectionBox) {
    auto& enemy = PlaceEnemy(3, 0.5f, 1.2f);
    const vec3 body = enemy.cachedColliderSize;
    EXPECT_EQ(Box(enemy).size(), EnemyHolder::kDetectionSize);
    EXPECT_EQ(enemy.GetSpline()->followSpeed, 0.0f);
    const vec3 at = enemy.transform().position();
    EXPECT_NEAR(at.x, 1.2f, 1e-3f);
    EXPECT_NEAR(at.z, 50.0f, 1e-3f);

    // The character standing in the box before the first touch wakes nothing.
    MoveCharacterTo(RoadPoint(0.5f) - vec3(0.0f, 0.0f, 10.0f));
    StepSeconds(1.0f);
    EXPECT_FALSE(enemy.inRange);
    EXPECT_FALSE(enemy.canBeKilled);
    EXPECT_EQ(Box(enemy).size(), EnemyHolder::kDetectionSize);
    EXPECT_NE(body, EnemyHolder::kDetectionSize);
    EXPECT_NEAR(enemy.transform().position().z, 50.0f, 1e-3f);
    EXPECT_EQ(Loses(), 0);
}

TEST_F(ObstacleTest, EnemyWakesOnTheCharacterAfterTheFirstTouchAndIsKillableHalfASecondLater) {
    auto& enemy = PlaceEnemy(3, 0.5f, 0.0f, 2);
    MoveCharacterTo(RoadPoint(0.5f) - vec3(0.0f, 0.0f, 20.0f));
    Step();
    ASSERT_TRUE(StartRun()) << kNoRunStart;
    Step(2);   // the next physics step sees the character in the box
    ASSERT_TRUE(enemy.inRange);
    EXPECT_EQ(enemy.player.get(), player);
    EXPECT_TRUE(player->disableEnemyZoneCollider->enabled()) << "the character's enemy zone is switched on";
    EXPECT_EQ(Box(enemy).size(), enemy.cachedColliderSize) << "back to its body size";
    EXPECT_EQ(enemy.follower->followSpeed, 2.0f);
    EXPECT_FALSE(enemy.canBeKilled);

    StepSeconds(0.4f);
    EXPECT_FALSE(enemy.canBeKilled);
    StepSeconds(0.15f);
    EXPECT_TRUE(enemy.canBeKilled);

    // It runs down the road toward the character.
    const float z = enemy.transform().position().z;
    StepSeconds(0.5f);
    EXPECT_NEAR(enemy.transform().position().z, z - 1.0f, 0.1f);
}

TEST_F(ObstacleTest, EnemyWithoutSpeedWakesButStaysAndANegativeSpeedCountsAsZero) {
    for (int speed : {0, -4}) {
        auto& enemy = PlaceEnemy(3, 0.5f, 0.0f, speed);
        MoveCharacterTo(RoadPoint(0.5f) - vec3(0.0f, 0.0f, 20.0f));
        Step();
        if (!GameManager::instance->IsGameStarted()) {
            ASSERT_TRUE(StartRun()) << kNoRunStart;
        }
        StepSeconds(0.5f);
        EXPECT_TRUE(enemy.inRange) << speed;
        EXPECT_EQ(enemy.follower->followSpeed, 0.0f) << speed;
        EXPECT_NEAR(enemy.transform().position().z, 50.0f, 1e-3f) << speed;
        engine::Object::Destroy(&enemy.gameObject());
        MoveCharacterTo(vec3(0.0f, 0.0f, -40.0f));
        Step();
    }
}

TEST_F(ObstacleTest, EnemyDriftsSlowlyTowardTheCharactersLaneAndStopsAtItsZone) {
    auto& enemy = PlaceEnemy(3, 0.5f, 2.4f, 0);
    MoveCharacterTo(RoadPoint(0.5f, 0.0f) - vec3(0.0f, 0.0f, 20.0f));
    Step();
    ASSERT_TRUE(StartRun()) << kNoRunStart;
    Step();
    ASSERT_TRUE(enemy.inRange);
    const float startOffset = enemy.follower->GetOffset().x;
    StepSeconds(2.0f);
    const float closed = startOffset - enemy.follower->GetOffset().x;
    EXPECT_GT(closed, 0.15f);
    EXPECT_LE(closed, 0.2f + 1e-3f) << "0.1 units a second, no more";

    // Facing the character while chasing.
    const vec3 toCharacter = glm::normalize(player->transform().position() - enemy.modelTransform->position());
    EXPECT_GT(glm::dot(enemy.modelTransform->forward(), toCharacter), 0.99f);

    // The character comes close: its zone meets the enemy, which stops drifting and looks
    // back down the road.
    MoveCharacterTo(RoadPoint(0.5f, 2.0f) - vec3(0.0f, 0.0f, 3.0f));
    Step(2);
    EXPECT_FALSE(enemy.inRange);
    const float held = enemy.follower->GetOffset().x;
    StepSeconds(0.6f);
    EXPECT_EQ(enemy.follower->GetOffset().x, held);
    EXPECT_GT(glm::dot(enemy.modelTransform->forward(), vec3(0.0f, 0.0f, -1.0f)), 0.999f);
    EXPECT_EQ(Loses(), 0) << "the zone is not the character";
}

TEST_F(ObstacleTest, EnemyWakingWithTheZoneAlreadyOnStillChases) {
    // The first enemy switches the zone on; the zone runs ahead of the character, so it is
    // inside the next enemy's detection box when the character itself arrives there.
    auto& first = PlaceEnemy(3, 0.3f, 0.0f, 0);
    auto& second = PlaceEnemy(3, 0.8f, 2.4f, 0);
    MoveCharacterTo(RoadPoint(0.3f) - vec3(0.0f, 0.0f, 20.0f));
    Step();
    ASSERT_TRUE(StartRun()) << kNoRunStart;
    Step(2);
    ASSERT_TRUE(first.inRange);
    ASSERT_TRUE(player->disableEnemyZoneCollider->enabled());

    // Step the character into the second box from its far end: the zone goes in first.
    for (float z = 80.0f - 27.5f - 6.0f; !second.player && z < 60.0f; z += 0.25f) {
        MoveCharacterTo(vec3(0.0f, 0.0f, z));
        Step();
    }
    ASSERT_TRUE(second.player);
    Step(3);
    EXPECT_TRUE(second.inRange) << "the zone's contact with the detection box does not end the chase";
    StepSeconds(1.0f);
    EXPECT_LT(second.follower->GetOffset().x, 2.4f - 0.05f) << "drifting toward the character's lane";
}

TEST_F(ObstacleTest, EnemyThatWakesInsideAWholeBlockDiesWhenItBecomesKillable) {
    // Its detection box met the block long before; its body stands in it when it wakes, so no
    // new contact comes. Once killable it meets the block all the same; a broken one spares it.
    for (bool broken : {false, true}) {
        if (broken) {
            TearDown();
            SetUp();
        }
        auto& block = PlaceBlock(5, 0.5f);
        auto& enemy = PlaceEnemy(3, 0.5f, 0.0f, 0);
        MoveCharacterTo(RoadPoint(0.5f) - vec3(0.0f, 0.0f, 20.0f));
        Step();
        if (broken) block.ReciveDamage(5);
        ASSERT_TRUE(StartRun()) << kNoRunStart;
        Step(2);
        ASSERT_TRUE(enemy.inRange);
        StepSeconds(Quarrow::Enemy::EnemyHolder::kKillableDelay + 0.05f);
        ASSERT_TRUE(enemy.canBeKilled);
        EXPECT_EQ(enemy.GetHp(), broken ? 3 : 0) << (broken ? "broken block" : "whole block");
    }
}

TEST_F(ObstacleTest, EnemyTouchingTheCharacterLosesUnlessItDiedFirst) {
    auto& dead = PlaceEnemy(2, 0.3f, 0.0f, 4);
    auto& alive = PlaceEnemy(2, 0.7f, 0.0f, 4);
    engine::Ref<EnemyHolder> living(alive);
    MoveCharacterTo(RoadPoint(0.3f) - vec3(0.0f, 0.0f, 10.0f));
    Step();
    ASSERT_TRUE(StartRun()) << kNoRunStart;
    StepSeconds(0.6f);
    ASSERT_TRUE(dead.canBeKilled);
    dead.ReciveDamage(1);
    dead.ReciveDamage(5);
    EXPECT_EQ(dead.GetHp(), 0);
    EXPECT_FALSE(dead.modelTransform->gameObject().activeSelf());
    EXPECT_FALSE(dead.boxCollider->enabled());
    EXPECT_TRUE(dead.deathParticle->gameObject().activeSelf());
    StepSeconds(3.0f);   // it runs on, hidden, through the character
    EXPECT_EQ(Loses(), 0);

    MoveCharacterTo(RoadPoint(0.7f) - vec3(0.0f, 0.0f, 10.0f));
    EXPECT_TRUE(world->StepUntil([&] { return Loses() > 0; }, 400)) << "the living enemy runs into the character";
    EXPECT_EQ(Loses(), 1);
    EXPECT_TRUE(living && living->GetHp() == 2);
}

}
}
