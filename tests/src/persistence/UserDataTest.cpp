/*
 * Checks how the game's stored progress comes up at start-up and how it is written back. Start()
 * runs the engine hook, which initialises the preference store and then the user data; each value
 * takes its stored file if there is one and its default otherwise. A file that cannot be read is
 * renamed, reported in the log and replaced by the default in memory, without holding up the other
 * values. Tests that need stored progress must therefore save it before calling Start().
 */
#include "PrefsFixture.h"
#include "persistence/Preloader.h"
#include "persistence/UserData.h"

#include <nlohmann/json.hpp>

namespace {
using namespace prefs_test;
using Palvane::User::Prefs::UserPrefs;
using Quarrow::User::Data::MetaMuzzleCell;
using Quarrow::User::Data::MetaMuzzleCellPtr;
using Quarrow::User::Data::MetaMuzzleMainCell;
using Quarrow::User::Data::UserData;

// Start-up runs through the engine's hook, as it does before the first scene of every mode.
class UserDataTest : public PrefsTest {
protected:
    // GoogleTest runs the constructor before SetUp, so the flag is already down when the fixture
    // prepares. These tests bring the store up themselves, through Start() or UserPrefs::Init().
    UserDataTest() { initStore = false; }
    void Start() {
        Palvane::Preloader::Preloader::Install();
        Palvane::Preloader::Preloader::Install();  // installing twice still runs it once
        // The reset comes after Install, so it must leave the installed hook registered; the log
        // in the first test shows one run of it.
        engine::Application::ResetHooksForTests();
        engine::Application::RunBeforeSceneLoadHooks();
    }
};

TEST_F(UserDataTest, FreshInstallStartsFromTheDefaultsAndWritesNothing) {
    engine::LogCapture log;
    Start();
    EXPECT_TRUE(fs::is_directory(prefsDir));
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(UserData::CurrentLevel().Value(), 0);
    EXPECT_EQ(UserData::TotalPlayed().Value(), 1);
    EXPECT_EQ(UserData::Coins().Value(), 10);
    EXPECT_EQ(UserData::tutorialStage().Value(), 0);
    EXPECT_TRUE(UserData::FirstTime().Value());
    EXPECT_EQ(UserData::MetaMuzzles().Value()->metaMuzzles, (std::vector<int32_t>{0, 2, 4, 2, 0}));
    EXPECT_EQ(UserData::MetaMuzzles().Value()->canShoot, (std::vector<bool>{false, true, true, true, false}));
    EXPECT_TRUE(UserData::MetaMuzzleCell().Value()->dataList.empty());
    // The order matters: the store has to know its folder before the user data reads from it.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"[Preloader] OnBeforeSceneLoad();", "[UserPrefs] Init();",
                                                     "[UserPrefs] Directory Created",
                                                     "[UserPrefs] Path Initialized: " + prefsDir.string(), "[UserData] Init();"}));
    // The keys the other screens rely on.
    UserData::CurrentLevel().SetValue(1);
    UserData::TotalPlayed().SetValue(2);
    UserData::Coins().SetValue(20);
    UserData::tutorialStage().SetValue(1);
    // Assigning the current record back is enough to create its file, as an assignment writes even
    // when nothing changed.
    UserData::MetaMuzzles().SetValue(UserData::MetaMuzzles().Value());
    UserData::MetaMuzzleCell().SetValue(UserData::MetaMuzzleCell().Value());
    UserData::FirstTime().SetValue(false);
    // File names are the key, a dot and the type's name in lower case. Changing a key here would
    // orphan the progress already stored under it.
    EXPECT_EQ(Files(), (std::set<std::string>{"current-level.int32", "total-played.int32", "coins.int32", "tutorial-stage.int32",
                                              "meta.metamuzzlemaincell", "meta-cells.metamuzzlecell", "first.boolean"}));
}

TEST_F(UserDataTest, StoredValuesWinOverDefaultsKeyByKey) {
    // The store needs its folder before the first Save; Start() then initialises it again, which
    // leaves the saved file alone.
    UserPrefs::Init();
    UserPrefs::Save<int32_t>("coins", 250);
    Start();
    EXPECT_EQ(UserData::Coins().Value(), 250);
    EXPECT_EQ(UserData::TotalPlayed().Value(), 1);
    EXPECT_TRUE(UserData::FirstTime().Value());
    EXPECT_EQ(UserData::MetaMuzzles().Value()->metaMuzzles, (std::vector<int32_t>{0, 2, 4, 2, 0}));
}

// Each record owns its vectors, so editing one row leaves the defaults of the next one built
// untouched.
TEST_F(UserDataTest, NewRecordsDoNotShareTheirArrays) {
    MetaMuzzleMainCell a, b;
    a.metaMuzzles[2] = 64;
    a.canShoot[0] = true;
    EXPECT_EQ(b.metaMuzzles, (std::vector<int32_t>{0, 2, 4, 2, 0}));
    EXPECT_EQ(b.canShoot, (std::vector<bool>{false, true, true, true, false}));
}

TEST_F(UserDataTest, ADamagedFileIsSetAsideAndTheRestOfProgressStillLoads) {
    UserPrefs::Init();
    UserPrefs::Save<int32_t>("coins", 250);
    UserPrefs::Save<bool>("first", false);
    Put("total-played.int32", {'o', 'o', 'p', 's'});
    Put("meta.metamuzzlemaincell", engine::serial::Serialize<int32_t>(3));  // valid stream, wrong type
    engine::LogCapture log;
    Start();
    EXPECT_EQ(UserData::TotalPlayed().Value(), 1);
    EXPECT_EQ(UserData::MetaMuzzles().Value()->metaMuzzles, (std::vector<int32_t>{0, 2, 4, 2, 0}));
    EXPECT_EQ(UserData::Coins().Value(), 250);
    EXPECT_FALSE(UserData::FirstTime().Value());
    // Both damaged files now carry the extra ending ".damaged", and no new file was written under
    // the old names: the defaults live in memory until the next assignment.
    EXPECT_EQ(Files(), (std::set<std::string>{"coins.int32", "first.boolean", "total-played.int32.damaged",
                                              "meta.metamuzzlemaincell.damaged"}));
    EXPECT_EQ(Bytes("total-played.int32.damaged"), (std::vector<uint8_t>{'o', 'o', 'p', 's'}));
    std::vector<std::string> errors;
    for (auto& line : log.lines)
        if (line.level == engine::LogLevel::Error) errors.push_back(line.text);
    ASSERT_EQ(errors.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the text after
    // the prefix stays free to change.
    EXPECT_EQ(errors[0].rfind("[UserData] Damaged preference file for key \"total-played\" kept as total-played.int32.damaged "
                              "([UserPrefs] total-played.int32: offset 0: expected the stream header",
                              0),
              0u)
        << errors[0];
    EXPECT_NE(errors[1].find("\"meta\" kept as meta.metamuzzlemaincell.damaged ([UserPrefs] meta.metamuzzlemaincell: root: "
                             "expected Quarrow.User.Data.MetaMuzzleMainCell, found an object of class System.Int32"),
              std::string::npos)
        << errors[1];
}

TEST_F(UserDataTest, ProgressJsonListsTheSevenValuesInOrder) {
    Start();
    auto grid = std::make_shared<MetaMuzzleCell>();
    // Each entry is {modifier, cellId}, the same order in which the JSON lists them.
    grid->dataList = {{2, 11}, {4, 12}};
    UserData::MetaMuzzleCell().SetValue(grid);
    UserData::Coins().SetValue(35);
    EXPECT_EQ(Quarrow::User::Data::ProgressJson(),
              R"({"CurrentLevel":0,"TotalPlayed":1,"Coins":35,"tutorialStage":0,)"
              R"("MetaMuzzles":{"metaMuzzles":[0,2,4,2,0],"canShoot":[false,true,true,true,false]},)"
              R"("MetaMuzzleCell":{"dataList":[{"modifier":2,"cellId":11},{"modifier":4,"cellId":12}]},"FirstTime":true})");
}

}
