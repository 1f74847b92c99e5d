/*
 * Pins the in-memory records and the lookups on the gun and colour libraries, with no files
 * involved. Records are built directly and read back field by field, which fixes their defaults
 * and constructor order. Libraries are filled by hand and asked for a gun by index or a material
 * by modifier and scheme, including requests that must throw.
 */
#include "content/ColorLibrary.h"
#include "content/GunLibrary.h"
#include "content/LevelData.h"

#include <gtest/gtest.h>

using namespace Quarrow;
using Data::LevelData;

TEST(LevelData, NewLevelIsAnEmptyBossLevelOfSizeZero) {
    LevelData level;
    EXPECT_TRUE(level.blocks.empty());
    EXPECT_TRUE(level.barrels.empty());
    EXPECT_TRUE(level.enemys.empty());
    EXPECT_FALSE(level.bossData.has_value());
    EXPECT_FALSE(level.crowdData.has_value());
    EXPECT_EQ(level.endGameType, LevelData::EndGameType::boss);
    EXPECT_EQ(level.levelSize, 0);
    EXPECT_EQ(level.levelPercent, 0.0f);
    // The numbers are pinned as well as the names, so reordering the enum or adding a value in
    // front fails here. A zeroed end type therefore means boss.
    EXPECT_EQ(static_cast<int>(LevelData::EndGameType::boss), 0);
    EXPECT_EQ(static_cast<int>(LevelData::EndGameType::crowd), 1);
}

// The answer follows endGameType alone: this level has no boss data in either case.
TEST(LevelData, InspectorHidesTheBossOnlyForACrowdFinale) {
    LevelData level;
    level.endGameType = LevelData::EndGameType::boss;
    EXPECT_FALSE(Data::LevelDataInspector::HideBossData(level));
    level.endGameType = LevelData::EndGameType::crowd;
    EXPECT_TRUE(Data::LevelDataInspector::HideBossData(level));
}

// Several arguments share a type, so a swapped pair would compile: pin the order.
TEST(LevelData, RecordsTakeTheirArgumentsInTheirOwnOrder) {
    // Within each record the values differ from one another, so any swapped pair shows. If hp and
    // coinsAmount traded places here, hp would read 3 instead of 40.
    Data::BlockData block({1.5f, 0.5f}, 0.25f, 40, 3);
    EXPECT_EQ(block.offset.x, 1.5f);
    EXPECT_EQ(block.offset.y, 0.5f);
    EXPECT_EQ(block.distanceInPercent, 0.25f);
    EXPECT_EQ(block.hp, 40);
    EXPECT_EQ(block.coinsAmount, 3);

    Data::BarrelData barrel(7, 5.0f, -1.0f, 0.5f);
    EXPECT_EQ(barrel.hp, 7);
    EXPECT_EQ(barrel.radius, 5.0f);
    EXPECT_EQ(barrel.positionOffset, -1.0f);
    EXPECT_EQ(barrel.positionPercent, 0.5f);

    // Whole numbers and floats alternate here and convert into each other silently, so the
    // compiler would not reject a wrong order.
    Data::EnemyData enemy(3, -2.0f, 4, 0.75f);
    EXPECT_EQ(enemy.hp, 3);
    EXPECT_EQ(enemy.offsetOnMap, -2.0f);
    EXPECT_EQ(enemy.moveSpeed, 4);
    EXPECT_EQ(enemy.positionInPercent, 0.75f);

    // The two delays are the easy pair to mix up: 2.0 between shots and 0.5 between the bullets of
    // one shot.
    Data::BossData boss(30, 2.0f, 3, 0.5f);
    EXPECT_EQ(boss.hp, 30);
    EXPECT_EQ(boss.delayBetweenShoots, 2.0f);
    EXPECT_EQ(boss.bulletPerShotCount, 3);
    EXPECT_EQ(boss.delayBetweenBulletSpawn, 0.5f);

    Data::CrowdData crowd(8, 3.5f, 0.6f, 20);
    EXPECT_EQ(crowd.hp, 8);
    EXPECT_EQ(crowd.speed, 3.5f);
    EXPECT_EQ(crowd.spawnDelay, 0.6f);
    EXPECT_EQ(crowd.count, 20);

    Data::Gun gun("Standard", "fan of five", 2.0f, 1.5f);
    EXPECT_EQ(gun.name, "Standard");
    EXPECT_EQ(gun.description, "fan of five");
    EXPECT_EQ(gun.angleBetwenBullets, 2.0f);
    EXPECT_EQ(gun.spread, 1.5f);
}

TEST(GunLibrary, GetGunByIdReturnsTheGunAtThatIndexAndRefusesOthers) {
    SO::GunLibrary library;
    library.Guns = {Data::Gun("A", "", 2, 0), Data::Gun("B", "", 6, 1)};
    EXPECT_EQ(library.GetGunById(0).name, "A");
    EXPECT_EQ(library.GetGunById(1).name, "B");
    // One past the last index, and a negative id, which must not wrap round to a valid gun.
    for (int id : {2, -1}) EXPECT_THROW(library.GetGunById(id), std::out_of_range) << id;
    EXPECT_THROW(SO::GunLibrary{}.GetGunById(0), std::out_of_range);
}

TEST(ColorLibrary, GetMaterialByModifierTakesTheFirstMatchOfTheScheme) {
    auto first8 = std::make_shared<engine::Material>("first 8");
    auto second8 = std::make_shared<engine::Material>("second 8");
    auto other = std::make_shared<engine::Material>("scheme 1 8");
    SO::ColorLibrary library;
    library.ColorSchemes.resize(2);
    // The entry for 2 comes first, so a lookup by position would fail, and 8 is listed twice, so
    // the order of the entries decides.
    library.ColorSchemes[0].colorData = {{std::make_shared<engine::Material>("2"), 2}, {first8, 8}, {second8, 8}};
    library.ColorSchemes[1].colorData = {{other, 8}};

    // Compares pointers: the result must be the very material stored in the library, not an equal
    // copy.
    EXPECT_EQ(library.GetMaterialByModifier(8, 0), first8);
    EXPECT_EQ(library.GetMaterialByModifier(8, 1), other);
}

TEST(ColorLibrary, GetMaterialByModifierFailsForAnUnknownValueOrScheme) {
    SO::ColorLibrary library;
    library.ColorSchemes.resize(1);
    library.ColorSchemes[0].colorData = {{std::make_shared<engine::Material>("2"), 2}};

    // Caught by hand instead of with EXPECT_THROW, so that the message and the two values carried
    // by the error can be checked.
    try {
        library.GetMaterialByModifier(128, 0);
        FAIL() << "no error for a value the scheme does not list";
    } catch (const SO::NoMatchingMaterialError& error) {
        EXPECT_STREQ(error.what(), "no matching element");
        EXPECT_EQ(error.modifier, 128);
        EXPECT_EQ(error.colorScheme, 0);
    }
    // Scheme 0 does list 2, so only the scheme index can be at fault here.
    for (int scheme : {1, -1}) EXPECT_THROW(library.GetMaterialByModifier(2, scheme), std::out_of_range) << scheme;
}
