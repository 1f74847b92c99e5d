// What a damaged, foreign or unusable preference folder does to a start: one value takes its
// default, the rest of the progress stays, and nothing the player built is seeded over.
#include "PrefsFixture.h"
#include "engine/core/Files.h"
#include "persistence/PendingSaves.h"
#include "persistence/Preloader.h"
#include "persistence/ProgressLimits.h"
#include "persistence/UserData.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <map>
#include <optional>

namespace {
using namespace prefs_test;
using Palvane::User::Prefs::UserPrefs;
using Quarrow::Data::Reactives::PendingSaves;
using Quarrow::User::Data::MetaMuzzleCell;
using Quarrow::User::Data::MetaMuzzleMainCell;
using Quarrow::User::Data::UserData;

class ProgressDamageTest : public PrefsTest {
protected:
    void Start() {
        Palvane::Preloader::Preloader::Install();
        engine::Application::ResetHooksForTests();
        engine::Application::RunBeforeSceneLoadHooks();
    }
    void TearDown() override {
        UserPrefs::SetReadOnly(false);
        // Let no failed save of one test be retried into the next one's folder: it lands here.
        fs::remove_all(dataDir);
        fs::create_directories(prefsDir);
        EXPECT_EQ(PendingSaves::RetryAll(), 0u);
        PrefsTest::TearDown();
    }
    static std::shared_ptr<MetaMuzzleMainCell> Row(std::vector<int32_t> values) {
        auto row = std::make_shared<MetaMuzzleMainCell>();
        row->metaMuzzles = std::move(values);
        row->canShoot = {true, true, true, true, true};
        return row;
    }
    static std::shared_ptr<MetaMuzzleCell> Grid(const std::vector<int32_t>& main) {
        auto grid = std::make_shared<MetaMuzzleCell>();
        for (int32_t k = 0; k < 15; ++k) grid->dataList.push_back({k >= 10 ? main[size_t(k - 10)] : (k == 0 ? 4 : 0), k});
        return grid;
    }
    static std::map<std::string, std::string> Listing(const fs::path& folder) {
        std::map<std::string, std::string> out;
        for (auto& e : fs::recursive_directory_iterator(folder)) {
            std::ifstream in(e.path(), std::ios::binary);
            out[fs::relative(e.path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    }
    static std::vector<int32_t> MainCells(const MetaMuzzleCell& grid) {
        std::vector<int32_t> out(5, -1);
        for (auto& d : grid.dataList)
            if (d.cellId >= 10 && d.cellId < 15) out[size_t(d.cellId - 10)] = d.modifier;
        return out;
    }
};

// Every way one value's file can fail to read: that value takes its default, the others load,
// an error names the key, and start-up never waits on the file.
TEST_F(ProgressDamageTest, AnUnreadableValueTakesItsDefaultAndTheRestLoads) {
    struct Case {
        const char* shape;
        std::function<void(const fs::path&)> plant;
        bool needsNonRoot = false;
    };
    const Case cases[] = {
        {"garbage", [&](const fs::path&) { Put("coins.int32", {'o', 'o', 'p', 's'}); }},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link", [&](const fs::path& p) {
             UserPrefs::Save<int32_t>("elsewhere", 999);
             fs::create_symlink(prefsDir / "elsewhere.int32", p);
         }},
        {"no read permission", [&](const fs::path& p) {
             UserPrefs::Save<int32_t>("coins", 999);
             fs::permissions(p, fs::perms::none);
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        if (c.needsNonRoot && ::geteuid() == 0) {
            std::printf("[ SKIPPED  ] case \"%s\": root reads any file whatever its permission bits\n", c.shape);
            continue;
        }
        fs::remove_all(dataDir);
        UserPrefs::Init();
        UserPrefs::Save<int32_t>("current-level", 7);
        c.plant(prefsDir / "coins.int32");
        engine::LogCapture log;
        Start();
        EXPECT_EQ(UserData::Coins().Value(), 10);
        EXPECT_EQ(UserData::CurrentLevel().Value(), 7);
        EXPECT_TRUE(log.Contains("Damaged preference file for key \"coins\"")) << ::testing::PrintToString(log.Texts());
        EXPECT_TRUE(fs::exists(fs::symlink_status(prefsDir / "coins.int32.damaged")));
        // The value plays on: its next save goes where the damaged file was.
        UserData::Coins().SetValue(15);
        EXPECT_EQ(UserPrefs::Load<int32_t>("coins", 0), 15);
    }
}

TEST_F(ProgressDamageTest, APreferenceFolderThatIsAFileLoadsDefaultsAndSavesFailWithoutEndingPlay) {
    fs::remove_all(prefsDir);
    { std::ofstream(prefsDir) << "not a folder"; }
    engine::LogCapture log;
    Start();
    EXPECT_EQ(UserData::Coins().Value(), 10);
    EXPECT_NO_THROW(UserData::Coins().SetValue(30));
    EXPECT_EQ(UserData::Coins().Value(), 30);
    // One line names the cause; no value reports its file as damaged, no save its own failure.
    std::vector<std::string> complaints;
    for (auto& line : log.lines)
        if (line.level != engine::LogLevel::Info) complaints.push_back(line.text);
    ASSERT_EQ(complaints.size(), 1u) << ::testing::PrintToString(complaints);
    EXPECT_NE(complaints[0].find(prefsDir.string() + " is not a folder"), std::string::npos) << complaints[0];
    EXPECT_EQ(PendingSaves::count(), 1u);
    // Once the folder is back, the next save of any value stores the waiting one too.
    fs::remove(prefsDir);
    fs::create_directories(prefsDir);
    UserData::CurrentLevel().SetValue(2);
    EXPECT_EQ(UserPrefs::Load<int32_t>("coins", 0), 30);
    EXPECT_EQ(PendingSaves::count(), 0u);
}

TEST_F(ProgressDamageTest, AFailedSaveKeepsTheValueLeavesTheFileAndIsRetriedAtQuit) {
    Start();
    UserData::Coins().SetValue(40);
    // The disk refuses every write: the save cannot be made, whoever runs it.
    engine::files::SetWriteFaultForTests(EIO);
    engine::LogCapture log;
    EXPECT_NO_THROW(UserData::Coins().SetValue(50));
    EXPECT_NO_THROW(UserData::Coins().SetValue(60));
    EXPECT_EQ(UserData::Coins().Value(), 60);
    EXPECT_EQ(UserPrefs::Load<int32_t>("coins", 0), 40);
    size_t errors = 0;
    for (auto& line : log.lines) errors += line.level == engine::LogLevel::Error ? 1 : 0;
    EXPECT_EQ(errors, 1u) << "one error line per failing spell";
    engine::files::SetWriteFaultForTests(0);
    EXPECT_EQ(PendingSaves::RetryAll(), 0u);  // what quitting does
    EXPECT_EQ(UserPrefs::Load<int32_t>("coins", 0), 60);
}

// The first run seeds 0,2,4,2,0 over the grid; a player whose grid is stored is never new.
TEST_F(ProgressDamageTest, ALostFirstRunFlagDoesNotMakeAPlayerNew) {
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "first.boolean damaged" : "first.boolean missing");
        fs::remove_all(dataDir);
        UserPrefs::Init();
        UserPrefs::Save("meta", Row({8, 16, 32, 16, 8}));
        UserPrefs::Save("meta-cells", Grid({8, 16, 32, 16, 8}));
        if (damaged) Put("first.boolean", {1, 2, 3});
        Start();
        EXPECT_FALSE(UserData::FirstTime().Value());
        EXPECT_EQ(MainCells(*UserData::MetaMuzzleCell().Value()), (std::vector<int32_t>{8, 16, 32, 16, 8}));
    }
    // With only coins stored the player has not run yet.
    fs::remove_all(dataDir);
    UserPrefs::Init();
    UserPrefs::Save<int32_t>("coins", 250);
    Start();
    EXPECT_TRUE(UserData::FirstTime().Value());
}

TEST_F(ProgressDamageTest, ALostGridIsRebuiltFromTheStoredMainRow) {
    for (bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "meta-cells damaged" : "meta-cells missing");
        fs::remove_all(dataDir);
        UserPrefs::Init();
        UserPrefs::Save<bool>("first", false);
        UserPrefs::Save("meta", Row({8, 1, 32, 16, 8}));
        if (damaged) Put("meta-cells.metamuzzlecell", {0, 1, 0, 0, 0, 0xff});
        Start();
        auto grid = UserData::MetaMuzzleCell().Value();
        ASSERT_EQ(grid->dataList.size(), 15u);
        EXPECT_EQ(MainCells(*grid), (std::vector<int32_t>{8, 0, 32, 16, 8}));
        for (int k = 0; k < 10; ++k) EXPECT_EQ(grid->dataList[size_t(k)].modifier, 0);
        EXPECT_EQ(UserData::MetaMuzzles().Value()->metaMuzzles, (std::vector<int32_t>{8, 1, 32, 16, 8}));
    }
}

// Valid files with numbers no play makes: each is brought into what the game can use.
TEST_F(ProgressDamageTest, LoadedNumbersAreBroughtIntoRange) {
    struct Case { const char* key; int32_t stored; std::function<int32_t()> loaded; int32_t expected; };
    const Case cases[] = {
        {"current-level", -5, [] { return UserData::CurrentLevel().Value(); }, 0},
        {"total-played", -1, [] { return UserData::TotalPlayed().Value(); }, 1},
        {"coins", INT_MIN, [] { return UserData::Coins().Value(); }, 0},
        {"coins", INT_MAX, [] { return UserData::Coins().Value(); }, INT_MAX},
        {"tutorial-stage", 9, [] { return UserData::tutorialStage().Value(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.stored));
        fs::remove_all(dataDir);
        UserPrefs::Init();
        UserPrefs::Save<int32_t>(c.key, c.stored);
        Start();
        EXPECT_EQ(c.loaded(), c.expected);
    }
    fs::remove_all(dataDir);
    UserPrefs::Init();
    UserPrefs::Save("meta", Row({1000, -3, 7, 64, 1}));
    auto grid = std::make_shared<MetaMuzzleCell>();
    grid->dataList = {{16, 0}, {5000, 3}, {8, 99}, {8, -1}};
    UserPrefs::Save("meta-cells", grid);
    Start();
    EXPECT_EQ(UserData::MetaMuzzles().Value()->metaMuzzles, (std::vector<int32_t>{64, 0, 4, 64, 1}));
    EXPECT_EQ(UserData::MetaMuzzleCell().Value()->dataList,
              (std::vector<MetaMuzzleCell::Data>{{16, 0}, {64, 3}}));
}

TEST_F(ProgressDamageTest, EveryDamagedCopyIsKeptUnderItsOwnNumber) {
    UserPrefs::Init();
    for (uint8_t n : {1, 2, 3}) {
        Put("coins.int32", {'b', 'a', 'd', n});
        Start();
    }
    EXPECT_EQ(Bytes("coins.int32.damaged"), (std::vector<uint8_t>{'b', 'a', 'd', 1}));
    EXPECT_EQ(Bytes("coins.int32.damaged.2"), (std::vector<uint8_t>{'b', 'a', 'd', 2}));
    EXPECT_EQ(Bytes("coins.int32.damaged.3"), (std::vector<uint8_t>{'b', 'a', 'd', 3}));
}

TEST_F(ProgressDamageTest, SavesMakePrivateFilesAndNeverWriteThroughALink) {
    fs::remove_all(dataDir);
    fs::create_directories(dataDir);
    UserPrefs::Init();
    EXPECT_EQ(fs::status(prefsDir).permissions() & fs::perms::all, fs::perms::owner_all);
    // A dangling link at a temporary name would create a file outside the folder; the names are
    // this process's own, and whatever is planted at one goes before the file is made.
    const fs::path outside = dataDir / "outside.bin";
    for (int n = 0; n < 64; ++n)
        fs::create_symlink(outside, prefsDir / ("coins.int32." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".~tmp"));
    fs::create_symlink(outside, prefsDir / "coins.int32.~tmp");
    UserPrefs::Save<int32_t>("coins", 12);
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(UserPrefs::Load<int32_t>("coins", 0), 12);
    EXPECT_EQ(fs::status(prefsDir / "coins.int32").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A link in a value's place is replaced by the saved file; its target keeps its bytes.
    { std::ofstream(outside) << "theirs"; }
    fs::remove(prefsDir / "coins.int32");
    fs::create_symlink(outside, prefsDir / "coins.int32");
    UserPrefs::Save<int32_t>("coins", 13);
    EXPECT_FALSE(fs::is_symlink(prefsDir / "coins.int32"));
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "theirs");
}

TEST(SaturatingAdd, HoldsAtTheEndsOfTheRange) {
    using Quarrow::User::Data::SaturatingAdd;
    EXPECT_EQ(SaturatingAdd(INT_MAX, 10), INT_MAX);
    EXPECT_EQ(SaturatingAdd(INT_MAX - 3, 5), INT_MAX);
    EXPECT_EQ(SaturatingAdd(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(SaturatingAdd(20, 5), 25);
}

}

namespace {

// Whether the player is new follows from the grid's records, not from the flag: a start killed
// after the flag but before the grid seeds again, and a flag saying new beside a stored grid
// (a restored backup, a folder from another device) keeps the grid.
TEST_F(ProgressDamageTest, TheGridsRecordsDecideWhetherThePlayerIsNew) {
    struct Case { const char* stored; std::optional<bool> flag; bool grid; bool isNew; };
    const Case cases[] = {
        {"nothing", std::nullopt, false, true},
        {"a flag of false alone", false, false, true},
        {"a flag of true beside the grid", true, true, false},
        {"a flag of false beside the grid", false, true, false},
        {"the grid alone", std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        fs::remove_all(dataDir);
        UserPrefs::Init();
        if (c.flag) UserPrefs::Save<bool>("first", *c.flag);
        if (c.grid) UserPrefs::Save("meta-cells", Grid({8, 16, 32, 16, 8}));
        Start();
        EXPECT_EQ(UserData::FirstTime().Value(), c.isNew);
        if (c.grid) {
            EXPECT_EQ(MainCells(*UserData::MetaMuzzleCell().Value()), (std::vector<int32_t>{8, 16, 32, 16, 8}));
        }
    }
}

// A preference folder that is a link leads outside the data folder: nothing is loaded from it
// or saved into it, one line says so, and play goes on with the progress in memory.
TEST_F(ProgressDamageTest, APreferenceFolderThatIsALinkIsNeitherReadNorWritten) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty target" : "target with progress");
        const fs::path outside = dataDir.parent_path() / (dataDir.filename().string() + "-outside");
        fs::remove_all(outside);
        fs::remove_all(dataDir);
        fs::create_directories(dataDir);
        UserPrefs::Init();
        if (!empty) UserPrefs::Save<int32_t>("coins", 999);
        fs::rename(prefsDir, outside);
        if (empty) fs::create_directories(outside);
        fs::create_symlink(outside, prefsDir);
        const auto before = Listing(outside);

        engine::LogCapture log;
        Start();
        EXPECT_EQ(UserData::Coins().Value(), 10);
        EXPECT_NO_THROW(UserData::Coins().SetValue(30));
        EXPECT_NO_THROW(UserData::CurrentLevel().SetValue(2));
        EXPECT_EQ(UserData::Coins().Value(), 30);
        EXPECT_EQ(Listing(outside), before);
        std::vector<std::string> complaints;
        for (auto& line : log.lines)
            if (line.level != engine::LogLevel::Info) complaints.push_back(line.text);
        ASSERT_EQ(complaints.size(), 1u) << ::testing::PrintToString(complaints);
        EXPECT_NE(complaints[0].find(prefsDir.string() + " is a link"), std::string::npos) << complaints[0];
        fs::remove(prefsDir);
        fs::remove_all(outside);
    }
}

}
