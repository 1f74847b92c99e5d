// The boss's hit points in the finale: a bar under the heads-up display instead of the number
// it carries along the road.
#include "engine/render/TextLabel.h"
#include "obstacles/BossHolder.h"
#include "runscene/BossHpBar.h"
#include "RunSceneFixture.h"

namespace runscene_test {

TEST_F(RunSceneTest, TheBossFightShowsAHitPointBarThatEmptiesAndGoes) {
    UserData::CurrentLevel().SetValue(2);   // a short boss level
    GameManager& flow = LoadRun();
    PassFade();
    Tap(vec2(270.0f, 300.0f));   // the first touch shows the heads-up display
    auto* bar = scene().FindObjectOfType<BossHpBar>(true);
    auto* boss = scene().FindObjectOfType<Quarrow::Boss::BossHolder>(true);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(boss, nullptr);
    ASSERT_TRUE(bar->bar);
    EXPECT_FALSE(bar->bar->activeSelf()) << "no bar along the road";

    flow.SecondPhase();
    world->Step();
    EXPECT_TRUE(bar->bar->activeSelf());
    EXPECT_FALSE(boss->hpText->gameObject().activeInHierarchy()) << "the bar stands in for the number";
    EXPECT_FLOAT_EQ(bar->Share(), 1.0f);

    const int full = boss->GetHp();
    boss->canReciveDamage = true;
    boss->ReciveDamage(full / 2);
    world->Step();
    EXPECT_NEAR(bar->fill->fillAmount, float(full - full / 2) / float(full), 1e-4f);
    boss->ReciveDamage(full);
    world->Step(2);
    EXPECT_FALSE(bar->bar->activeSelf()) << "gone once the boss is down";
}

}
