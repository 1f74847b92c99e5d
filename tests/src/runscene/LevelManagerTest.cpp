// The level builder: the road it lays out, the difficulty modifier, what it places and in which
// order, the edit path, and a bad index. It runs here on its own, with the real templates.
#include "content/SoHolders.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/path/SplineComputer.h"
#include "obstacles/BarrelHolder.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/BossHolder.h"
#include "obstacles/CrowdHolder.h"
#include "obstacles/EnemyHolder.h"
#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"
#include "runscene/LevelManager.h"
#include "scenes/ObstacleTemplates.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::vec3;
using Quarrow::Data::LevelData;
using Quarrow::Managers::LevelManager;
using Quarrow::User::Data::UserData;

// Tests fill `library` and then call PrepareLevel, which places its objects under `parent` and
// lays the road in `road`. None of them steps the world, so what they check has to be done when
// the call returns.
class LevelManagerTest : public ::testing::Test {
protected:
    fs::path dataDir;
    std::optional<test_support::ScratchDir> scratch_;
    std::unique_ptr<engine::World> world;
    // These three point at objects owned by `world` and are valid only until TearDown resets it.
    engine::SplineComputer* road = nullptr;
    engine::Transform* parent = nullptr;
    LevelManager* builder = nullptr;
    // The same library is handed to SoHolders in SetUp, so levels a test assigns later reach the
    // builder without further wiring.
    std::shared_ptr<Quarrow::Level::LevelLibrary> library = std::make_shared<Quarrow::Level::LevelLibrary>();

    void SetUp() override {
        scratch_.emplace("quarrow-levels");
        dataDir = scratch_->path();
        engine::Log::SetEchoToStderr(false);
        // The data path is moved to the scratch folder before the preferences and user data are
        // initialised, so they start from an empty place of the test's own.
        engine::Application::SetDataPathForTests(dataDir.string());
        Palvane::User::Prefs::UserPrefs::Init();
        UserData::Init();
        world = std::make_unique<engine::World>();

        auto& roadObject = engine::GameObject::Create("Road");
        road = &roadObject.AddComponent<engine::SplineComputer>();
        road->SetType(engine::SplineComputer::Type::Linear);
        // A starting road of 100 units, which the play path replaces.
        road->SetPoints({engine::SplinePoint(vec3(0.0f)), engine::SplinePoint(vec3(0.0f, 0.0f, 100.0f))});
        parent = &engine::GameObject::Create("Level").transform();

        auto& managers = engine::GameObject::Create("Managers");
        auto& holders = managers.AddComponent<Quarrow::SO::SoHolders>();
        holders.LevelLibrary = library;
        builder = &managers.AddComponent<LevelManager>();
        builder->spline = road;
        builder->parentObj = parent;
        builder->blockTemplate = Quarrow::Scenes::RoadBlockTemplate();
        builder->bossTemplate = Quarrow::Scenes::BossTemplate();
        builder->enemyTemplate = Quarrow::Scenes::RoadEnemyTemplate();
        builder->barrelTemplate = Quarrow::Scenes::BarrelTemplate();
        builder->_crowdHolder = Quarrow::Scenes::CrowdTemplate();
    }

    void TearDown() override {
        // The world goes first, while the data folder still exists and the log is still quiet.
        world.reset();
        engine::Log::SetEchoToStderr(true);
        fs::remove_all(dataDir);
    }

    // Boss data is always filled in, and endGameType keeps its default, which gives a boss. A
    // level from here with no further content therefore still places one object.
    static LevelData Level(int size, float levelPercent = 1.0f) {
        LevelData level;
        level.levelSize = size;
        level.levelPercent = levelPercent;
        level.bossData = Quarrow::Data::BossData(5, 2.0f, 1, 0.5f);
        return level;
    }

    void MainRow(std::vector<int32_t> values) {
        auto row = std::make_shared<Quarrow::User::Data::MetaMuzzleMainCell>();
        row->metaMuzzles = std::move(values);
        // The length is taken from the row, since `values` has already been moved from. Both lists
        // must have the same length.
        row->canShoot.assign(row->metaMuzzles.size(), true);
        UserData::MetaMuzzles().SetValue(row);
    }

    // Lists the direct children in child order, which is the order of placing. The pointers go
    // stale at the next PrepareLevel on the play path, so fetch the list again after it.
    std::vector<engine::GameObject*> Placed() const {
        std::vector<engine::GameObject*> out;
        for (engine::Transform* child : parent->children()) out.push_back(&child->gameObject());
        return out;
    }
};

// The number of stretches is the size over 30, rounded up, plus one. Size 31 gives 2 + 1 = 3
// stretches of 10.3333 and so four points; size 30 gives 1 + 1 = 2 stretches of 15, and size 300
// gives 11 of 27.2727.
TEST_F(LevelManagerTest, TheRoadIsRebuiltStraightWithAPointEveryThirtyUnitsOrLess) {
    struct Case { int size; std::vector<float> z; };
    const Case cases[] = {
        {300, {0.0f, 27.2727f, 54.5455f, 81.8182f, 109.0909f, 136.3636f, 163.6364f, 190.9091f, 218.1818f, 245.4545f, 272.7273f, 300.0f}},
        {30, {0.0f, 15.0f, 30.0f}},
        {31, {0.0f, 10.3333f, 20.6667f, 31.0f}},
    };
    for (const Case& c : cases) {
        library->Levels = {Level(c.size)};
        builder->PrepareLevel(0);
        const auto& points = road->GetPoints();
        ASSERT_EQ(points.size(), c.z.size()) << c.size;
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& p = points[i];
            // The expected positions are written to four decimals, so the comparison needs some
            // tolerance.
            EXPECT_NEAR(p.position.z, c.z[i], 1e-3f) << c.size << " point " << i;
            EXPECT_EQ(p.position.x, 0.0f);
            EXPECT_EQ(p.position.y, 0.0f);
            EXPECT_EQ(p.type, engine::SplinePoint::Type::SmoothMirrored);
            EXPECT_EQ(p.color, engine::Color::White());
            EXPECT_EQ(p.normal, vec3(0.0f, 1.0f, 0.0f));
            EXPECT_EQ(p.size, 1.0f);
            EXPECT_EQ(p.tangent, vec3(0.0f));
            EXPECT_EQ(p.tangent2, vec3(0.0f));
        }
        // The points lie on one straight line, so the length of the curve must equal the level
        // size.
        EXPECT_NEAR(road->length(), double(c.size), 1e-3) << c.size;
    }
}

// The average is cut to a whole number before it is divided by 64, and only then held between
// levelPercent and 1. A row of 40s gives 40 / 64 = 0.625, above its floor of 0.5; a row of 128s
// gives 2 and is cut to 1.
TEST_F(LevelManagerTest, TheModifierIsTheMainRowsWholeAverageOver64KeptBetweenTheFloorAndOne) {
    struct Case { std::vector<int32_t> row; float levelPercent; float modifier; };
    const Case cases[] = {
        {{0, 2, 4, 2, 0}, 0.05f, 0.05f},       // 8 / 5 = 1 -> 1/64 is below the floor
        {{0, 2, 4, 2, 0}, 0.01f, 0.015625f},   // above the floor it stands
        {{64, 64, 64, 64, 64}, 0.05f, 1.0f},
        {{128, 128, 128, 128, 128}, 0.05f, 1.0f},
        {{40, 40, 40, 40, 40}, 0.5f, 0.625f},
        {{}, 0.3f, 0.3f},                       // no row: the floor
    };
    for (const Case& c : cases) {
        // The formula is checked alone first, then through the stored row, so a failure shows
        // whether the arithmetic or the reading of the row is at fault.
        EXPECT_FLOAT_EQ(LevelManager::DifficultyModifier(c.row, c.levelPercent), c.modifier) << c.levelPercent;

        // In play the stored row decides, and a block's hit points are scaled by it.
        MainRow(c.row);
        LevelData level = Level(100, c.levelPercent);
        level.blocks = {Quarrow::Data::BlockData({0.0f, 0.0f}, 0.5f, 200, 1)};
        library->Levels = {level};
        builder->PrepareLevel(0);
        // Blocks are placed first and the previous case's content is cleared, so child 0 is this
        // case's block.
        auto* block = parent->GetChild(0).gameObject().GetComponent<Quarrow::Obstacle::BlockHolder>();
        ASSERT_NE(block, nullptr);
        // With 200 hit points, the floor of 0.05 gives 10, 0.625 gives 125, and 0.015625 gives
        // 3.125, rounded to 3.
        EXPECT_EQ(block->GetHp(), engine::math::RoundToInt(200.0f * c.modifier)) << c.levelPercent;
    }
}

TEST_F(LevelManagerTest, ContentIsPlacedBlocksEnemiesBarrelsThenTheFinaleEachInItsOrder) {
    MainRow({40, 40, 40, 40, 40});
    // The level carries both crowd and boss data in each round, so endGameType alone decides which
    // finale is placed.
    for (auto finale : {LevelData::EndGameType::crowd, LevelData::EndGameType::boss}) {
        LevelData level = Level(200, 0.5f);
        // The block with 0.2 is listed before the one with 0.1, so sorting by that value would
        // swap them and fail the offset checks below.
        level.blocks = {Quarrow::Data::BlockData({-1.2f, 0.0f}, 0.2f, 8, 1), Quarrow::Data::BlockData({1.2f, 0.0f}, 0.1f, 16, 2)};
        level.enemys = {Quarrow::Data::EnemyData(3, -2.4f, 2, 0.6f)};
        level.barrels = {Quarrow::Data::BarrelData(1, 5.0f, 2.4f, 0.4f), Quarrow::Data::BarrelData(1, 5.0f, 0.0f, 0.45f)};
        level.crowdData = Quarrow::Data::CrowdData(20, 2.0f, 0.5f, 40);
        level.endGameType = finale;
        library->Levels = {level};
        builder->PrepareLevel(0);

        const auto placed = Placed();
        // Two blocks, one enemy, two barrels and a single finale.
        ASSERT_EQ(placed.size(), 6u);
        auto* b0 = placed[0]->GetComponent<Quarrow::Obstacle::BlockHolder>();
        auto* b1 = placed[1]->GetComponent<Quarrow::Obstacle::BlockHolder>();
        ASSERT_TRUE(b0 && b1);
        EXPECT_EQ(b0->myBlock.offset.x, -1.2f);
        EXPECT_EQ(b0->GetHp(), 5);   // 8 x 0.625
        EXPECT_EQ(b1->myBlock.offset.x, 1.2f);
        EXPECT_EQ(b1->GetHp(), 10);  // 16 x 0.625
        auto* enemy = placed[2]->GetComponent<Quarrow::Enemy::EnemyHolder>();
        ASSERT_NE(enemy, nullptr);
        // Scaled by 0.625, the 3 would have become 1.875 and rounded to 2, so the check can tell
        // the two apart.
        EXPECT_EQ(enemy->GetHp(), 3) << "road enemies keep their hit points";
        auto* barrel0 = placed[3]->GetComponent<Quarrow::Obstacle::BarrelHolder>();
        auto* barrel1 = placed[4]->GetComponent<Quarrow::Obstacle::BarrelHolder>();
        ASSERT_TRUE(barrel0 && barrel1);
        EXPECT_EQ(barrel0->myData.positionOffset, 2.4f);
        EXPECT_EQ(barrel1->myData.positionOffset, 0.0f);
        if (finale == LevelData::EndGameType::crowd) {
            auto* crowd = placed[5]->GetComponent<Quarrow::EndGame::Crowd::CrowdHolder>();
            ASSERT_NE(crowd, nullptr);
            EXPECT_EQ(crowd->GetData().count, 25) << "40 x 0.625";
            EXPECT_EQ(crowd->GetData().hp, 12) << "20 x 0.625, half to even";
        } else {
            auto* boss = placed[5]->GetComponent<Quarrow::Boss::BossHolder>();
            ASSERT_NE(boss, nullptr);
            // The 5 comes from Level(); scaling would have turned it into 3.
            EXPECT_EQ(boss->GetHp(), 5) << "the boss is not scaled";
        }
    }
}

// The row's average of 1 gives 1/64, below the floor of 0.1, so on the play path the block's 30
// hit points become 3. The edit path leaves the modifier out and keeps 30.
TEST_F(LevelManagerTest, ThePlayPathClearsFirstTheEditPathAddsAtFullStrengthOnTheOldRoad) {
    MainRow({0, 2, 4, 2, 0});
    LevelData level = Level(200, 0.1f);
    level.blocks = {Quarrow::Data::BlockData({0.0f, 0.0f}, 0.5f, 30, 1)};
    library->Levels = {level};

    builder->PrepareLevel(0);
    builder->PrepareLevel(0);
    ASSERT_EQ(Placed().size(), 2u) << "a block and the boss, the earlier ones removed";
    EXPECT_EQ(Placed()[0]->GetComponent<Quarrow::Obstacle::BlockHolder>()->GetHp(), 3);

    // A length of 50 differs from the level's 200, so a rebuilt road would show in the checks
    // below.
    road->SetPoints({engine::SplinePoint(vec3(0.0f)), engine::SplinePoint(vec3(0.0f, 0.0f, 50.0f))});
    builder->PrepareLevel(0, false);
    ASSERT_EQ(Placed().size(), 4u) << "nothing is removed on the edit path";
    // The first two children are the block and boss from the play path; the edit path appends its
    // own, so its block is at index 2.
    EXPECT_EQ(Placed()[2]->GetComponent<Quarrow::Obstacle::BlockHolder>()->GetHp(), 30) << "full strength";
    EXPECT_EQ(road->pointCount(), 2u) << "the road stays as it is";
    EXPECT_NEAR(road->length(), 50.0, 1e-6);
}

// This fixes the order inside PrepareLevel: clear the old content, look up the level, then lay the
// road. A caller that catches the exception is left with an empty level on the previous road.
TEST_F(LevelManagerTest, AnIndexOutsideTheLibraryFailsAfterTheOldContentIsGone) {
    library->Levels = {Level(100), Level(120)};
    EXPECT_EQ(builder->TotalLevelCount(), 2);
    builder->PrepareLevel(1);
    ASSERT_FALSE(Placed().empty());
    // With two levels the valid indices are 0 and 1, so 2 is the first one past the end and -1 the
    // first one below.
    for (int bad : {2, -1}) {
        EXPECT_THROW(builder->PrepareLevel(bad), std::out_of_range) << bad;
        EXPECT_TRUE(Placed().empty()) << bad;
    }
    // The 120 units come from the earlier PrepareLevel(1), the last call that succeeded.
    EXPECT_NEAR(road->length(), 120.0, 1e-3) << "the road is not rebuilt for a bad index";
}

}
