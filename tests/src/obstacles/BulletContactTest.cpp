// The character's real bullets against the obstacle templates: every bullet that reaches a
// block counts (none ends on the coin inside), a barrel goes off, a boss bullet is shot down,
// a waiting road enemy lets bullets through.
#include "ObstacleFixture.h"

#include "engine/core/Math.h"
#include "player/BulletHolder.h"
#include "scenes/PlayerTemplates.h"

namespace obstacles_test {
namespace {

class BulletContactTest : public ObstacleTest {
protected:
    /// One bullet of damage 1 flying straight down the road (+z) from `from`.
    void Fire(vec3 from) { Quarrow::Scenes::BulletTemplate()->Fire(from, engine::math::Euler(0.0f, 90.0f, 0.0f), 1.0f, 1); }

    /// `count` bullets, one every few frames, then time for the last one to arrive.
    void FireVolley(vec3 from, int count) {
        for (int i = 0; i < count; ++i) {
            Fire(from);
            Step(4);
        }
        StepSeconds(1.2f);
    }
};

TEST_F(BulletContactTest, EveryBulletThatReachesABlockCounts) {
    auto& block = PlaceBlock(20, 0.5f);
    Step();
    FireVolley(RoadPoint(0.5f) + vec3(0.0f, 0.5f, -8.0f), 12);
    EXPECT_EQ(block.GetHp(), 8);
}

TEST_F(BulletContactTest, BulletSetsABarrelOffAndShootsABossBulletDown) {
    auto& barrel = PlaceBarrel(0.3f);
    Step();
    FireVolley(RoadPoint(0.3f) + vec3(0.0f, 0.5f, -8.0f), 1);
    EXPECT_TRUE(barrel.exploded());

    auto& ball = engine::Instantiate(Quarrow::Scenes::BossBulletTemplate());
    ball.transform().SetPosition(RoadPoint(0.6f) + vec3(0.0f, 0.5f, 0.0f));
    int deaths = 0;
    ball.OnDeath = [&] { ++deaths; };
    Step();
    Fire(RoadPoint(0.6f) + vec3(0.0f, 0.5f, -6.0f));
    StepSeconds(0.6f);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(ball.speed, 0.0f);
}

TEST_F(BulletContactTest, WaitingRoadEnemyLetsBulletsThroughToTheBlockBehindIt) {
    auto& enemy = PlaceEnemy(5, 0.5f);
    auto& block = PlaceBlock(10, 0.5f + 3.0f / kRoadLength);
    Step();
    FireVolley(RoadPoint(0.5f) + vec3(0.0f, 0.5f, -6.0f), 3);
    EXPECT_EQ(enemy.GetHp(), 5);
    EXPECT_EQ(block.GetHp(), 7);
}

}
}
