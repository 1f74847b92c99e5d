// The level generator makes the shipped levels from its table, its seeds and the balance lab's
// recorded tuning, byte for byte, and says where a library differs from that.
#include "content/LibraryFiles.h"

#include "support/Shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Generator(const std::string& arguments, int& code) {
    return test_support::RunStdout("python3 " QUARROW_ASSET_DIR "/tools/generate_levels.py " + arguments + " 2>&1", &code);
}

TEST(LevelGenerator, MakesTheShippedLevelsAndNamesTheFirstLevelThatDiffers) {
    int code = -1;
    std::string text = Generator("--check", code);
    EXPECT_EQ(code, 0) << text;

    // The shipped file with one block of level 3 changed, as a hand edit would.
    const fs::path dir = fs::path(::testing::TempDir()) / "quarrow-generator";
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto library = Quarrow::Content::LoadLevelLibrary(QUARROW_ASSET_DIR "/levels.json");
    library.Levels[2].blocks[0].hp += 1;
    Quarrow::Content::SaveLevelLibrary(library, dir / "levels.json");
    text = Generator("--check --levels " + (dir / "levels.json").string(), code);
    EXPECT_NE(code, 0);
    EXPECT_NE(text.find("first at level 3"), std::string::npos) << text;

    // Without an option it writes nothing, so a plain run cannot undo a tuning.
    text = Generator("", code);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("nothing written"), std::string::npos) << text;
    fs::remove_all(dir);
}

}
