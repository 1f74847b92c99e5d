// The boss fight: volley timing, invulnerability until the first volley, death (once, with its
// bullets shot down and the win at the end of the death clip), "mad" once until re-armed, and
// the boss bullet's roll, life and touch.
#include "ObstacleFixture.h"

#include "engine/render/MeshRenderer.h"
#include "engine/render/TextLabel.h"

namespace obstacles_test {
namespace {

using Quarrow::Boss::BossBulletHolder;
using Quarrow::Boss::BossHolder;

// Short frames, so that the fight's waits land within a few milliseconds.
class BossFightTest : public ObstacleTest {
protected:
    // One frame lasts about 4.2 ms, so the 0.03 s tolerance on recorded times spans about seven
    // frames.
    BossFightTest() { frameTime = 1.0f / 240.0f; }

    std::vector<float> effectTimes, bulletTimes;   // seconds after the road's end
    float roadEnd = 0.0f;

    /// A boss at the road's end whose spawn effects and bullets are recorded as they appear.
    BossHolder& PlaceBoss(int hp, float delayBetweenShoots, int bulletPerShotCount, float delayBetweenBulletSpawn) {
        auto& boss = engine::Instantiate(Quarrow::Scenes::BossTemplate());
        boss.Init(Quarrow::Data::BossData(hp, delayBetweenShoots, bulletPerShotCount, delayBetweenBulletSpawn), *road);
        // The recording prefabs take the place of the boss's own before EndRoad starts the fight,
        // so even the first effect and bullet are recorded. Each wraps the prefab it replaces.
        boss.spawnParticle = RecordingPrefab("SpawnFx", boss.spawnParticle, effectTimes, roadEnd);
        boss.bossBulletTemplate = RecordingPrefab("BossBullet", boss.bossBulletTemplate, bulletTimes, roadEnd);
        return boss;
    }

    void EndRoad() {
        // Stored before the event is raised, so whatever the listeners spawn is timed from this
        // moment.
        roadEnd = engine::Time::time();
        GameManager::OnPlayerEndRoadReached.Raise();
    }

    // False while the boss has no controller or animator yet, so a StepUntil condition can poll it
    // from the first frame.
    static bool InState(BossHolder& boss, std::string_view state) {
        return boss._controller && boss._controller->_animator &&
               boss._controller->_animator->GetCurrentAnimatorStateInfo(0).IsName(state);
    }

    // Being shot down leaves the object in place: the mesh is hidden, the collider is off and the
    // speed is zero. The bullet list can therefore still hold a valid reference to it.
    static bool ShotDown(const BossBulletHolder& bullet) {
        return !bullet.myMesh->gameObject().activeSelf() && !bullet.GetComponent<engine::Collider>()->enabled() &&
               bullet.speed == 0.0f;
    }
};

TEST_F(BossFightTest, VolleysComeOnTimeWithEachBulletAfterItsSpawnEffect) {
    auto& boss = PlaceBoss(100, 2.0f, 3, 0.5f);
    Step();
    EndRoad();
    // 2.25 s falls after the first bullet (2.2 s) and before the second effect (2.7 s), so exactly
    // one bullet is out.
    StepSeconds(2.25f);

    // The first bullet appears where its effect did: on a line across the boss, half a unit up.
    ASSERT_EQ(boss.bullets.size(), 1u);
    ASSERT_TRUE(boss.bullets[0]);
    const engine::Transform& bullet = boss.bullets[0]->transform();
    EXPECT_EQ(bullet.parent(), &boss.transform());
    EXPECT_LE(std::fabs(bullet.localPosition().x), BossHolder::kSpawnHalfWidth + 1e-3f);
    EXPECT_NEAR(bullet.localPosition().y, BossHolder::kSpawnHeight, 1e-4f);
    engine::Transform* effect = boss.transform().Find("BossSpawnFx");
    ASSERT_NE(effect, nullptr);
    EXPECT_NEAR(effect->localPosition().x, bullet.localPosition().x, 1e-4f);
    EXPECT_NEAR(effect->localPosition().y, BossHolder::kSpawnHeight, 1e-4f);

    // This stops at 6.3 s, just when the fourth bullet is due (6.1 + 0.2). The effect count is
    // therefore exact, while the bullet count is only a minimum.
    StepSeconds(4.05f);
    // A bullet follows its effect by 0.2 s and the next effect follows that bullet by 0.5 s,
    // giving steps of 0.7 s. After the third bullet at 3.6 s come the same 0.5 s and the 2.0 s
    // between volleys: 3.6 + 0.5 + 2.0 = 6.1.
    const std::vector<float> effects{2.0f, 2.7f, 3.4f, 6.1f};
    const std::vector<float> thrown{2.2f, 2.9f, 3.6f};
    ASSERT_EQ(effectTimes.size(), effects.size());
    ASSERT_GE(bulletTimes.size(), thrown.size());
    for (size_t i = 0; i < effects.size(); ++i) EXPECT_NEAR(effectTimes[i], effects[i], 0.03f) << "spawn effect " << i;
    for (size_t i = 0; i < thrown.size(); ++i) EXPECT_NEAR(bulletTimes[i], thrown[i], 0.03f) << "bullet " << i;
}

TEST_F(BossFightTest, BossIsUnhurtUntilItsFirstVolleyBegins) {
    struct Case { int bulletPerShotCount; };
    // A volley of zero bullets must still end the invulnerability, which therefore cannot depend
    // on a bullet being thrown.
    for (auto c : {Case{2}, Case{0}}) {
        auto& boss = PlaceBoss(20, 2.0f, c.bulletPerShotCount, 0.5f);
        Step();
        boss.ReciveDamage(1);
        EndRoad();
        StepSeconds(1.9f);
        boss.ReciveDamage(1);
        EXPECT_EQ(boss.GetHp(), 20) << "before the first volley, " << c.bulletPerShotCount << " per volley";
        EXPECT_EQ(boss.hpText->text, "20");
        // Now 2.05 s after the road's end: the volley has begun, but its first bullet is not due
        // until 2.2 s. The hit counts from the start of the volley.
        StepSeconds(0.15f);
        boss.ReciveDamage(3);
        EXPECT_EQ(boss.GetHp(), 17) << c.bulletPerShotCount << " per volley";
        EXPECT_EQ(boss.hpText->text, "17");
        if (c.bulletPerShotCount == 0) {
            StepSeconds(5.0f);
            EXPECT_TRUE(boss.bullets.empty()) << "no bullets are ever thrown";
        }
        // The old boss gets a frame to disappear before the next case raises the road's end again,
        // and the shared time lists start empty.
        engine::Object::Destroy(&boss.gameObject());
        Step();
        effectTimes.clear();
        bulletTimes.clear();
    }
}

TEST_F(BossFightTest, BossDiesOnceStopsThrowingShootsItsBulletsDownAndItsDeathWins) {
    auto& boss = PlaceBoss(5, 1.0f, 4, 0.3f);
    Step();
    EndRoad();
    // Die between a spawn effect and its bullet, with two bullets out.
    ASSERT_TRUE(world->StepUntil([&] { return effectTimes.size() == 3; }, 2000));
    // Effects come at 1.0, 1.5 and 2.0 s and bullets at 1.2 and 1.7 s, so at the third effect two
    // bullets are out and the third is 0.2 s away.
    ASSERT_EQ(boss.bullets.size(), 2u);
    ASSERT_TRUE(boss._controller->canBeMad) << "armed: the shot-down bullets will send \"mad\"";
    engine::LogCapture log;
    // Four hits leave one of the five hit points, which pins death to exactly zero.
    for (int i = 0; i < 4; ++i) boss.ReciveDamage(1);
    EXPECT_FALSE(boss.dead());
    boss.ReciveDamage(1);
    ASSERT_TRUE(boss.dead());
    EXPECT_EQ(boss.GetHp(), 0);
    EXPECT_FALSE(boss.hpText->gameObject().activeSelf());
    EXPECT_FALSE(boss.GetComponent<engine::Collider>()->enabled());
    EXPECT_TRUE(log.Contains("[BossHolder] DisableAllBullets(); 2"));
    for (const auto& bullet : boss.bullets) ASSERT_TRUE(bullet && ShotDown(*bullet));

    boss.ReciveDamage(1);   // a bullet of the same step
    // Long enough to catch a leftover throw: the third bullet was due after 0.2 s, the fourth
    // after 0.7 s and the next volley after 2.0 s.
    StepSeconds(3.0f);
    EXPECT_EQ(bulletTimes.size(), 2u) << "the bullet about to appear does not, nor do later volleys";
    EXPECT_EQ(effectTimes.size(), 3u);
    EXPECT_TRUE(InState(boss, "Death")) << "the late \"mad\" does not cut the death short";
    EXPECT_TRUE(won()) << "the end of the death clip wins the level";
}

TEST_F(BossFightTest, ShotDownBulletsMakeTheBossMadOnceUntilItsClipReArmsIt) {
    auto& boss = PlaceBoss(100, 0.5f, 3, 0.25f);
    Step();
    EndRoad();
    ASSERT_TRUE(world->StepUntil([&] { return boss.bullets.size() == 3; }, 2000));
    auto& animator = *boss._controller->_animator;

    // Both bullets go within one frame. The first uses up canBeMad, so the second finds it already
    // false; the third is kept back to test the re-arming.
    boss.bullets[0]->Destroy();
    boss.bullets[1]->Destroy();
    EXPECT_FALSE(boss._controller->canBeMad);
    Step();
    EXPECT_TRUE(InState(boss, "Mad"));
    EXPECT_FALSE(animator.GetTriggerState("mad")) << "the second bullet sent no second \"mad\"";

    ASSERT_TRUE(world->StepUntil([&] { return InState(boss, "Idle"); }, 2000));
    EXPECT_TRUE(boss._controller->canBeMad) << "the end of the \"mad\" clip re-arms it";
    boss.bullets[2]->Destroy();
    Step();
    EXPECT_TRUE(InState(boss, "Mad"));
    EXPECT_EQ(Loses(), 0);
}

TEST_F(BossFightTest, BossBulletRollsDownTheRoadLivesThreeSecondsAndLosesOnTouch) {
    auto& boss = PlaceBoss(100, 0.5f, 2, 0.2f);
    MoveCharacterTo(RoadPoint(1.0f) - vec3(0.0f, 0.0f, 12.0f));
    Step();
    EndRoad();
    ASSERT_TRUE(world->StepUntil([&] { return boss.bullets.size() == 2; }, 2000));
    // References rather than plain pointers, because the end of the test checks that both objects
    // have gone.
    engine::Ref<BossBulletHolder> shot = boss.bullets[0];
    engine::Ref<BossBulletHolder> rolling = boss.bullets[1];
    shot->Destroy();
    EXPECT_TRUE(ShotDown(*shot));

    const vec3 from = rolling->transform().position();
    const engine::quat spin = rolling->myMesh->transform().localRotation();
    StepSeconds(1.0f);
    const vec3 moved = rolling->transform().position() - from;
    EXPECT_NEAR(moved.z, -5.0f, 0.05f) << "five units a second toward the start of the road";
    EXPECT_NEAR(moved.x, 0.0f, 1e-4f);
    // The absolute dot product of two unit quaternions is the cosine of half the angle between
    // them, so below 0.9 means a turn of more than about 52 degrees. The sign is dropped because q
    // and -q are the same rotation.
    EXPECT_LT(std::fabs(glm::dot(spin, rolling->myMesh->transform().localRotation())), 0.9f) << "and spinning";

    // It has rolled toward the character standing in its lane... or past it, so put the
    // character in its way.
    MoveCharacterTo(rolling->transform().position() - vec3(0.0f, 0.0f, 0.8f));
    ASSERT_TRUE(world->StepUntil([&] { return Loses() > 0; }, 200));
    EXPECT_TRUE(shot) << "a shot-down bullet stays until its time is up";
    // With the second already stepped, this takes both bullets past three seconds of life.
    StepSeconds(2.0f);
    EXPECT_FALSE(shot);
    EXPECT_FALSE(rolling);
    EXPECT_EQ(Loses(), 1) << "the shot-down bullet never touched the character";
}

}
}
