// The engine's integer preferences: one small file in the data folder, replaced whole.
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {
namespace fs = std::filesystem;
using engine::PlayerPrefs;

class PlayerPrefsTest : public ::testing::Test {
protected:
    // One folder per test: ctest runs the cases of this file at the same time.
    test_support::ScratchDir scratch{"quarrow-playerprefs"};
    // Declared after scratch because members are built in that order and this one reads its path.
    fs::path dir = scratch.path();
    void SetUp() override {
        // Comes before any use of PlayerPrefs, so the test reads and writes in its own folder.
        engine::Application::SetDataPathForTests(dir.string());
        engine::Log::SetEchoToStderr(false);
    }
    void TearDown() override {
        engine::Log::SetEchoToStderr(true);
    }
};

TEST_F(PlayerPrefsTest, NumbersStayUnderTheirKeysInOneFile) {
    EXPECT_EQ(PlayerPrefs::GetInt("CurLevel", -1), -1);
    EXPECT_FALSE(fs::exists(PlayerPrefs::FilePath())) << "reading writes nothing";
    PlayerPrefs::SetInt("CurLevel", 3);
    PlayerPrefs::SetInt("Other", -7);
    // Sets the key again with another one written in between: 4 must replace 3, and -7 must
    // survive the rewriting of the file.
    PlayerPrefs::SetInt("CurLevel", 4);
    EXPECT_EQ(PlayerPrefs::GetInt("CurLevel"), 4);
    EXPECT_EQ(PlayerPrefs::GetInt("Other"), -7);
    EXPECT_TRUE(PlayerPrefs::HasKey("Other"));
    PlayerPrefs::DeleteKey("Other");
    EXPECT_FALSE(PlayerPrefs::HasKey("Other"));
    EXPECT_EQ(PlayerPrefs::GetInt("CurLevel"), 4);
    // The temporary file used for replacing must not be left behind.
    EXPECT_FALSE(fs::exists(PlayerPrefs::FilePath() + ".~tmp"));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("CurLevel"));
}

TEST_F(PlayerPrefsTest, ADamagedFileReadsAsEmptyAndTheNextSetReplacesIt) {
    // The unnamed stream closes at the end of this statement, so the cut-off JSON is on disk
    // before the first read.
    std::ofstream(PlayerPrefs::FilePath()) << "{\"CurLevel\": 3,";
    engine::LogCapture log;
    // The fallback 9, not the 3 still legible in the fragment: a damaged file is not read in part.
    EXPECT_EQ(PlayerPrefs::GetInt("CurLevel", 9), 9);
    EXPECT_TRUE(log.Contains("[PlayerPrefs] PlayerPrefs.json is damaged; its keys read as unset"));
    PlayerPrefs::SetInt("CurLevel", 5);
    EXPECT_EQ(PlayerPrefs::GetInt("CurLevel", 9), 5);
}

}
