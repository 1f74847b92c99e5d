// The level events as the game flow controller reports them: the parameter maps in order,
// computed from progress and the live controller's level count, and their log lines.
#include "analytics/AnalyticsManager.h"
#include "analytics/DictionaryExtensions.h"
#include "content/SoHolders.h"
#include "engine/analytics/Analytics.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "persistence/GameSettings.h"
#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"
#include "runscene/GameManager.h"
#include "runscene/LevelManager.h"
#include "support/ScratchDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Palvane::Analytics::AnalyticsManager;
using Quarrow::Managers::GameManager;
using Quarrow::User::Data::UserData;

// The order counts as well as the names, since the tests compare this list with the keys as they
// stand in the outbox.
const std::vector<std::string> kCommonKeys{"level_number", "level_name", "level_count", "level_diff",
                                           "level_loop",   "level_random", "level_type", "game_mode"};

// Gives each test a scratch data folder, an emptied outbox and a world with a ten-level library.
// The tests set progress through UserData, send events and then read back what the client wrote to
// its outbox file.
class LevelEventsTest : public ::testing::Test {
protected:
    fs::path dataDir;
    std::optional<test_support::ScratchDir> scratch_;
    std::unique_ptr<engine::World> world;
    GameManager* flow = nullptr;

    // The data path is set before the preferences and user data are initialised, so that they work
    // on the scratch folder. The managers need a current world to be created in, so they come
    // last.
    void SetUp() override {
        scratch_.emplace("quarrow-analytics");
        dataDir = scratch_->path();
        engine::Log::SetEchoToStderr(false);
        engine::Application::SetDataPathForTests(dataDir.string());
        Palvane::User::Prefs::UserPrefs::Init();
        UserData::Init();
        // The client keeps the outbox of the first folder it was made for.
        fs::create_directories(fs::path(Outbox()).parent_path());
        // The outbox can still hold events of an earlier test, because the client outlives the
        // fixture. Emptying it lets each test count from zero.
        std::ofstream(Outbox(), std::ios::trunc);
        world = std::make_unique<engine::World>();

        // A live controller over a library of ten levels.
        auto& managers = engine::GameObject::Create("Managers");
        auto& holders = managers.AddComponent<Quarrow::SO::SoHolders>();
        holders.LevelLibrary = std::make_shared<Quarrow::Level::LevelLibrary>();
        // Ten default levels are enough, as the events use only the number of them.
        holders.LevelLibrary->Levels.resize(10);
        managers.AddComponent<Quarrow::Managers::LevelManager>();
        flow = &managers.AddComponent<GameManager>();
    }

    void TearDown() override {
        // The world goes first, while the folder its objects may still use exists.
        world.reset();
        engine::Log::SetEchoToStderr(true);
        fs::remove_all(dataDir);
    }

    static std::string Outbox() { return engine::analytics::AnalyticsClient::Instance().settings().outboxPath; }
    // Reads the file afresh on each call, one JSON object per line, so a test can call it before
    // and after a step and see the difference.
    static std::vector<Json> Events() {
        std::vector<Json> out;
        std::ifstream in(Outbox());
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(Json::parse(line));
        return out;
    }
    // The ordered JSON type keeps the keys as they were written, which makes the comparison with
    // kCommonKeys a check of order too.
    static std::vector<std::string> Keys(const Json& params) {
        std::vector<std::string> keys;
        for (auto it = params.begin(); it != params.end(); ++it) keys.push_back(it.key());
        return keys;
    }
};

// The stored level index counts from 0 and the reported number from 1, so index 4 is sent as level
// 5. The play count is sent as it is stored, 7. With ten levels, index 4 is still in the first
// loop.
TEST_F(LevelEventsTest, TheStartEventCarriesTheEightParametersInOrderAndIsLogged) {
    ASSERT_EQ(flow->GetLevelCount(), 10);
    UserData::CurrentLevel().SetValue(4);
    UserData::TotalPlayed().SetValue(7);
    // Capturing starts after the progress is set, so that the exact comparison below meets only
    // the lines of the send itself.
    engine::LogCapture log;
    AnalyticsManager::SendLevelStartedEvent();

    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event"], "level_start");
    const Json& p = events[0]["params"];
    EXPECT_EQ(Keys(p), kCommonKeys);
    EXPECT_EQ(p["level_number"], 5);
    EXPECT_EQ(p["level_name"], "5_level");
    EXPECT_EQ(p["level_count"], 7);
    EXPECT_EQ(p["level_diff"], "normal");
    EXPECT_EQ(p["level_loop"], 1);
    EXPECT_EQ(p["level_random"], 0);
    EXPECT_EQ(p["level_type"], "normal");
    EXPECT_EQ(p["game_mode"], "classic");

    EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                               "[AnalyticsManager] SendLevelStartedEvent();",
                               "[AnalyticsManager] Parameters:\n\nlevel_number: 5\nlevel_name: 5_level\nlevel_count: 7\n"
                               "level_diff: normal\nlevel_loop: 1\nlevel_random: 0\nlevel_type: normal\ngame_mode: classic",
                           }));
}

// Index 9 is the last of ten levels. The win moves it to 10 and the play count from 12 to 13
// before the event is built, so the event says level 11, count 13 and loop 2, as index 10 begins
// the second pass through the library.
TEST_F(LevelEventsTest, WinningTheLastLevelReportsTheNextLoop) {
    UserData::CurrentLevel().SetValue(9);
    UserData::TotalPlayed().SetValue(12);
    engine::LogCapture log;
    flow->Win();

    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event"], "level_finish");
    const Json& p = events[0]["params"];
    std::vector<std::string> keys = kCommonKeys;
    // The finish event adds its own four parameters after the common eight, never between them.
    for (const char* k : {"time", "progress", "continue", "result"}) keys.push_back(k);
    EXPECT_EQ(Keys(p), keys);
    EXPECT_EQ(p["level_number"], 11) << "the level index has already moved on";
    EXPECT_EQ(p["level_name"], "11_level");
    EXPECT_EQ(p["level_count"], 13);
    EXPECT_EQ(p["level_loop"], 2);
    EXPECT_EQ(p["time"], 0);
    EXPECT_EQ(p["progress"], 100.0);
    EXPECT_EQ(p["continue"], 0);
    EXPECT_EQ(p["result"], "win");
    EXPECT_TRUE(log.Contains("[AnalyticsManager] SendLevelEndedEvent();"));
    // The event holds progress as a floating-point number, but the log line prints it without
    // decimals.
    EXPECT_TRUE(log.Contains("\nprogress: 100\ncontinue: 0\nresult: win"));
}

}

// The player's ANALYTICS switch: off, the level events keep nothing and what waited is gone; on
// again, they are kept as before, each with the install id.
TEST_F(LevelEventsTest, TheAnalyticsSwitchOffKeepsNoEventAndEmptiesTheOutbox) {
    using Quarrow::User::Data::GameSettings;
    // The switch is a stored setting, so the settings are initialised before it is read or
    // changed.
    GameSettings::Init();
    AnalyticsManager::SendLevelStartedEvent();
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0]["player"], engine::analytics::AnalyticsClient::Instance().player());
    GameSettings::Analytics().SetValue(false);
    // Changing the setting alone is not what is checked here: the call applies it, and the event
    // that was waiting must be gone afterwards.
    AnalyticsManager::ApplySwitch();
    EXPECT_TRUE(Events().empty());
    // Sent while the switch is off, so the outbox must stay empty rather than hold this event for
    // later.
    AnalyticsManager::SendLevelEndedEvent(100.0f, AnalyticsManager::WinResult, 0);
    EXPECT_TRUE(Events().empty());
    GameSettings::Analytics().SetValue(true);
    AnalyticsManager::SendLevelStartedEvent();
    // One event, not two or three: neither the one removed nor the one sent while off comes back.
    EXPECT_EQ(Events().size(), 1u);
}
