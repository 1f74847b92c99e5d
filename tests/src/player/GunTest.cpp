// The gun: the fan of angles, the muzzles' rules from the main row, endless shooting, bullet
// flight, and what a bullet does to each kind of object it meets.
#include "PlayerFixture.h"

#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "obstacles/BarrelHolder.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/BossBulletHolder.h"
#include "obstacles/BossHolder.h"
#include "obstacles/DisableEnemyOffset.h"
#include "obstacles/EnemyCrowdHolder.h"
#include "obstacles/EnemyHolder.h"
#include "scenes/ObstacleTemplates.h"
#include "persistence/MetaMuzzleMainCell.h"

#include <algorithm>
#include <functional>
#include <set>

namespace player_test {
namespace {

using Quarrow::Character::Gun::MuzzleHolder;
using Quarrow::Data::BulletHolder;
using Quarrow::Data::Gun;
using Quarrow::Data::GunHolder;
using Quarrow::User::Data::MetaMuzzleMainCell;

class GunTest : public RunFixture {
protected:
    // Every muzzle ready to fire at two shots a second.
    void ArmAll(GunHolder& gun) {
        for (auto& m : gun.muzzles) m->Init(2, true);
    }
    /// One bullet of the real kind (at its own size) leaving `at` along `yaw`.
    engine::Shot Fire(float yaw, vec3 at, int damage = 1, float speed = 0.0f) {
        const auto kind = Quarrow::Scenes::BulletTemplate();
        if (speed > 0.0f) kind->speed = speed;
        return kind->Fire(at, engine::math::Euler(0.0f, yaw, 0.0f), 1.0f, damage);
    }
};

TEST_F(GunTest, FanOfAnglesRunsOutFromNinetyAndCutsFractionalSteps) {
    struct Case { int muzzles; float step; std::vector<float> angles; float stepAfter; };
    const Case cases[] = {
        {5, 10.0f, {70, 80, 90, 100, 110}, -10.0f},
        {5, 12.5f, {64.5f, 77.5f, 90, 102, 114}, -12.5f},
        {4, 10.0f, {70, 80, 90, 100}, 10.0f},
        {3, 2.0f, {88, 90, 92}, -2.0f},
        {1, 12.5f, {90}, -12.5f},
    };
    for (const Case& c : cases) {
        NewWorld();
        auto& gun = BareGun(c.muzzles);
        const Gun library("Fan", "from the library", c.step, 0.0f);
        gun.SetupGun(library);
        EXPECT_EQ(gun.angles, c.angles) << c.muzzles << " muzzles, step " << c.step;
        EXPECT_EQ(gun.Gun().angleBetwenBullets, c.stepAfter) << "negated once per muzzle";
        EXPECT_EQ(library.angleBetwenBullets, c.step) << "the library's gun is never changed";
        EXPECT_EQ(gun.Gun().name, "Fan");

        // One shot, no spread: muzzle i sends its bullet along angle i.
        ArmAll(gun);
        gun.DoShot();
        auto bullets = Bullets();
        ASSERT_EQ(bullets.size(), c.angles.size());
        for (size_t i = 0; i < bullets.size(); ++i) EXPECT_NEAR(FlightYaw(bullets[i]), c.angles[i], 1e-3f) << i;
    }
}

TEST_F(GunTest, MuzzleTakesItsRateAndFlagFromItsCell) {
    constexpr float kEditorCd = 0.7f;
    struct Case { int value; bool flag; bool fires; float cd; };
    const Case cases[] = {
        {1, false, false, 1.0f},       // an empty cell keeps the stored flag
        {1, true, true, 1.0f},
        {2, false, true, 0.5f},        // a block switches its muzzle on
        {4, true, true, 0.25f},
        {0, true, true, kEditorCd},    // no block: the editor's cool-down stays
        {-3, false, false, kEditorCd},
    };
    auto& gun = BareGun(1);
    for (const Case& c : cases) {
        MuzzleHolder& m = *gun.muzzles[0];
        m.cd = kEditorCd;
        m.eachBulletDamageDealt = 0;
        m.Init(c.value, c.flag);
        EXPECT_EQ(m.canShoot, c.fires) << c.value << "/" << c.flag;
        EXPECT_FLOAT_EQ(m.cd, c.cd) << c.value << "/" << c.flag;
        EXPECT_EQ(m.eachBulletDamageDealt, 1) << "every bullet deals 1, whatever the block";
    }

    // A switched-on muzzle without a block fires at its editor rate.
    gun.SetupGun(Gun("One", "", 10.0f, 0.0f));
    MuzzleHolder& m = *gun.muzzles[0];
    m.cd = kEditorCd;
    m.Init(0, true);
    int shots = 0;
    for (int frame = 0; frame < 120; ++frame) {   // two seconds of a held finger
        shots += int(Bullets().size());
        for (engine::Shot b : Bullets()) engine::ShotPool::Active().End(b);
        gun.DoShot();
        Step();
    }
    EXPECT_EQ(shots, 3);   // at 0, about 0.7 and about 1.4 s
}

TEST_F(GunTest, MuzzleFiresItsValueEverySecondAtAnyFrameRate) {
    // A muzzle of value v fires v shots a second whatever the frame rate: a frame longer than
    // the cool-down lets several bullets leave, each already as far on as its age in the frame.
    const std::vector<int> values = {2, 4, 8, 16, 32, 64};
    for (float fps : {30.0f, 60.0f, 120.0f}) {
        NewWorld(1.0f / fps);
        auto& gun = BareGun(int(values.size()));
        gun.SetupGun(Gun("Six", "", 10.0f, 0.0f));
        for (size_t i = 0; i < values.size(); ++i) gun.muzzles[i]->Init(values[i], true);

        std::vector<int> shots(values.size(), 0);
        std::set<uint64_t> counted;
        std::vector<float> gapsOfTheSixtyFour;   // distance between bullets that left in one frame
        const int frames = int(std::lround(10.0f * fps));
        for (int f = 0; f < frames; ++f) {
            gun.DoShot();
            std::vector<float> sixtyFour;
            for (engine::Shot b : Bullets()) {
                if (!counted.insert(b.id).second) continue;
                const size_t muzzle = size_t(std::lround((FlightYaw(b) - gun.angles.front()) / 10.0f));
                ++shots[muzzle];
                if (muzzle == values.size() - 1) sixtyFour.push_back(glm::length(PositionOf(b) - vec3(0, 1, 0)));
            }
            std::sort(sixtyFour.begin(), sixtyFour.end());
            for (size_t k = 1; k < sixtyFour.size(); ++k) gapsOfTheSixtyFour.push_back(sixtyFour[k] - sixtyFour[k - 1]);
            Step();
        }
        for (size_t i = 0; i < values.size(); ++i) {
            const float expected = 10.0f * float(values[i]);
            EXPECT_NEAR(float(shots[i]), expected, std::max(1.0f, 0.02f * expected))
                << "value " << values[i] << " at " << fps << " fps";
        }
        // Bullets of one muzzle keep their spacing (speed / rate) even when they leave together.
        if (fps < 64.0f) {
            ASSERT_FALSE(gapsOfTheSixtyFour.empty()) << fps << " fps";
            for (float gap : gapsOfTheSixtyFour) EXPECT_NEAR(gap, 15.0f / 64.0f, 1e-3f) << fps << " fps";
        }
    }
}

TEST_F(GunTest, MainRowRecordOfTheWrongLengthCountsMissingCellsAsEmpty) {
    // A missing value counts as 1, the empty cell, and a missing flag as off. In the second case
    // muzzle 0 fires through its 2, while muzzle 1 has a 1 and no flag and stays off. With no
    // values at all the flags alone decide. Entries past the fifth are ignored, but still bring
    // the warning.
    struct Case { std::vector<int32_t> values; std::vector<bool> flags; std::vector<bool> fires; bool warned; };
    const Case cases[] = {
        {{0, 2, 4, 2, 0}, {false, true, true, true, false}, {false, true, true, true, false}, false},
        {{2, 1}, {true}, {true, false, false, false, false}, true},
        {{}, {true, true, true, true, true}, {true, true, true, true, true}, true},
        {{2, 2, 2, 2, 2, 64, 64}, {false, false, false, false, false, true, true}, {true, true, true, true, true}, true},
    };
    for (const Case& c : cases) {
        NewWorld();
        auto& gun = BareGun(5);
        MetaMuzzleMainCell record;
        record.metaMuzzles = c.values;
        record.canShoot = c.flags;
        // Capturing starts after the gun is built, so only what SetupMuzzles logs is searched.
        engine::LogCapture log;
        gun.SetupMuzzles(record);
        std::vector<bool> fires;
        for (auto& m : gun.muzzles) fires.push_back(m->canShoot);
        EXPECT_EQ(fires, c.fires) << c.values.size() << " values, " << c.flags.size() << " flags";
        bool warned = false;
        for (auto& line : log.lines)
            warned |= line.level == engine::LogLevel::Warning && line.text.find("MetaMuzzleMainCell") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << c.values.size() << " values, " << c.flags.size() << " flags";
    }
}

TEST_F(GunTest, EndlessShootingFiresAtOnceAndNeverAgainAfterItWasStopped) {
    auto& gun = BareGun(3);
    gun.SetupGun(Gun("Three", "", 10.0f, 0.0f));
    ArmAll(gun);
    gun.EndlessShooting();
    EXPECT_EQ(Bullets().size(), 3u) << "the first shot comes at once";
    // The second volley leaves at 0.5 s and the third is not due until 1 s. The first volley is
    // still in flight, since no bullet ends before 0.75 s, which makes 3 + 3 bullets.
    Step(40);   // 0.67 s at two shots a second per muzzle
    EXPECT_EQ(Bullets().size(), 6u);

    gun.StopEndlessShooting();
    // 1.5 s is longer than the longest bullet lifetime, so the bullets already in flight are gone
    // and one found here would have been fired after the stop.
    Step(90);
    EXPECT_TRUE(Bullets().empty());
    gun.EndlessShooting();
    // A second spans two cool-downs, and a bullet fired halfway through would still be alive at
    // the end.
    Step(60);
    EXPECT_TRUE(Bullets().empty());
}

TEST_F(GunTest, DoShotBeforeSetupFiresNothing) {
    auto& gun = BareGun(5);
    // The muzzles are switched on, so what holds the fire back is the missing SetupGun, without
    // which there are no angles to shoot along.
    ArmAll(gun);
    gun.DoShot();
    EXPECT_TRUE(Bullets().empty());
}

TEST_F(GunTest, BulletFliesStraightAlongItsYawAndEndsWithinItsLifetime) {
    struct Case { float yaw; vec3 direction; };
    const float c30 = std::cos(30.0f * engine::math::kDeg2Rad), s30 = std::sin(30.0f * engine::math::kDeg2Rad);
    for (auto c : {Case{90.0f, {0, 0, 1}}, Case{60.0f, {-s30, 0, c30}}, Case{120.0f, {s30, 0, c30}}}) {
        NewWorld();
        const vec3 start(1.0f, 1.0f, 2.0f);
        const engine::Shot bullet = Fire(c.yaw, start);
        Step(30);   // half a second
        ASSERT_TRUE(Flying(bullet));
        const vec3 travelled = PositionOf(bullet) - start;
        EXPECT_NEAR(glm::length(travelled), 7.5f, 0.01f) << c.yaw;
        EXPECT_NEAR(glm::dot(glm::normalize(travelled), c.direction), 1.0f, 1e-5f) << c.yaw;
    }

    // Every bullet ends between 0.75 and 1.10 s after it was made.
    NewWorld();
    std::vector<engine::Shot> bullets;
    for (int i = 0; i < 30; ++i) bullets.push_back(Fire(90.0f, vec3(float(i) * 3.0f, 50.0f, 0.0f)));
    auto alive = [&] { return std::count_if(bullets.begin(), bullets.end(), [](engine::Shot b) { return Flying(b); }); };
    world->StepSeconds(BulletHolder::kMinLifetime - 0.02f);
    EXPECT_EQ(alive(), 30);
    world->StepSeconds(BulletHolder::kMaxLifetime - BulletHolder::kMinLifetime + 0.04f);
    EXPECT_EQ(alive(), 0);
}

TEST_F(GunTest, BulletNeverMovesMoreThanOneUnitInAFrame) {
    const engine::Shot bullet = Fire(90.0f, vec3(0.0f), 1, 600.0f);   // 10 units a frame at 60 frames a second
    Step(1);
    const float z0 = PositionOf(bullet).z;
    Step(1);
    EXPECT_NEAR(PositionOf(bullet).z - z0, 1.0f, 1e-5f);
}

// What a bullet meets, set up on a box two units ahead of it; `took` tells whether the
// thing it met shows the bullet's effect.
struct Target {
    const char* kind;
    std::function<void(engine::GameObject&)> make;
    // Runs on the object after the flight, so the object has to survive the hit. The targets with
    // hit points therefore start with more than the single point a bullet takes.
    std::function<bool(engine::GameObject&)> took;
    bool expectTook;
    bool bulletFliesOn;
};

template <class T> T& Put(engine::GameObject& go) { return go.AddComponent<T>(); }

TEST_F(GunTest, BulletActsOnWhatItMeetsByWhatTheObjectCarries) {
    using namespace Quarrow;
    auto colliderOff = [](engine::GameObject& go) { return !go.GetComponent<engine::Collider>()->enabled(); };
    auto nothing = [](engine::GameObject&) { return false; };
    const Target targets[] = {
        {"road", [](auto& go) { Put<engine::SplineComputer>(go); }, nothing, false, true},
        {"enemy zone", [](auto& go) { Put<DisableEnemyOffset>(go); }, nothing, false, true},
        {"character", [](auto& go) { Put<Character::PlayerMain>(go); }, nothing, false, true},
        {"crowd enemy", [](auto& go) { Put<EndGame::Crowd::EnemyCrowdHolder>(go).hp = 3; },
         [](auto& go) { return go.template GetComponent<EndGame::Crowd::EnemyCrowdHolder>()->hp == 2; }, true, false},
        {"road enemy, not killable yet", [](auto& go) { Put<Enemy::EnemyHolder>(go).myData.hp = 3; },
         [](auto& go) { return go.template GetComponent<Enemy::EnemyHolder>()->GetHp() != 3; }, false, true},
        {"road enemy, killable",
         [](auto& go) {
             auto& e = Put<Enemy::EnemyHolder>(go);
             e.myData.hp = 3;
             e.canBeKilled = true;
         },
         [](auto& go) { return go.template GetComponent<Enemy::EnemyHolder>()->GetHp() == 2; }, true, false},
        {"boss bullet", [](auto& go) { Put<Boss::BossBulletHolder>(go).speed = 0.0f; }, colliderOff, true, false},
        {"barrel", [](auto& go) { Put<Obstacle::BarrelHolder>(go).myData.radius = 1.0f; }, colliderOff, true, false},
        {"block", [](auto& go) { Put<Obstacle::BlockHolder>(go).myBlock.hp = 5; },
         [](auto& go) { return go.template GetComponent<Obstacle::BlockHolder>()->GetHp() == 4; }, true, false},
        {"boss",
         [](auto& go) {
             auto& b = Put<Boss::BossHolder>(go);
             b.myData.hp = 5;
             b.canReciveDamage = true;
         },
         [](auto& go) { return go.template GetComponent<Boss::BossHolder>()->GetHp() == 4; }, true, false},
        {"crowd enemy that is also a block",
         [](auto& go) {
             Put<EndGame::Crowd::EnemyCrowdHolder>(go).hp = 3;
             Put<Obstacle::BlockHolder>(go).myBlock.hp = 5;
         },
         [](auto& go) {
             return go.template GetComponent<EndGame::Crowd::EnemyCrowdHolder>()->hp == 2 &&
                    go.template GetComponent<Obstacle::BlockHolder>()->GetHp() == 4;
         },
         true, false},
        {"scenery", [](auto&) {}, nothing, false, false},
    };
    // A full box at 60 frames a second, and a thin one at 12, where a frame carries the
    // bullet a whole unit: the sweep between frames must find it just the same.
    struct Rate { float fps; float depth; };
    for (const Target& t : targets) for (Rate rate : {Rate{60.0f, 1.0f}, Rate{12.0f, 0.1f}}) {
        NewWorld(1.0f / rate.fps);
        auto& go = engine::GameObject::Create(t.kind);
        go.SetActive(false);
        go.transform().SetPosition(vec3(0.0f, 1.0f, 2.5f));   // between two of the slow frames' stops
        go.AddComponent<engine::BoxCollider>(vec3(1.0f, 1.0f, rate.depth)).isTrigger = true;
        t.make(go);
        go.SetActive(true);

        const engine::Shot bullet = Fire(90.0f, vec3(0.0f, 1.0f, 0.0f));
        world->StepSeconds(0.35f);   // about 5 units, through the box
        EXPECT_EQ(Flying(bullet), t.bulletFliesOn) << t.kind << " at " << rate.fps << " fps";
        EXPECT_EQ(t.took(go), t.expectTook) << t.kind << " at " << rate.fps << " fps";
    }
}

TEST_F(GunTest, ABulletActsOnceEvenWhenItMeetsTwoThingsAtOnce) {
    std::vector<engine::Ref<Quarrow::Obstacle::BlockHolder>> blocks;
    for (float x : {-0.3f, 0.3f}) {
        auto& go = engine::GameObject::Create("Block");
        go.SetActive(false);
        go.transform().SetPosition(vec3(x, 1.0f, 2.0f));
        // The boxes are 0.8 wide and centred at -0.3 and 0.3, so they overlap from -0.1 to 0.1,
        // and their near faces share one depth. A bullet flying along x = 0 reaches both together.
        go.AddComponent<engine::BoxCollider>(vec3(0.8f, 1.0f, 1.0f)).isTrigger = true;
        go.AddComponent<Quarrow::Obstacle::BlockHolder>().myBlock.hp = 5;
        go.SetActive(true);
        blocks.emplace_back(go.GetComponent<Quarrow::Obstacle::BlockHolder>());
    }
    Fire(90.0f, vec3(0.0f, 1.0f, 0.0f));
    Step(18);
    // Ten points less one. The sum is checked because either block may be the one that is hit.
    EXPECT_EQ(blocks[0]->GetHp() + blocks[1]->GetHp(), 9);
}

TEST_F(GunTest, NoBulletPassesThroughACrowdEnemyAtTwelveFramesASecond) {
    // Forty bullets, each starting a fortieth of a frame's flight further back, at forty crowd
    // enemies of the template's size: whatever the phase, each bullet meets its enemy.
    NewWorld(1.0f / 12.0f);
    std::vector<engine::Ref<Quarrow::EndGame::Crowd::EnemyCrowdHolder>> enemies;
    for (int i = 0; i < 40; ++i) {
        auto& enemy = engine::Instantiate(Quarrow::Scenes::CrowdEnemyTemplate());
        enemy.transform().SetPosition(vec3(float(i) * 3.0f, 0.0f, 6.0f));
        enemy.hp = 5;
        enemies.emplace_back(enemy);
        // The stops shift by 1/40 of a unit from one bullet to the next, so together they cover a
        // whole frame's step. Lanes 3 units apart keep a bullet to its own enemy.
        Fire(90.0f, vec3(float(i) * 3.0f, 0.8f, -float(i) / 40.0f));
    }
    // Nine frames of one unit carry even the rearmost bullet, which starts at -0.975, past the
    // enemies at z = 6.
    world->StepSeconds(0.75f);
    int missed = 0;
    // An enemy that no longer exists counts as hit; a miss is one that still stands with all 5
    // points.
    for (auto& e : enemies) missed += (e && e->hp == 5) ? 1 : 0;
    EXPECT_EQ(missed, 0);
}

}
}
