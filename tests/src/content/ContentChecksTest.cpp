// What the game refuses to play, and the limits that keep a damaged or hostile content file
// from filling the memory: each a ContentFileError that names the file, the field and the rule.
#include "content/LibraryFiles.h"
#include "content/PlayableContent.h"
#include "content/ShippedLibraries.h"
#include "content/detail/Json.h"
#include "engine/core/Application.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

using namespace Quarrow;
using Content::ContentFileError;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty text rather
// than an error.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Levels() { return Read(fs::path(QUARROW_FIXTURE_DIR) / "content" / "two_levels.json"); }
std::string ShippedColors() { return Read(fs::path(QUARROW_ASSET_DIR) / "colors.json"); }

// Changes only the first occurrence. A missing from text is reported as a failure, so that an edit
// of the fixture cannot leave a case quietly testing the unchanged file.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << "the fixture has no " << from;
    else text.replace(at, from.size(), to);
    return text;
}

// The field must match exactly, the problem only in part. The file name is fixed, so a loader
// passed in here has to parse under the name "content.json". An exception of another type is not
// caught here and fails the test.
void ExpectError(const std::function<void()>& load, const std::string& field, const std::string& problem) {
    try {
        load();
        ADD_FAILURE() << "no error; expected " << problem;
    } catch (const ContentFileError& e) {
        EXPECT_EQ(e.file(), "content.json");
        EXPECT_EQ(e.field(), field);
        EXPECT_NE(e.problem().find(problem), std::string::npos) << "got: " << e.problem();
    }
}

}

TEST(PlayableContent, LibrariesTheGameCannotPlayAreRefused) {
    struct Case { const char* name; std::function<void()> load; const char* field; const char* problem; };
    // Returns a load to be run later inside ExpectError. The text is captured by value because the
    // argument is often a temporary that is gone by then.
    auto levels = [](const std::string& text) {
        return [text] { Content::CheckPlayable(Content::ParseLevelLibrary(text, "content.json"), "content.json"); };
    };
    auto colors = [](const std::string& text) {
        return [text] { Content::CheckPlayable(Content::ParseColorLibrary(text, "content.json"), "content.json"); };
    };
    // The shipped scheme 0 with its material for 8 moved to a value no block takes.
    const std::string no8 = Replace(ShippedColors(), "\"modifier\": 8", "\"modifier\": 128");
    // An index in a field path counts from 0, so the crowd level, second in the fixture, is
    // Levels[1]. An empty library is well formed and can be parsed; it is CheckPlayable that asks
    // for at least one entry.
    const Case cases[] = {
        {"no level", levels(R"({"Levels": []})"), "Levels", "at least one level"},
        {"a boss level without its boss",
         levels(Replace(Levels(), R"("bossData": {"hp": 30, "delayBetweenShoots": 2.5, "bulletPerShotCount": 3, "delayBetweenBulletSpawn": 0.4})",
                        R"("bossData": null)")),
         "Levels[0].bossData", "needs its bossData"},
        {"a crowd level without its crowd",
         levels(Replace(Levels(), R"("crowdData": {"hp": 8, "speed": 3.5, "spawnDelay": 0.6, "count": 20})", R"("crowdData": null)")),
         "Levels[1].crowdData", "needs its crowdData"},
        {"a road of 12", levels(Replace(Levels(), "\"levelSize\": 310", "\"levelSize\": 12")), "Levels[1].levelSize",
         "at least 13 units"},
        {"no gun", [] { Content::CheckPlayable(Content::ParseGunLibrary(R"({"Guns": []})", "content.json"), "content.json"); },
         "Guns", "at least one gun"},
        {"no colour scheme", colors(R"({"ColorSchemes": []})"), "ColorSchemes", "at least one colour scheme"},
        {"scheme 0 without 8", colors(no8), "ColorSchemes[0].colorData", "no material for the block value 8"},
    };
    // The helper's failures all point at the same lines, so the trace adds which case was running.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectError(c.load, c.field, c.problem);
    }
    // A road of 13 plays; the shipped files all do.
    EXPECT_NO_THROW(Content::CheckPlayable(Content::ParseLevelLibrary(Replace(Levels(), "\"levelSize\": 310", "\"levelSize\": 13")), "x"));
    EXPECT_NO_THROW(Content::CheckPlayable(Content::ParseColorLibrary(ShippedColors()), "x"));
}

// Each case goes just past or far past one limit, with a value that its type can still hold:
// 2147483647 fits a 32-bit int, so it is the road's limit that refuses it.
TEST(ContentLimits, OversizedValuesListsAndNestingNameTheirLimit) {
    auto levels = [](const std::string& text) { return [text] { Content::ParseLevelLibrary(text, "content.json"); }; };
    std::string longList = R"({"Levels": [{"blocks": [)";
    // The <= makes one entry more than the limit: indices 0 to 10000 are 10001 entries, and
    // blocks[10000] is the first too many. The entries are bare numbers and no blocks, so an error
    // there, and not at blocks[0], shows that the length is checked before the entries are read.
    for (std::size_t i = 0; i <= Content::detail::kMaxListLength; ++i) longList += i ? ",1" : "1";
    longList += "]}]}";
    std::string deep = R"({"Levels": )";
    std::string deepField = "Levels";
    // Forty lists are opened and none is closed, so the limit has to stop the parser before it
    // reaches the broken end of the text.
    for (int i = 0; i < 40; ++i) deep += "[";
    // The outer object is nesting level 1 and the list at Levels is level 2, so level 33, the
    // first too deep, is the list at Levels followed by 31 times [0]. The loop starts at 1 to add
    // exactly those 31.
    for (std::size_t i = 1; i < Content::detail::kMaxNesting; ++i) deepField += "[0]";
    struct Case { const char* name; std::function<void()> load; const char* field; const char* problem; };
    // The nesting case keeps a pointer into deepField, so that string must be finished before this
    // table is built and stay unchanged while it is used.
    const Case cases[] = {
        {"road length", levels(Replace(Levels(), "\"levelSize\": 200", "\"levelSize\": 2147483647")), "Levels[0].levelSize",
         "at most 10000 (the limit for a road's length), found 2147483647"},
        {"volley", levels(Replace(Levels(), "\"bulletPerShotCount\": 3", "\"bulletPerShotCount\": 5000000")),
         "Levels[0].bossData.bulletPerShotCount", "the limit for bullets in a volley"},
        {"crowd", levels(Replace(Levels(), "\"count\": 20", "\"count\": 100000")), "Levels[1].crowdData.count",
         "the limit for a crowd"},
        {"list", levels(longList), "Levels[0].blocks[10000]", "more than 10000 entries (the limit for a list)"},
        {"nesting", levels(deep), deepField.c_str(),
         "nested more than 32 levels deep (the limit for nesting)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectError(c.load, c.field, c.problem);
    }
}

TEST(ContentLimits, AFileLargerThanTheLimitIsRefusedUnread) {
    const test_support::ScratchDir scratch("quarrow-large");
    const fs::path file = scratch / "levels.json";
    {
        // The stream has to be closed before the load, or the last part of the file might still be
        // in its buffer.
        std::ofstream out(file, std::ios::binary);
        const std::string chunk(1 << 20, ' ');
        // With a limit of 16 MiB the count runs from 0 to 16 and writes 17 chunks of 1 MiB. They
        // hold nothing but spaces, so a loader that parsed them first would complain about the
        // JSON and not about the size.
        for (std::size_t i = 0; i <= Content::detail::kMaxFileBytes >> 20; ++i) out << chunk;
    }
    try {
        Content::LoadLevelLibrary(file);
        ADD_FAILURE() << "no error";
    } catch (const ContentFileError& e) {
        EXPECT_EQ(e.file(), file.string());
        EXPECT_NE(e.problem().find("larger than 16 MiB (the limit for a content file)"), std::string::npos) << e.problem();
    }
}

// The twice-used field is found among a hundred thousand others, wherever it is.
TEST(ContentLimits, ADuplicateFieldIsFoundAmongManyFields) {
    // Writes k0 to k99999, each with a comma after it, and then k77 once more. Comparing every
    // field with all those before it would take about five billion comparisons, so the search has
    // to be quicker than that.
    std::string text = R"({"Levels": [], "x": {)";
    for (int i = 0; i < 100000; ++i) text += "\"k" + std::to_string(i) + "\": 0,";
    text += "\"k77\": 1}}";
    ExpectError([&] { Content::ParseLevelLibrary(text, "content.json"); }, "x.k77", "this field appears twice");
}

// The game reads the content folder it is given, and refuses a bad file before any scene opens.
TEST(ContentFolder, TheShippedLoadersReadTheChosenFolderAndCheckIt) {
    const test_support::ScratchDir folder("quarrow-content-folder");
    // All three files start as good copies; only the guns are then overwritten, so the levels must
    // still load from the same folder.
    for (const char* name : {"levels.json", "guns.json", "colors.json"}) fs::copy_file(fs::path(QUARROW_ASSET_DIR) / name, folder / name);
    { std::ofstream(folder / "guns.json") << R"({"Guns": []})"; }
    engine::Application::SetAssetPath(folder.string());
    // The shipped libraries are kept once loaded. Without this call an earlier test in the same
    // process could leave its copies in place and the chosen folder would not be read.
    Content::ForgetShippedLibraries();
    EXPECT_EQ(Content::ShippedLevelLibrary()->Levels.size(), Content::LoadLevelLibrary(folder / "levels.json").Levels.size());
    try {
        Content::ShippedGunLibrary();
        ADD_FAILURE() << "an empty gun list loaded";
    } catch (const ContentFileError& e) {
        EXPECT_EQ(e.file(), (folder / "guns.json").string());
        EXPECT_EQ(e.field(), "Guns");
    }
    // The asset path is shared by the whole process. Setting it back and dropping the loaded
    // libraries again keeps later tests from using a folder that is about to be removed.
    engine::Application::SetAssetPath(QUARROW_ASSET_DIR);
    Content::ForgetShippedLibraries();
}
