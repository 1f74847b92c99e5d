/*
 * Checks how level, gun and colour libraries travel between memory, JSON text and files. Fixtures
 * and generated values go through Parse and Format and must come back the same, down to the bits
 * of a float. Faulty texts, values and paths must end in a ContentFileError, whose file, field and
 * problem are compared one by one. Tests that write to disk do so in a TempFolder of their own,
 * where they also check that a refused save leaves the old file as it was.
 */
#include "content/CreateAssetMenu.h"
#include "content/LibraryFiles.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include <unistd.h>

using namespace Quarrow;
using Content::ContentFileError;
namespace fs = std::filesystem;

namespace {

// Binary mode matters here, as the text is compared byte for byte with what the writer produces.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(fs::path(QUARROW_FIXTURE_DIR) / "content" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder per test, removed afterwards.
struct TempFolder {
    // Must be declared before path: members are initialised in the order of declaration, and path
    // is read from scratch. The folder lives as long as scratch does.
    test_support::ScratchDir scratch{"quarrow-content"};
    fs::path path = scratch.path();
};

// Compares floats by their bit pattern, since == would take -0.0 and 0.0 for equal and hide a lost
// sign.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}

// The fixtures are in the form the writer produces: reading and writing back gives the same bytes.
TEST(LibraryFiles, FixturesReadAndWriteBackByteForByte) {
    const std::string levels = ReadFixture("two_levels.json");
    EXPECT_EQ(Content::FormatLevelLibrary(Content::ParseLevelLibrary(levels)), levels);
    const std::string schemes = ReadFixture("two_schemes.json");
    EXPECT_EQ(Content::FormatColorLibrary(Content::ParseColorLibrary(schemes)), schemes);
    // Covers what a writer easily changes: escaped quotes, an empty text, and whole numbers that
    // keep their ".0". The key angleBetwenBullets is spelled this way in the files, so correcting
    // it would make existing gun files unreadable.
    const std::string guns =
        "{\n  \"Guns\": [\n"
        "    {\"name\": \"Standard\", \"description\": \"Five muzzles, a narrow fan\", \"angleBetwenBullets\": 2.0, \"spread\": 1.5},\n"
        "    {\"name\": \"\\\"Wide\\\"\", \"description\": \"\", \"angleBetwenBullets\": 6.5, \"spread\": 0.0}\n"
        "  ]\n}\n";
    EXPECT_EQ(Content::FormatGunLibrary(Content::ParseGunLibrary(guns)), guns);
}

// Compares whole records, so a field that is dropped or swapped on reading shows up, and then
// sends a rearranged library through Format and Parse.
TEST(LibraryFiles, LevelFileKeepsEveryFieldAndListOrder) {
    Level::LevelLibrary library = Content::ParseLevelLibrary(ReadFixture("two_levels.json"));
    ASSERT_EQ(library.Levels.size(), 2u);
    const Data::LevelData& first = library.Levels[0];
    ASSERT_EQ(first.blocks.size(), 2u);
    // The constructor takes offset, distance, hp and coins, while the file lists hp first; the
    // values 0.5, 40 and 3 differ, so a mix-up would be noticed.
    EXPECT_EQ(first.blocks[1], Data::BlockData({1.2f, 0.5f}, 0.5f, 40, 3));
    EXPECT_EQ(first.barrels.at(0), Data::BarrelData(1, 5.0f, 0.0f, 0.45f));
    EXPECT_EQ(first.bossData, Data::BossData(30, 2.5f, 3, 0.4f));
    // Boss and crowd are optional values: this level ends with a boss and has no crowd, and the
    // second one is the reverse.
    EXPECT_FALSE(first.crowdData.has_value());
    EXPECT_EQ(first.endGameType, Data::LevelData::EndGameType::boss);

    const Data::LevelData& second = library.Levels[1];
    EXPECT_EQ(second.enemys.at(0), Data::EnemyData(3, -2.5f, 4, 0.6f));
    EXPECT_FALSE(second.bossData.has_value());
    EXPECT_EQ(second.crowdData, Data::CrowdData(8, 3.5f, 0.6f, 20));
    EXPECT_EQ(second.endGameType, Data::LevelData::EndGameType::crowd);
    EXPECT_EQ(second.levelSize, 310);
    EXPECT_EQ(second.levelPercent, 0.15f);

    // The file keeps lists as they are; it does not sort blocks along the road.
    std::swap(library.Levels[0].blocks[0], library.Levels[0].blocks[1]);
    std::swap(library.Levels[0], library.Levels[1]);
    EXPECT_EQ(Content::ParseLevelLibrary(Content::FormatLevelLibrary(library)), library);
}

TEST(LibraryFiles, ColourFileKeepsMaterialsWhole) {
    SO::ColorLibrary library = Content::ParseColorLibrary(ReadFixture("two_schemes.json"));
    ASSERT_EQ(library.ColorSchemes.size(), 2u);
    // A scheme without colours is still a valid scheme and reads as an empty list.
    EXPECT_TRUE(library.ColorSchemes[1].colorData.empty());
    // Looks up block value 4 in scheme 0; the second argument is the index of the scheme.
    const engine::Material& glow = *library.GetMaterialByModifier(4, 0);
    EXPECT_EQ(glow.name, "Glow");
    EXPECT_EQ(glow.color, engine::Color(1.0f, 0.8f, 0.1f, 1.0f));
    // Emission may go above 1, and 1.5 has to come back without being cut to 1.
    EXPECT_EQ(glow.GetColor("_EmissionColor"), engine::Color(1.5f, 1.2f, 0.2f, 1.0f));
    EXPECT_EQ(glow.EffectiveEmission(), engine::Color(1.5f, 1.2f, 0.2f, 1.0f));
    EXPECT_EQ(glow.GetFloat("_Smoothness"), 0.3f);
    EXPECT_TRUE(glow.unlit);
    EXPECT_FALSE(glow.transparent);
    EXPECT_FALSE(library.GetMaterialByModifier(2, 0)->IsKeywordEnabled("_EMISSION"));
}

// Every finite float, written and read again, keeps its bits: the shortest form is printed and
// read straight into a float, never rounded twice through a double.
TEST(LibraryFiles, FloatsComeBackBitForBit) {
    // The edges come first: both zeros, the largest and smallest normal values, the smallest
    // subnormal, the neighbours of 1 and 0.3, and 16777216, which is 2 to the power 24 and the
    // point where floats stop holding every whole number.
    std::vector<float> values = {0.1f, 1.0f / 3.0f, -0.0f, 0.0f, 16777216.0f, 1e10f, 1e-10f,
                                 std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                                 std::nextafter(1.0f, 2.0f), std::nextafter(0.3f, 0.0f)};
    std::mt19937 bitsSource(12345);
    // Random bit patterns reach every exponent, where random numbers from a range would crowd near
    // its top. NaN and infinity are skipped because the writer refuses them. The sequence of
    // mt19937 is fixed by the standard, so this seed gives the same values everywhere.
    while (values.size() < 20000) {
        float value = std::bit_cast<float>(static_cast<std::uint32_t>(bitsSource()));
        if (std::isfinite(value)) values.push_back(value);
    }
    Level::LevelLibrary library;
    library.Levels.resize(1);
    // Two values go into each block, so 20000 values make 10000 blocks, which is exactly the
    // longest list the parser accepts; more values would need a second level. The distance must
    // lie from 0 to 1, hence the absolute value of a sine.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        library.Levels[0].blocks.emplace_back(glm::vec2(values[i], values[i + 1]), std::fabs(std::sin(values[i])), 1, 1);

    Level::LevelLibrary back = Content::ParseLevelLibrary(Content::FormatLevelLibrary(library));
    ASSERT_EQ(back.Levels.at(0).blocks.size(), library.Levels[0].blocks.size());
    for (std::size_t i = 0; i < back.Levels[0].blocks.size(); ++i) {
        const Data::BlockData& was = library.Levels[0].blocks[i];
        const Data::BlockData& is = back.Levels[0].blocks[i];
        ASSERT_EQ(Bits(is.offset.x), Bits(was.offset.x)) << was.offset.x;
        ASSERT_EQ(Bits(is.offset.y), Bits(was.offset.y)) << was.offset.y;
        ASSERT_EQ(Bits(is.distanceInPercent), Bits(was.distanceInPercent)) << was.distanceInPercent;
    }
}

TEST(LibraryFiles, HandWrittenNumbersReadAsTheNearestFloat) {
    struct Case { const char* text; float expected; };
    const Case cases[] = {
        {"0.1", 0.1f},
        {"5", 5.0f},
        {"-3", -3.0f},
        {"1e-3", 0.001f},
        // Halfway between 1 and the next float, plus a hair: the nearest float is the upper one,
        // but the nearest double is the halfway point itself, which would round down to 1.
        {"1.000000059604644775390626", std::nextafter(1.0f, 2.0f)},
    };
    // Uses the angle because it accepts negative numbers, while spread refuses them. Whole numbers
    // without a decimal point are also valid in a float field.
    for (const Case& c : cases) {
        std::string text = std::string("{\"Guns\": [{\"name\": \"\", \"description\": \"\", \"angleBetwenBullets\": ") +
                           c.text + ", \"spread\": 0}]}";
        EXPECT_EQ(Bits(Content::ParseGunLibrary(text).Guns.at(0).angleBetwenBullets), Bits(c.expected)) << c.text;
    }
}

// Each fault names the file, the path to the field and what was expected.
TEST(LibraryFiles, MalformedFilesNameTheFieldAndWhatWasExpected) {
    // The values also serve as indices into bases further down, so both must keep the same order:
    // levels, guns, colors.
    enum Kind { levels, guns, colors };
    // The first occurrence of from is replaced by to; an empty from means that to is the whole
    // file. The field must match exactly, the problem only in part.
    struct Case { Kind kind; const char* from; const char* to; const char* field; const char* problem; };
    // Field paths count from 0 and follow the place of the edit: "hp": 40 stands in the second
    // block of the first level, so its error is at Levels[0].blocks[1].hp. A misspelt extra field
    // such as coinAmount is refused rather than ignored, so a typing error cannot silently lose a
    // value. Where the JSON itself is broken, the path ends at the object being read, here
    // Levels[1].
    const Case cases[] = {
        {levels, "\"distanceInPercent\": 0.5", "\"distanceInPercent\": \"half\"", "Levels[0].blocks[1].distanceInPercent", "expected a number, found \"half\""},
        {levels, "\"distanceInPercent\": 0.5", "\"distanceInPercent\": 1.5", "Levels[0].blocks[1].distanceInPercent", "expected a number from 0 to 1"},
        {levels, "\"levelSize\": 310,", "", "Levels[1].levelSize", "missing; expected a whole number"},
        {levels, "\"coinsAmount\": 3", "\"coinsAmount\": 3, \"coinAmount\": 3", "Levels[0].blocks[1].coinAmount", "unknown field; a block has the fields hp, offset, distanceInPercent, coinsAmount"},
        {levels, "\"hp\": 12,", "\"hp\": 12, \"hp\": 13,", "Levels[0].blocks[0].hp", "appears twice"},
        {levels, "\"hp\": 40", "\"hp\": 40.5", "Levels[0].blocks[1].hp", "expected a whole number, found 40.5"},
        {levels, "\"count\": 20", "\"count\": 3000000000", "Levels[1].crowdData.count", "from -2147483648 to 2147483647, found 3000000000"},
        {levels, "\"speed\": 3.5", "\"speed\": 1e50", "Levels[1].crowdData.speed", "32-bit float"},
        {levels, "\"endGameType\": \"crowd\"", "\"endGameType\": 1", "Levels[1].endGameType", "expected \"boss\" or \"crowd\", found 1"},
        {levels, "\"offset\": [-1.2, 0.0]", "\"offset\": [-1.2]", "Levels[0].blocks[0].offset", "expected [x, y], two numbers, found a list"},
        {levels, "\"levelSize\": 200", "\"levelSize\": -5", "Levels[0].levelSize", "0 or more, found -5"},
        {levels, "\"enemys\": []", "\"enemys\": {}", "Levels[0].enemys", "expected a list, found an object"},
        {levels, "\"spawnDelay\": 0.6", "\"spawnDelay\": -0.5", "Levels[1].crowdData.spawnDelay", "0 or more, found -0.5"},
        {levels, "\"levelPercent\": 0.15\n", "\"levelPercent\": 0.15,\n", "Levels[1]", "not valid JSON (parse error at line 29, column 5"},
        {levels, "\"Levels\": [", "\"Levels\": [1, ", "Levels[0]", "expected a level (an object), found 1"},
        {levels, "", "[1, 2]", "", "expected a level library (an object), found a list"},
        {guns, "\"spread\": 0.0", "\"spread\": -1.0", "Guns[1].spread", "0 or more, found -1.0"},
        {guns, "\"name\": \"Standard\"", "\"name\": 7", "Guns[0].name", "expected a text in quotes, found 7"},
        {colors, "\"name\": \"Green\",", "", "ColorSchemes[0].colorData[0].material.name", "missing; expected a text"},
        {colors, "\"_EmissionColor\": [0.0", "\"_Color\": [0.0", "ColorSchemes[0].colorData[0].material.colors._Color", "belongs in \"color\""},
        {colors, "[1.0, 0.8, 0.1, 1.0]", "\"#ffcc22\"", "ColorSchemes[0].colorData[1].material.color", "expected [r, g, b, a], four numbers, found \"#ffcc22\""},
        {colors, "\"modifier\": 4", "\"modifier\": \"4\"", "ColorSchemes[0].colorData[1].modifier", "expected a whole number, found \"4\""},
    };
    // Spread 0.0 occurs only in the second gun and the name Standard only in the first, so each
    // edit lands on the gun its case names.
    const std::string gunsText =
        "{\"Guns\": [{\"name\": \"Standard\", \"description\": \"\", \"angleBetwenBullets\": 2.0, \"spread\": 1.5},\n"
        "           {\"name\": \"Wide\", \"description\": \"\", \"angleBetwenBullets\": 6.0, \"spread\": 0.0}]}";
    const std::string bases[] = {ReadFixture("two_levels.json"), gunsText, ReadFixture("two_schemes.json")};
    for (const Case& c : cases) {
        std::string text = bases[c.kind];
        if (*c.from == '\0') {
            text = c.to;  // the whole file
        } else {
            std::size_t at = text.find(c.from);
            // Ends the test at once, because replacing at npos would throw std::out_of_range and
            // hide which case was stale.
            ASSERT_NE(at, std::string::npos) << c.from;
            text.replace(at, std::string(c.from).size(), c.to);
        }
        try {
            if (c.kind == levels) Content::ParseLevelLibrary(text, "broken.json");
            else if (c.kind == guns) Content::ParseGunLibrary(text, "broken.json");
            else Content::ParseColorLibrary(text, "broken.json");
            ADD_FAILURE() << "no error for " << c.to;
        } catch (const ContentFileError& error) {
            EXPECT_EQ(error.file(), "broken.json") << c.to;
            EXPECT_EQ(error.field(), c.field) << c.to;
            EXPECT_NE(error.problem().find(c.problem), std::string::npos) << c.to << "\n  got: " << error.problem();
            // The full message must hold the file and the field together, as that is what a person
            // sees when only what() is printed.
            EXPECT_NE(std::string(error.what()).find(std::string("broken.json: ") + c.field), std::string::npos)
                << error.what();
        }
    }
}

// The writer refuses what it could not read back, naming the field, and touches no file.
TEST(LibraryFiles, SavingRefusesValuesThatCouldNotLoadAndKeepsTheOldFile) {
    TempFolder folder;
    const fs::path file = folder.path / "levels.json";
    Content::SaveLevelLibrary(Content::ParseLevelLibrary(ReadFixture("two_levels.json")), file);
    // The bytes of a good save are what every refused save below has to leave behind.
    const std::string before = ReadFile(file);

    struct Case { std::function<void(Level::LevelLibrary&)> spoil; const char* field; };
    // The faults are set in memory because some have no JSON form at all, such as NaN and
    // infinity. The path still follows the file's layout: offset.y is written as the second number
    // of a list, so it is offset[1].
    const Case cases[] = {
        {[](auto& l) { l.Levels[0].blocks[1].distanceInPercent = 2.0f; }, "Levels[0].blocks[1].distanceInPercent"},
        {[](auto& l) { l.Levels[1].enemys[0].offsetOnMap = std::nanf(""); }, "Levels[1].enemys[0].offsetOnMap"},
        {[](auto& l) { l.Levels[0].blocks[0].offset.y = INFINITY; }, "Levels[0].blocks[0].offset[1]"},
        {[](auto& l) { l.Levels[0].barrels[0].radius = -5.0f; }, "Levels[0].barrels[0].radius"},
        {[](auto& l) { l.Levels[1].levelPercent = 1.5f; }, "Levels[1].levelPercent"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so that only its own fault is present and the error
        // cannot come from an earlier one.
        Level::LevelLibrary library = Content::ParseLevelLibrary(before);
        c.spoil(library);
        try {
            Content::SaveLevelLibrary(library, file);
            ADD_FAILURE() << "saved " << c.field;
        } catch (const ContentFileError& error) {
            EXPECT_EQ(error.field(), c.field);
        }
        EXPECT_EQ(ReadFile(file), before) << c.field;
    }

    SO::ColorLibrary colors;
    colors.ColorSchemes.resize(1);
    // The pair holds no material for block value 2. Formatting must report that entry instead of
    // following the null pointer.
    colors.ColorSchemes[0].colorData.push_back({nullptr, 2});
    try {
        Content::FormatColorLibrary(colors);
        ADD_FAILURE() << "formatted an entry without a material";
    } catch (const ContentFileError& error) {
        EXPECT_EQ(error.field(), "ColorSchemes[0].colorData[0].material");
    }
    // One entry in the folder means levels.json alone; a second would be left over from a save
    // that was given up.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

TEST(LibraryFiles, MissingOrUnwritableFilesAreNamed) {
    TempFolder folder;
    const fs::path missing = folder.path / "nothing.json";
    try {
        Content::LoadGunLibrary(missing);
        ADD_FAILURE() << "loaded a missing file";
    } catch (const ContentFileError& error) {
        EXPECT_EQ(error.file(), missing.string());
        // The fault concerns the whole file, so there is no path to a field.
        EXPECT_EQ(error.field(), "");
        // With 0 as its second argument rfind looks only at the start, so this asks whether the
        // message begins with these words. What follows may differ from system to system and is
        // left open.
        EXPECT_EQ(error.problem().rfind("cannot be read", 0), 0u) << error.problem();
    }
    // The parent folder does not exist, and saving must report that rather than create it.
    const fs::path nowhere = folder.path / "no folder" / "guns.json";
    try {
        Content::SaveGunLibrary(SO::GunLibrary{}, nowhere);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const ContentFileError& error) {
        EXPECT_EQ(error.file(), nowhere.string());
        EXPECT_EQ(error.problem().rfind("cannot be written", 0), 0u) << error.problem();
    }
}

// Whatever is named as a library that is not a file (a pipe, a folder) is refused at once with
// its cause; a pipe never holds up the start waiting for a writer.
TEST(LibraryFiles, OnlyARegularFileIsReadAsALibrary) {
    TempFolder folder;
    const fs::path pipe = folder.path / "levels.json", inside = folder.path / "guns.json";
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does here. If the loader opened it before looking at its type, this test would hang instead
    // of failing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(inside);
    struct Case { fs::path path; const char* problem; };
    // Both paths carry the usual library names, so the refusal has to come from what they are on
    // disk. The problem is compared whole, because the two causes must be told apart.
    for (const auto& c : {Case{pipe, "cannot be read: it is not a regular file"}, Case{inside, "cannot be read: it is a folder"}}) {
        try {
            Content::LoadLevelLibrary(c.path);
            ADD_FAILURE() << "loaded " << c.path;
        } catch (const ContentFileError& error) {
            EXPECT_EQ(error.file(), c.path.string());
            EXPECT_EQ(error.problem(), c.problem);
        }
    }
}

// The entries are used by their position below, so the order of the list counts as well as the
// names.
TEST(CreateAssetMenu, EntriesMakeNewEmptyLibrariesWithoutReplacingFiles) {
    auto items = Content::CreateAssetMenuItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].menuName, "Quarrow/Level Library");
    EXPECT_EQ(items[1].menuName, "Quarrow/Gun Library");
    EXPECT_EQ(items[2].menuName, "Quarrow/Color Schemes Library");
    for (const auto& item : items) EXPECT_EQ(item.order, 1) << item.menuName;

    TempFolder folder;
    const fs::path first = Content::CreateAsset(items[0], folder.path);
    // The same entry is used twice in one folder: the second call finds the name taken and adds a
    // number to it, leaving the first file alone.
    const fs::path second = Content::CreateAsset(items[0], folder.path);
    EXPECT_EQ(first.filename(), "LevelLibrary.json");
    EXPECT_EQ(second.filename(), "LevelLibrary 1.json");
    EXPECT_TRUE(Content::LoadLevelLibrary(second).Levels.empty());
    EXPECT_TRUE(Content::LoadGunLibrary(Content::CreateAsset(items[1], folder.path)).Guns.empty());
    EXPECT_TRUE(Content::LoadColorLibrary(Content::CreateAsset(items[2], folder.path)).ColorSchemes.empty());

    // Puts two levels into the first file, so that an overwrite by an empty library could be seen.
    Content::SaveLevelLibrary(Content::ParseLevelLibrary(ReadFixture("two_levels.json")), first);
    // Given an exact path that is already taken, this call throws rather than choosing another
    // name as CreateAsset does. The two levels must still be there afterwards.
    EXPECT_THROW(Content::CreateLevelLibraryAsset(first), ContentFileError);
    EXPECT_EQ(Content::LoadLevelLibrary(first).Levels.size(), 2u);
}
