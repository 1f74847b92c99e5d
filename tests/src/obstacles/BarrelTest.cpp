// Barrels: the blow by kind within the radius, a single use, no chains, and the barrel's end.
#include "ObstacleFixture.h"

#include "engine/render/MeshRenderer.h"

namespace obstacles_test {
namespace {

TEST_F(ObstacleTest, BarrelHitsBlocksAndRoadEnemiesInItsRadiusByKind) {
    auto& barrel = PlaceBarrel(0.5f, 0.0f, 5.0f);
    auto& weak = PlaceBlock(60, 0.5f + 2.0f / kRoadLength, 1.2f);
    auto& strong = PlaceBlock(100, 0.5f - 2.0f / kRoadLength, -1.2f);
    auto& far = PlaceBlock(10, 0.5f + 12.0f / kRoadLength);
    // Waiting: not yet killable by bullets, yet the blast reaches its body; one further on is
    // out of reach, though its long detection box reaches into the radius.
    auto& enemy = PlaceEnemy(60, 0.5f + 4.0f / kRoadLength, -1.0f);
    auto& waitingFar = PlaceEnemy(60, 0.5f + 30.0f / kRoadLength);
    auto& neighbour = PlaceBarrel(0.5f + 1.5f / kRoadLength, 1.2f);
    Step();
    ASSERT_FALSE(enemy.canBeKilled);

    barrel.Explosion();
    EXPECT_TRUE(weak.broken());
    EXPECT_EQ(weak.GetHp(), 0);
    EXPECT_EQ(strong.GetHp(), 30);
    EXPECT_EQ(far.GetHp(), 10) << "outside the radius";
    EXPECT_EQ(enemy.GetHp(), 10) << "its body is in the radius";
    EXPECT_EQ(waitingFar.GetHp(), 60) << "only its detection box is in the radius";
    EXPECT_FALSE(neighbour.exploded()) << "explosions do not chain";

    // One use: a second bullet in the same step finds nothing more to set off.
    barrel.Explosion();
    EXPECT_EQ(strong.GetHp(), 30);
    EXPECT_EQ(enemy.GetHp(), 10);
}

TEST_F(ObstacleTest, ExplodedBarrelStopsNothingAndGoesWhenItsBlastEnds) {
    auto& barrel = PlaceBarrel(0.5f, 0.0f, 5.0f, 1000);
    engine::Ref<GameObject> object(barrel.gameObject());
    Step();
    barrel.Explosion();
    EXPECT_FALSE(barrel.GetComponent<engine::Collider>()->enabled()) << "later bullets fly through";
    EXPECT_FALSE(barrel.myMesh->gameObject().activeInHierarchy());
    ASSERT_TRUE(barrel.nukeParticle);
    EXPECT_TRUE(barrel.nukeParticle->gameObject().activeInHierarchy());
    EXPECT_EQ(barrel.nukeParticle->main.stopAction, engine::ParticleSystemStopAction::Callback);
    EXPECT_TRUE(world->StepUntil([&] { return !object; }, 300)) << "the barrel is removed when its effect ends";
}

}
}
