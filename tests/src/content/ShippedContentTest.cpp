#include "content/LibraryFiles.h"
#include "content/ShippedLibraries.h"

#include "engine/core/Application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Quarrow;
using Data::LevelData;

namespace {

std::string ReadAsset(const char* name) {
    std::ifstream in(std::filesystem::path(engine::Application::assetPath()) / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool OnRoad(float offset) { return offset >= -3.0f && offset <= 3.0f; }
bool BeforeFinale(float percent) { return percent > 0.0f && percent < 0.95f; }

// Relative luminance of an sRGB-coded colour.
float Luminance(const engine::Color& c) {
    auto channel = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * channel(c.r) + 0.7152f * channel(c.g) + 0.0722f * channel(c.b);
}

}

// An edit in the level editor rewrites the whole file: the shipped files are already in the
// form the game writes, so such a save changes only what was edited.
TEST(ShippedContent, FilesAreInTheFormTheGameWrites) {
    const std::string levels = ReadAsset(Content::LEVELS_FILE);
    EXPECT_EQ(Content::FormatLevelLibrary(Content::ParseLevelLibrary(levels)), levels);
    const std::string guns = ReadAsset(Content::GUNS_FILE);
    EXPECT_EQ(Content::FormatGunLibrary(Content::ParseGunLibrary(guns)), guns);
    const std::string colors = ReadAsset(Content::COLORS_FILE);
    EXPECT_EQ(Content::FormatColorLibrary(Content::ParseColorLibrary(colors)), colors);
}

TEST(ShippedContent, EveryLevelStaysOnTheRoadWithValuesInRange) {
    Content::ForgetShippedLibraries();
    const auto library = Content::ShippedLevelLibrary();
    ASSERT_GE(library->Levels.size(), 24u);
    EXPECT_GE(std::count_if(library->Levels.begin(), library->Levels.end(),
                            [](const LevelData& l) { return l.endGameType == LevelData::EndGameType::boss; }), 8);
    EXPECT_GE(std::count_if(library->Levels.begin(), library->Levels.end(),
                            [](const LevelData& l) { return l.endGameType == LevelData::EndGameType::crowd; }), 8);

    for (std::size_t i = 0; i < library->Levels.size(); ++i) {
        const LevelData& level = library->Levels[i];
        SCOPED_TRACE("level " + std::to_string(i + 1));
        EXPECT_GE(level.levelSize, 100);
        EXPECT_LE(level.levelSize, 1000);
        EXPECT_GT(level.levelPercent, 0.0f);
        EXPECT_LE(level.levelPercent, 1.0f);
        EXPECT_FALSE(level.blocks.empty());
        // The modifier a first-run gun gets: the level's lowest, since its row averages 1 of 64.
        const float newPlayer = std::max(level.levelPercent, 1.0f / 64.0f);
        for (const Data::BlockData& block : level.blocks) {
            EXPECT_TRUE(OnRoad(block.offset.x)) << block.offset.x;
            EXPECT_GE(block.offset.y, 0.0f);
            EXPECT_TRUE(BeforeFinale(block.distanceInPercent)) << block.distanceInPercent;
            EXPECT_GE(block.coinsAmount, 1);
            EXPECT_GE(std::nearbyint(static_cast<float>(block.hp) * newPlayer), 1.0f)
                << "a block of " << block.hp << " would show 0 to a new player";
        }
        EXPECT_TRUE(std::is_sorted(level.blocks.begin(), level.blocks.end(),
                                   [](const auto& a, const auto& b) { return a.distanceInPercent < b.distanceInPercent; }))
            << "blocks are stored along the road";
        for (const Data::BarrelData& barrel : level.barrels) {
            EXPECT_EQ(barrel.radius, 5.0f);
            EXPECT_TRUE(OnRoad(barrel.positionOffset)) << barrel.positionOffset;
            EXPECT_TRUE(BeforeFinale(barrel.positionPercent)) << barrel.positionPercent;
        }
        for (const Data::EnemyData& enemy : level.enemys) {
            EXPECT_GE(enemy.hp, 1);
            EXPECT_GE(enemy.moveSpeed, 0);
            EXPECT_TRUE(OnRoad(enemy.offsetOnMap)) << enemy.offsetOnMap;
            EXPECT_TRUE(BeforeFinale(enemy.positionInPercent)) << enemy.positionInPercent;
        }
        if (level.endGameType == LevelData::EndGameType::boss) {
            ASSERT_TRUE(level.bossData.has_value()) << "a boss level needs its boss";
            EXPECT_GE(level.bossData->hp, 1);
            EXPECT_GE(level.bossData->bulletPerShotCount, 1);
            EXPECT_GT(level.bossData->delayBetweenShoots, 0.0f);
            EXPECT_GT(level.bossData->delayBetweenBulletSpawn, 0.0f);
        } else {
            ASSERT_TRUE(level.crowdData.has_value()) << "a crowd level needs its crowd";
            EXPECT_GE(level.crowdData->hp, 1);
            EXPECT_GE(level.crowdData->count, 1);
            EXPECT_GT(level.crowdData->speed, 0.0f);
            EXPECT_GT(level.crowdData->spawnDelay, 0.0f);
        }
    }
}

TEST(ShippedContent, CrowdEnemiesTakeSeveralHitsAndGetToughAsTheLevelsGo) {
    // The weakest gun plays each level at its levelPercent; the crowd's hit points scale by it
    // and round to the nearest. A crowd that rounds to 0 or 1 falls to the first bullets at
    // the gate and never comes near.
    const auto library = Content::ShippedLevelLibrary();
    int before = 0;
    for (size_t i = 0; i < library->Levels.size(); ++i) {
        const LevelData& level = library->Levels[i];
        if (!level.crowdData) continue;
        const int scaled = int(std::nearbyint(float(level.crowdData->hp) * level.levelPercent));
        EXPECT_GE(scaled, 6) << "level " << i + 1;
        EXPECT_GE(scaled, before) << "level " << i + 1 << " is softer than the crowd before it";
        before = scaled;
    }
}

TEST(ShippedContent, StandardGunComesFirst) {
    Content::ForgetShippedLibraries();
    const auto library = Content::ShippedGunLibrary();
    ASSERT_FALSE(library->Guns.empty());
    EXPECT_EQ(library->GetGunById(0).angleBetwenBullets, 2.0f);
    for (const Data::Gun& gun : library->Guns) {
        SCOPED_TRACE(gun.name);
        EXPECT_FALSE(gun.name.empty());
        // Five muzzles span four steps; past 15 degrees a step the fan misses the road.
        EXPECT_GT(gun.angleBetwenBullets, 0.0f);
        EXPECT_LE(gun.angleBetwenBullets, 15.0f);
        EXPECT_GE(gun.spread, 0.0f);
        EXPECT_LE(gun.spread, 10.0f);
    }
}

// Scheme 0 colours the merge grid: every value a block can reach needs its own readable material.
TEST(ShippedContent, SchemeZeroHasADistinctReadableMaterialForEveryBlockValue) {
    Content::ForgetShippedLibraries();
    const auto library = Content::ShippedColorLibrary();
    std::vector<engine::MaterialPtr> seen;
    for (int value = 2; value <= 64; value *= 2) {
        SCOPED_TRACE("value " + std::to_string(value));
        engine::MaterialPtr material = library->GetMaterialByModifier(value, 0);
        ASSERT_TRUE(material);
        EXPECT_FALSE(material->name.empty());
        // The number on a block is white: keep at least 3:1 contrast against the base colour.
        EXPECT_GE(1.05f / (Luminance(material->color) + 0.05f), 3.0f) << material->name;
        EXPECT_EQ(material->color.a, 1.0f);
        for (const engine::MaterialPtr& other : seen) {
            const engine::Color d = material->color - other->color;
            EXPECT_GT(std::sqrt(d.r * d.r + d.g * d.g + d.b * d.b), 0.25f) << material->name << " vs " << other->name;
        }
        seen.push_back(material);
    }
}
