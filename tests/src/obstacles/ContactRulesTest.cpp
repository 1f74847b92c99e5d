// The run scene's contact rules under its layer table, with every object from its real
// template (the runner too): a bullet still meets each thing it acts on and passes what it
// flies through; the runner still meets what ends or pays the run.
#include "ObstacleFixture.h"

#include "engine/core/Math.h"
#include "player/BulletHolder.h"
#include "scenes/PlayerTemplates.h"

#include <functional>

namespace obstacles_test {
namespace {

using Quarrow::Data::BulletHolder;

class ContactRulesTest : public ObstacleTest {
protected:
    /// The runner from its template, standing at `at` (the fixture's own stand-in goes).
    PlayerMain& Runner(vec3 at) {
        engine::Object::Destroy(&player->gameObject());
        Step();
        player = &engine::Instantiate(Quarrow::Scenes::RunnerCharacterTemplate());
        MoveCharacterTo(at);
        return *player;
    }

    /// A bullet of damage 1 at `from`, flying straight along +z (or -z when `back`).
    engine::Shot Fire(vec3 from, bool back = false) {
        return Quarrow::Scenes::BulletTemplate()->Fire(from, engine::math::Euler(0.0f, back ? -90.0f : 90.0f, 0.0f), 1.0f, 1);
    }
    static bool Flying(engine::Shot bullet) { return engine::ShotPool::Active().Flying(bullet); }

    // Lanes across the road, far enough apart that nothing in one meets the next.
    static vec3 Lane(int i, float percent) { return RoadPoint(percent, -12.0f + 4.0f * float(i)) + vec3(0.0f, 0.5f, 0.0f); }
};

TEST_F(ContactRulesTest, ABulletMeetsEveryTargetAndPassesBulletsAndTheRunner) {
    Runner(Lane(7, 0.3f) - vec3(0.0f, 0.5f, 0.0f));
    player->disableEnemyZoneCollider->SetEnabled(true);

    auto& block = PlaceBlock(5, 0.5f, Lane(0, 0.0f).x);
    auto& enemy = PlaceEnemy(5, 0.8f, Lane(1, 0.0f).x);   // its waiting box is wide: away from the rest
    enemy.canBeKilled = true;
    auto& barrel = PlaceBarrel(0.5f, Lane(2, 0.0f).x, 0.5f);
    auto& ball = engine::Instantiate(Quarrow::Scenes::BossBulletTemplate());
    ball.speed = 0.0f;
    ball.transform().SetPosition(Lane(3, 0.5f));
    int ballDeaths = 0;
    ball.OnDeath = [&] { ++ballDeaths; };
    auto& crowdEnemy = engine::Instantiate(Quarrow::Scenes::CrowdEnemyTemplate());
    crowdEnemy.transform().SetPosition(Lane(4, 0.5f) - vec3(0.0f, 0.5f, 0.0f));
    crowdEnemy.hp = 5;
    auto& boss = engine::Instantiate(Quarrow::Scenes::BossTemplate());
    boss.Init(Quarrow::Data::BossData(5, 2.0f, 1, 0.5f), *road);
    boss.transform().SetPosition(Lane(5, 0.5f) - vec3(0.0f, 0.5f, 0.0f));
    boss.canReciveDamage = true;
    auto& coinBlock = PlaceBlock(5, 0.5f, Lane(6, 0.0f).x);
    coinBlock.GetComponent<engine::Collider>()->SetEnabled(false);   // the coin inside stands alone
    auto& blockBehindRunner = PlaceBlock(5, 0.36f, Lane(7, 0.0f).x);
    Step();

    std::vector<engine::Shot> shots;
    for (int lane = 0; lane < 7; ++lane) shots.push_back(Fire(Lane(lane, lane == 1 ? 0.8f : 0.5f) - vec3(0.0f, 0.0f, 3.0f)));
    shots.push_back(Fire(Lane(7, 0.3f) - vec3(0.0f, 0.0f, 2.0f)));   // through the runner and its zone
    // Two bullets head-on in a lane of their own: they fly through each other.
    const engine::Shot up = Fire(Lane(8, 0.5f) - vec3(0.0f, 0.0f, 2.0f));
    const engine::Shot down = Fire(Lane(8, 0.5f) + vec3(0.0f, 0.0f, 2.0f), true);
    StepSeconds(0.25f);
    EXPECT_TRUE(Flying(up) && Flying(down)) << "bullets that meet end each other";
    if (Flying(up) && Flying(down)) {
        const engine::ShotPool& pool = engine::ShotPool::Active();
        EXPECT_GT(pool.position(up).z, pool.position(down).z) << "they passed";
    }
    StepSeconds(0.5f);

    EXPECT_EQ(block.GetHp(), 4);
    EXPECT_EQ(enemy.GetHp(), 4);
    EXPECT_TRUE(barrel.exploded());
    EXPECT_EQ(ballDeaths, 1);
    EXPECT_EQ(crowdEnemy.hp, 4);
    EXPECT_EQ(boss.GetHp(), 4);
    EXPECT_EQ(coinBlock.GetHp(), 5);
    EXPECT_FALSE(Flying(shots[6])) << "a coin ends the bullet that reaches it";
    EXPECT_EQ(blockBehindRunner.GetHp(), 4) << "the bullet flew through the runner and its zone";
    EXPECT_EQ(Loses(), 0);
}

// What the runner meets, one scene per case: the whole block, a boss ball and a crowd enemy
// end the run, a coin is taken, a road enemy wakes on it.
TEST_F(ContactRulesTest, TheRunnerMeetsWhatEndsOrPaysTheRun) {
    struct Case {
        const char* what;
        std::function<std::function<bool()>()> place;   // returns whether it happened
    };
    const Case cases[] = {
        {"a whole block ends the run",
         [this]() -> std::function<bool()> {
             PlaceBlock(5, 0.5f);
             return [this] { return Loses() == 1; };
         }},
        {"a boss ball ends the run",
         [this]() -> std::function<bool()> {
             auto& ball = engine::Instantiate(Quarrow::Scenes::BossBulletTemplate());
             ball.speed = 0.0f;
             ball.transform().SetPosition(RoadPoint(0.5f) + vec3(0.0f, 0.5f, 0.0f));
             return [this] { return Loses() == 1; };
         }},
        {"a crowd enemy ends the run",
         [this]() -> std::function<bool()> {
             auto& enemy = engine::Instantiate(Quarrow::Scenes::CrowdEnemyTemplate());
             enemy.transform().SetPosition(RoadPoint(0.5f));
             enemy.hp = 3;
             return [this] { return Loses() == 1; };
         }},
        {"a coin is taken",
         [this]() -> std::function<bool()> {
             auto& block = PlaceBlock(5, 0.5f);
             block.GetComponent<engine::Collider>()->SetEnabled(false);
             engine::Ref<::CoinHolder> coin(*block.GetComponentInChildren<::CoinHolder>());
             return [this, coin] { return !coin && Loses() == 0; };
         }},
        {"a road enemy wakes on the runner",
         [this]() -> std::function<bool()> {
             engine::Ref<Quarrow::Enemy::EnemyHolder> enemy(PlaceEnemy(5, 0.5f));
             return [enemy] { return enemy && enemy->inRange; };
         }},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Runner(RoadPoint(0.5f) - vec3(0.0f, 0.0f, 6.0f));
        const auto happened = c.place();
        Step();
        ASSERT_TRUE(StartRun()) << c.what;
        // The runner walks up the road into it.
        for (int i = 0; i < 240 && !happened(); ++i) {
            MoveCharacterTo(player->transform().position() + vec3(0.0f, 0.0f, 0.05f));
            Step();
        }
        EXPECT_TRUE(happened()) << c.what;
    }
}

}
}
