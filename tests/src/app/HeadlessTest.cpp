// Headless play: the bot's runs on a fresh data folder and what they store and report, the
// bot against a wall with one way through, record and replay, damaged recordings, and the
// command line's headless mode.
#include "app/Game.h"
#include "bot/Bot.h"
#include "bot/PlaySession.h"
#include "content/ShippedLibraries.h"
#include "engine/analytics/Analytics.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/EngineDriver.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/input/ScriptedInput.h"
#include "engine/platform/Drivers.h"
#include "obstacles/BlockHolder.h"
#include "persistence/UserData.h"
#include "player/BulletHolder.h"
#include "player/GunHolder.h"
#include "player/MuzzleHolder.h"
#include "player/PlayerMain.h"
#include "runscene/GameManager.h"

#include <nlohmann/json.hpp>

#include "support/ScratchDir.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Quarrow::App::PlaySession;
using Quarrow::App::Recording;
using Quarrow::App::RecordingError;
using Quarrow::App::RunReport;
using Quarrow::App::SessionResult;
using Quarrow::App::SessionSettings;
using Quarrow::User::Data::UserData;

// Runs whole sessions inside the test process on a scratch data folder. Most tests go through Play
// and then compare its result with the stored progress and the outbox. The one that needs the bot
// itself sets up its own engine, and the command line test starts the real binary.
class HeadlessTest : public ::testing::Test {
protected:
    fs::path dataDir;
    std::optional<test_support::ScratchDir> scratch_;

    // The data path is set before the game is installed and before any session starts, so that
    // progress is read from and written to the scratch folder.
    void SetUp() override {
        scratch_.emplace("quarrow-headless");
        dataDir = scratch_->path();
        engine::Log::SetEchoToStderr(false);
        engine::Application::SetDataPathForTests(dataDir.string());
        Quarrow::App::InstallGame();
        // Every session starts the process state again: the start-up hook reads this folder.
        engine::Application::ResetHooksForTests();
        // The analytics client is a single instance that lives as long as the process, so its
        // outbox may lie in a folder an earlier test has removed. The folder is made again and the
        // file emptied.
        fs::create_directories(fs::path(Outbox()).parent_path());
        std::ofstream(Outbox(), std::ios::trunc);
    }

    // One test points the asset path at fixtures. Setting it back and forgetting the loaded
    // libraries keeps that content out of the tests that follow.
    void TearDown() override {
        engine::Application::SetAssetPath(QUARROW_ASSET_DIR);
        Quarrow::Content::ForgetShippedLibraries();
        engine::Log::SetEchoToStderr(true);
        fs::remove_all(dataDir);
    }

    // The engine lives only for this call, so two calls share nothing through it; what carries
    // over is the data folder and static state such as UserData. The hooks are reset afterwards so
    // that the next session runs its start-up again.
    SessionResult Play(SessionSettings settings) {
        engine::Engine engine;
        SessionResult result = PlaySession(engine, settings);
        engine::Application::ResetHooksForTests();
        return result;
    }

    static std::string Outbox() { return engine::analytics::AnalyticsClient::Instance().settings().outboxPath; }
    static std::vector<Json> Events() {
        std::vector<Json> out;
        std::ifstream in(Outbox());
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(Json::parse(line));
        return out;
    }

    // Returns standard output alone. Errors are thrown away, so callers can parse the text as JSON
    // and learn of failures from the exit code.
    static std::string Run(const std::string& arguments, int& exitCode) {
        return test_support::RunStdout(std::string(QUARROW_BINARY_PATH) + " " + arguments + " 2>/dev/null", &exitCode);
    }
};

TEST_F(HeadlessTest, OnAFreshFolderTheBotWinsTheFirstLevelAndProgressAndEventsFollow) {
    // Coins the blocks paid in each run, counted as they break (a block pays at least one).
    std::vector<int> blockCoins{0};
    // A broken block can be seen in many frames. Only the first sighting of its id adds coins.
    std::set<uint64_t> counted;
    SessionSettings settings;
    settings.runs = 3;
    settings.seed = 1;
    settings.onFrame = [&] {
        for (auto* block : engine::Engine::Current().activeScene().FindObjectsOfType<Quarrow::Obstacle::BlockHolder>(true))
            if (block->broken() && counted.insert(block->GetInstanceID()).second) blockCoins.back() += std::max(1, block->GetCoins());
    };
    settings.onRun = [&](const RunReport&) {
        // Blocks already counted are skipped by their id, so this extra pass cannot pay twice.
        settings.onFrame();  // what broke in the run's last frame
        // Opens the sum for the next run. After three runs the list has four entries, and the
        // checks use the first three.
        blockCoins.push_back(0);
    };
    const SessionResult session = Play(settings);

    ASSERT_EQ(session.runs.size(), 3u);
    const RunReport& first = session.runs[0];
    EXPECT_EQ(first.level, 1);
    EXPECT_EQ(first.result, "win");
    EXPECT_EQ(first.currentLevel, 1);
    EXPECT_EQ(first.coins, 10 + blockCoins[0] + 10) << "the default coins, the blocks' and the win's";
    int coins = 10;
    for (size_t i = 0; i < session.runs.size(); ++i) {
        // A win pays 10 and any other result 5, on top of the blocks. With 7 coins from blocks, a
        // won first run would end at 10 + 7 + 10 = 27.
        coins += blockCoins[i] + (session.runs[i].result == "win" ? 10 : 5);
        EXPECT_EQ(session.runs[i].coins, coins) << "run " << i + 1;
    }
    const int wins = int(std::count_if(session.runs.begin(), session.runs.end(), [](const RunReport& r) { return r.result == "win"; }));
    // The level index starts at 0 and the play count at 1 on a fresh folder, and only wins move
    // them: two wins in three runs leave 2 and 3.
    EXPECT_EQ(UserData::CurrentLevel().Value(), wins);
    EXPECT_EQ(UserData::TotalPlayed().Value(), 1 + wins);
    EXPECT_EQ(UserData::Coins().Value(), coins);

    // A start and a finish per run, then the leave at quit.
    const auto events = Events();
    // Three runs with two events each, plus the leave, make 7. Run i has its start at 2 * i and
    // its finish right after it.
    ASSERT_EQ(events.size(), 7u);
    int level = 1;
    for (size_t i = 0; i < 3; ++i) {
        const bool won = session.runs[i].result == "win";
        EXPECT_EQ(events[2 * i]["event"], "level_start");
        EXPECT_EQ(events[2 * i]["params"]["level_number"], level);
        EXPECT_EQ(events[2 * i + 1]["event"], "level_finish");
        EXPECT_EQ(events[2 * i + 1]["params"]["result"], session.runs[i].result);
        // Raised between the checks of the start and the finish, because a won run reports its
        // finish with the next level's number. A lost run reports the same number twice.
        if (won) ++level;
        EXPECT_EQ(events[2 * i + 1]["params"]["level_number"], level) << "after the win the index has moved on";
    }
    EXPECT_EQ(events[6]["params"]["result"], "leave");
    EXPECT_EQ(events[6]["params"]["progress"], 0.0);

    // The first 30 characters end inside the key "coins", so the check covers the order and form
    // of the fields but not the coin count, which depends on play.
    EXPECT_EQ(Quarrow::App::ToJsonLine(first, 1).substr(0, 30), std::string(R"({"level":1,"result":"win","coi)"));
}

TEST_F(HeadlessTest, TheBotFindsTheOneWayThroughAWall) {
    engine::Application::SetAssetPath(std::string(QUARROW_FIXTURE_DIR) + "/runscene");
    // Libraries already loaded would hide the new asset path, so they are dropped and read again
    // from the fixture.
    Quarrow::Content::ForgetShippedLibraries();
    SessionSettings settings;
    settings.seed = 4;
    bool brokenInTheGap = false;
    settings.onFrame = [&] {
        // The gap is told by its x offset of 1.2. The flag stays set once the block has been seen
        // broken, whatever later frames show.
        for (auto* block : engine::Engine::Current().activeScene().FindObjectsOfType<Quarrow::Obstacle::BlockHolder>(true))
            if (block->myBlock.offset.x == 1.2f && block->broken()) brokenInTheGap = true;
    };
    const SessionResult session = Play(settings);
    ASSERT_EQ(session.runs.size(), 1u);
    EXPECT_EQ(session.runs[0].result, "win");
    EXPECT_TRUE(brokenInTheGap) << "the breakable block in the gap was shot through";
}

TEST_F(HeadlessTest, TheBotCountsTheRateTheGunReallyFires) {
    // Every muzzle switched on with a cool-down of 0.03 s, not a whole number of frames: what
    // the gun fires is what the frames let through, which the bot must count, not work out.
    engine::Engine engine;
    // This test needs the bot and a hook after each frame in its own hands, so it takes the steps
    // of a session itself: start-up hooks, input source, seed, then the scene.
    engine::Application::RunBeforeSceneLoadHooks();
    engine::ScriptedInput script;
    Quarrow::App::Bot bot;
    script.live = [&bot](uint64_t frame, std::vector<engine::InputEvent>& out) { bot.Poll(frame, out); };
    engine.SetInputSource(&script);
    engine::Random::InitState(1);
    engine::EngineDriver::LoadSceneNow(engine, 0);

    std::set<uint64_t> seen;
    std::vector<int> madePerFrame;   // bullets that appeared in each frame since the muzzles were set
    bool set = false;
    engine::DriverOptions driver;
    // The scene is already loaded above, so the driver gets -1 in place of a scene index.
    driver.startScene = -1;
    driver.afterFrame = [&]() -> bool {
        engine::Scene& scene = engine::Engine::Current().activeScene();
        // The muzzles are changed once, in the first frame that finds the bot's finger down.
        // Counting starts in that same frame.
        if (!set && bot.fingerDown()) {
            for (auto& muzzle : scene.FindObjectOfType<Quarrow::Character::PlayerMain>()->gunHolder->muzzles) {
                muzzle->canShoot = true;
                muzzle->cd = 0.03f;
            }
            set = true;
        }
        int fresh = 0;
        const engine::ShotPool& pool = engine::ShotPool::Active();
        // Ids are gathered from the first frame on, even before counting starts, so bullets
        // already in flight are not taken for new ones later.
        for (uint32_t slot : pool.live())
            if (seen.insert(pool.ShotAt(slot).id).second) ++fresh;
        if (set) madePerFrame.push_back(fresh);
        // Returning false ends the run. At 60 frames a second, 300 entries are the five seconds.
        return madePerFrame.size() < 300;   // five seconds of fire
    };
    engine::HeadlessDriver::Run(engine, driver);
    // The script is declared after the engine and so is destroyed before it. Detaching it keeps
    // the engine from holding a dead pointer.
    engine.SetInputSource(nullptr);
    engine::Application::ResetHooksForTests();

    ASSERT_EQ(madePerFrame.size(), 300u);
    int lastTwoSeconds = 0;
    // The last 120 frames are two seconds, which is why the sum is halved to get bullets per
    // second.
    for (size_t i = madePerFrame.size() - 120; i < madePerFrame.size(); ++i) lastTwoSeconds += madePerFrame[i];
    const float fired = float(lastTwoSeconds) / 2.0f;
    // Without enough fire the next check would mean little: with no bullets at all, a bot that
    // reports zero would pass.
    ASSERT_GT(fired, 50.0f);
    // The tolerance is 3 percent of the measured rate, so at 100 bullets a second the bot may be
    // off by 3. A cool-down of 0.03 s is 1.8 frames, and a rate worked out from it is not what
    // whole frames give.
    EXPECT_NEAR(bot.firepower(), fired, 0.03f * fired) << "the cool-downs alone say " << 5.0f / 0.03f;
}

// Goes through a file on purpose: the session is saved, loaded and compared before it is replayed,
// so a loss in the format shows up apart from a difference in play.
TEST_F(HeadlessTest, AReplayPlaysTheRecordedSessionFrameForFrame) {
    SessionSettings settings;
    settings.runs = 2;
    settings.seed = 9;
    const SessionResult recorded = Play(settings);
    ASSERT_EQ(recorded.runs.size(), 2u);
    const fs::path file = dataDir / "session.json";
    Quarrow::App::SaveRecording(recorded.recording, file.string());
    const Recording loaded = Quarrow::App::LoadRecording(file.string());
    EXPECT_EQ(loaded.seed, 9u);
    EXPECT_EQ(loaded.runs, 2);
    EXPECT_EQ(loaded.results, recorded.runs);
    ASSERT_EQ(loaded.frames.size(), recorded.recording.frames.size());
    EXPECT_EQ(loaded.progress, recorded.recording.progress);

    // Progress has moved on since: the replay puts back what the recording started from.
    SessionSettings again;
    again.runs = loaded.runs;
    again.seed = loaded.seed;
    // The session is given a pointer, so the loaded recording has to stay alive until Play
    // returns.
    again.replay = &loaded;
    const SessionResult replayed = Play(again);
    EXPECT_EQ(replayed.runs, recorded.runs);
    // Must stop the test on a mismatch, because the loop below advances both iterators but checks
    // only one for its end.
    ASSERT_EQ(replayed.recording.frames.size(), recorded.recording.frames.size());
    auto a = replayed.recording.frames.begin();
    for (auto b = recorded.recording.frames.begin(); b != recorded.recording.frames.end(); ++a, ++b) {
        ASSERT_EQ(a->first, b->first);
        ASSERT_EQ(a->second.size(), b->second.size()) << "frame " << a->first;
        for (size_t i = 0; i < a->second.size(); ++i) {
            EXPECT_EQ(a->second[i].kind, b->second[i].kind);
            // Positions are compared exactly, with no tolerance: a small drift would already mean
            // the replay is not the same session.
            EXPECT_EQ(a->second[i].position, b->second[i].position) << "frame " << a->first;
        }
    }
}

TEST_F(HeadlessTest, ADamagedRecordingIsRefusedWithWhatIsWrong) {
    const std::string progress = R"({"CurrentLevel":0,"TotalPlayed":1,"Coins":10,"tutorialStage":0,"MetaMuzzles":null,"MetaMuzzleCell":null,"FirstTime":true})";
    // Wraps the given frames, and a header if one is passed, in an otherwise complete recording.
    // Each case built this way is wrong in one place, so the message can be tied to it.
    auto file = [&](const std::string& frames, const std::string& head = R"("format":"quarrow-recording","version":1)") {
        return "{" + head + R"(,"seed":1,"runs":1,"startScene":0,"progress":)" + progress + R"(,"frames":)" + frames +
               R"(,"results":[]})";
    };
    struct Case { std::string text; std::string says; };
    const Case cases[] = {
        {"{not json", "is not valid JSON"},
        {file("[]", R"("format":"something else","version":1)"), "is not a quarrow recording"},
        {file("[]", R"("format":"quarrow-recording","version":7)"), "has version 7"},
        {file(R"([[5,[]],[3,[]]])"), "frames[1]: frames must be in ascending order"},
        {file(R"([[5,[["jump",0,1.0,2.0]]]])"), "frames[0][0]: unknown event kind \"jump\""},
        {file(R"([[5,[["down",0,1.0]]]])"), "frames[0][0]: a touch event is"},
        {file(R"({"5":[]})"), "\"frames\" must be a list"},
        // Numbers no conversion can hold are refused, not converted.
        {R"({"format":"quarrow-recording","version":1,"seed":3.1e19,"runs":1,"startScene":0,"progress":{},"frames":[],"results":[]})",
         "\"seed\" must be a whole number"},
        {R"({"format":"quarrow-recording","version":1,"seed":1,"runs":1e300,"startScene":0,"progress":{},"frames":[],"results":[]})",
         "\"runs\" must be a whole number"},
        {file(R"([[5,[["down",0,1e300,2.0]]]])"), "frames[0][0]: \"x\" must be a finite number"},
        {file(R"([[5,[["down",1e30,1.0,2.0]]]])"), "frames[0][0]: a touch event is"},
        {file(R"([[5,[["keydown",99999999999]]]])"), "unknown key code 99999999999"},
    };
    const fs::path path = dataDir / "damaged.json";
    fs::create_directories(dataDir);
    for (const Case& c : cases) {
        // The stream is a temporary that closes at the end of the statement, so the whole text is
        // on disk before it is loaded.
        std::ofstream(path, std::ios::trunc) << c.text;
        try {
            Quarrow::App::LoadRecording(path.string());
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const RecordingError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << "names the file: " << e.what();
        }
    }
    // A file that does not exist is reported with the same error type as a damaged one, so a
    // caller needs one handler for both.
    EXPECT_THROW(Quarrow::App::LoadRecording((dataDir / "missing.json").string()), RecordingError);
}

TEST_F(HeadlessTest, TheCommandLinePrintsOneJsonLinePerRunAndSaysWhenItHasNothingToPlay) {
    int code = -1;
    const std::string out = Run("--headless --autoplay --levels 1 --seed 3 --data-dir " + (dataDir / "cli").string(), code);
    EXPECT_EQ(code, 0);
    // The output is parsed as a single JSON value below, so the test stops here if there is more
    // or less than one line.
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    const Json line = Json::parse(out);
    std::vector<std::string> keys;
    for (auto it = line.begin(); it != line.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"level", "result", "coins", "currentLevel", "seconds", "frames", "seed"}));
    EXPECT_EQ(line["level"], 1);
    EXPECT_EQ(line["seed"], 3);
    // Seconds are game time at 60 frames each, not time on the clock: 1800 frames must read as 30
    // within 0.01.
    EXPECT_NEAR(line["seconds"].get<double>(), line["frames"].get<double>() / 60.0, 0.01);

    Run("--headless --data-dir " + (dataDir / "cli").string(), code);
    EXPECT_EQ(code, 2) << "no bot and no recording";
    Run("--headless --replay " + (dataDir / "none.json").string(), code);
    EXPECT_EQ(code, 1) << "a recording that cannot be read";
}

}
