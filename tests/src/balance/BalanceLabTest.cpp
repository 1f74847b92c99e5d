// The balance lab: how stalls are found from the measurements, the simulated player's visit to
// the real upgrade scene, and the command on a small library with one level that cannot be won.
#include "app/Game.h"
#include "balance/BalanceLab.h"
#include "balance/CurveTuner.h"
#include "balance/TargetCurve.h"
#include "balance/SimulatedPlayer.h"
#include "content/LibraryFiles.h"
#include "bot/PlaySession.h"
#include "content/ShippedLibraries.h"
#include "engine/anim/Animator.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "persistence/UserData.h"
#include "runscene/GameManager.h"
#include "scenes/UpgradeScene.h"

#include <nlohmann/json.hpp>

#include "support/ScratchDir.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace Quarrow::Balance;
using Quarrow::User::Data::UserData;

// One seed's economy from its levels' runs (the other fields as a player's first try).
EconomyResult Economy(std::initializer_list<std::pair<int, int>> levelRuns) {
    EconomyResult e;
    // The fixed values describe a level that was won; a test wanting a lost one sets wins to 0
    // afterwards.
    for (auto [level, runs] : levelRuns) e.levels.push_back({.level = level, .runs = runs, .wins = 1, .strength = 8});
    return e;
}

// An empty row means that no row of the main grid won the level.
RequiredStrength Needs(int level, std::optional<MainRow> row) { return {level, row, 1}; }

// Returns the kinds in the report's order, so comparing the whole list also catches an extra stall
// on that level.
std::vector<std::string> Kinds(const LabReport& r, int level) {
    std::vector<std::string> kinds;
    for (const Stall& s : r.stalls)
        if (s.level == level) kinds.push_back(s.kind);
    return kinds;
}

TEST(BalanceAnalysis, NamesRetriesAboveTheLimitUnwinnableLevelsAndSuddenlyEasierOnes) {
    LabSettings settings;
    settings.maxRetries = 5;
    settings.easierMargin = 0.5;
    // Level 2: three seeds needing 1, 7 and 9 runs: the median, 7 runs, is 6 retries. Level 3:
    // 6 runs, 5 retries, is still fine. Level 4 needs 8 shots/s after level 3's 40 (less than
    // half: a stall); level 5 needs 24 after 8 (harder is fine); level 6 is never won.
    const auto report = Analyse(settings, 6,
                                {Economy({{1, 1}, {2, 1}, {3, 6}, {4, 1}, {5, 1}, {6, 1}}), Economy({{1, 1}, {2, 7}}),
                                 Economy({{1, 1}, {2, 9}})},
                                {Needs(1, MainRow{0, 2, 4, 2, 0}), Needs(2, MainRow{2, 2, 4, 2, 2}), Needs(3, MainRow{8, 8, 8, 8, 8}),
                                 Needs(4, MainRow{0, 2, 4, 2, 0}), Needs(5, MainRow{4, 4, 8, 4, 4}), Needs(6, std::nullopt)});
    // Levels are numbered from 1 but stored from 0, so index 1 is level 2.
    EXPECT_EQ(report.levels[1].runsNeeded, 7.0);
    EXPECT_EQ(Kinds(report, 1), std::vector<std::string>{});
    EXPECT_EQ(Kinds(report, 2), std::vector<std::string>{"retries"});
    EXPECT_EQ(Kinds(report, 3), std::vector<std::string>{});
    EXPECT_EQ(Kinds(report, 4), std::vector<std::string>{"easier"});
    EXPECT_EQ(Kinds(report, 5), std::vector<std::string>{});
    EXPECT_EQ(Kinds(report, 6), std::vector<std::string>{"unwinnable"});
    // The second and third seeds list no level after 2, so level 1 counts three seeds and level 3
    // only one.
    EXPECT_EQ(report.levels[0].seedsReached, 3);
    EXPECT_EQ(report.levels[2].seedsReached, 1);
}

// Four runs without a win are reported as retries, and a lost run that timed out is reported as a
// timeout alone. The list of required strengths is empty, so both verdicts rest on the economies.
TEST(BalanceAnalysis, ALevelNeverWonWithinTheBudgetIsAStallAndARunThatNeverEndsIsATimeout) {
    EconomyResult stuck = Economy({{1, 1}, {2, 4}});
    stuck.levels[1].wins = 0;
    EconomyResult hung = Economy({{1, 1}, {2, 1}});
    hung.levels[1].wins = 0;
    hung.levels[1].timeouts = 1;
    const auto stuckReport = Analyse({}, 2, {stuck}, {});
    EXPECT_EQ(Kinds(stuckReport, 2), std::vector<std::string>{"retries"});
    EXPECT_EQ(stuckReport.levels[1].winRate, 0.0);
    const auto hungReport = Analyse({}, 2, {hung}, {});
    EXPECT_EQ(Kinds(hungReport, 2), std::vector<std::string>{"timeout"});
}

// The coins to catch up: one block of 2 for every 2 shots a second short, a half rounding up.
TEST(BalanceAnalysis, CatchingUpCostsABlockForEveryTwoShotsASecondShort) {
    struct Case { int32_t provided, needed, price; int64_t cost; };
    for (const Case& c : {Case{12, 16, 50, 100}, Case{12, 13, 50, 50}, Case{16, 12, 50, 0}, Case{16, 16, 50, 0}, Case{8, 72, 40, 1280}})
        EXPECT_EQ(CatchUpCost(c.provided, c.needed, c.price), c.cost) << c.provided << " -> " << c.needed << " at " << c.price;
}

// A grind: the player arrives weaker than the level needs, and the coins of two lost runs there
// do not buy the difference. Only a level the economy lost on has lost runs to count.
TEST(BalanceAnalysis, ALevelWhoseLostRunsDoNotBuyWhatItNeedsIsAGrind) {
    LabSettings settings;
    settings.upgradePrice = 40;
    settings.catchUpLosses = 2;
    auto visit = [](int level, int32_t strength, int losses, int lostRunCoins) {
        return LevelVisit{.level = level, .runs = losses + 1, .wins = 1, .strength = strength, .losses = losses, .lostRunCoins = lostRunCoins};
    };
    EconomyResult e;
    e.levels = {visit(1, 8, 0, 0),
                visit(2, 12, 2, 60),     // needs 16: 2 blocks, 80 coins; two lost runs pay 60
                visit(3, 12, 3, 120),    // needs 16; two lost runs pay 80: enough
                visit(4, 16, 1, 5),      // needs 12: nothing to buy
                visit(5, 12, 0, 0)};     // needs 16 but was never lost here: nothing to count
    const MainRow sixteen{2, 4, 4, 4, 2}, twelve{2, 2, 4, 2, 2};
    const auto report = Analyse(settings, 5, {e},
                                {Needs(1, MainRow{0, 2, 4, 2, 0}), Needs(2, sixteen), Needs(3, sixteen), Needs(4, twelve), Needs(5, sixteen)});
    EXPECT_TRUE(report.stalls.empty()) << "a grind is reported, not a stall: " << report.stalls.front().message;
    EXPECT_EQ(report.levels[1].coinsPerLostRun, 30.0);
    ASSERT_EQ(report.grinds.size(), 1u) << "levels 1, 3, 4 and 5 are no grind";
    EXPECT_EQ(report.grinds[0].level, 2);
    EXPECT_EQ(report.grinds[0].message, "level 2 needs 16 shots/s where the economy gives 12: 80 coins of blocks, more than 2 lost runs pay (30 coins each)");
}

// The curve check names the same grind, for a band that asks for it.
TEST(BalanceCurve, TheCurveFailsALevelThatMakesThePlayerGrind) {
    TargetCurve curve;
    CurveBand band;
    band.firstLevel = 1;
    band.lastLevel = 3;
    band.firstTryWinRate = {0.0, 1.0};
    band.mostRunsNeeded = 10;
    band.seconds = {1.0, 100.0};
    band.strengthOverNeeded = {0.0, 100.0};
    band.catchUpLosses = 2;
    curve.bands = {band};
    auto figures = [](int level, int32_t provided, int32_t needed, std::optional<double> lostRunCoins) {
        LevelFigures f;
        f.level = level;
        f.firstTries = 10;
        f.firstTryWinRate = 0.5;
        f.runsNeeded = 2.0;
        f.seconds = 40.0;
        f.provided = provided;
        f.needed = needed;
        f.coinsPerLostRun = lostRunCoins;
        return f;
    };
    const std::vector<LevelFigures> measured{figures(1, 12, 16, 20.0), figures(2, 12, 16, 50.0), figures(3, 12, 20, std::nullopt)};
    Quarrow::Level::LevelLibrary library;
    library.Levels.resize(3);
    const auto misses = CheckCurve(curve, library, measured, 50);
    ASSERT_EQ(misses.size(), 1u);
    EXPECT_EQ(misses[0].level, 1);
    EXPECT_EQ(misses[0].message, "level 1: a grind: it needs 16 shots/s where the economy gives 12, 100 coins of blocks at 50 each, but 2 lost runs pay 40");
    curve.bands[0].catchUpLosses.reset();
    EXPECT_TRUE(CheckCurve(curve, library, measured, 50).empty()) << "a band without the rule does not check it";
}

class BalancePlayTest : public ::testing::Test {
protected:
    fs::path dataDir;
    std::optional<test_support::ScratchDir> scratch_;

    void SetUp() override {
        scratch_.emplace("quarrow-balance-play");
        dataDir = scratch_->path();
        engine::Log::SetEchoToStderr(false);
        engine::Application::SetDataPathForTests(dataDir.string());
        Quarrow::App::InstallGame();
        engine::Application::ResetHooksForTests();
    }
    void TearDown() override {
        engine::Application::ResetHooksForTests();
        engine::Log::SetEchoToStderr(true);
        fs::remove_all(dataDir);
    }
};

TEST_F(BalancePlayTest, InTheUpgradeSceneThePlayerMergesBuysWithWhatItHasAndPlays) {
    // An empty grid and the coins of four blocks of 2, merged as they come into one 8, which
    // goes into the main row.
    engine::Application::RunBeforeSceneLoadHooks();
    UserData::FirstTime().SetValue(false);
    UserData::Coins().SetValue(4 * Quarrow::Scenes::UpgradeSceneTuning::kUpgradePrice);
    SimulatedPlayer player;
    Quarrow::App::SessionSettings session;
    session.runs = 1;
    session.seed = 3;
    session.startScene = Quarrow::Scenes::kUpgradeSceneIndex;
    session.player = [&player](uint64_t frame, std::vector<engine::InputEvent>& out) { player.Poll(frame, out); };
    int coinsAtRun = -1;
    std::vector<int32_t> rowAtRun;
    session.onFrame = [&] {
        if (coinsAtRun >= 0 || !Quarrow::Managers::GameManager::instance) return;
        coinsAtRun = UserData::Coins().Value();
        rowAtRun = UserData::MetaMuzzles().Value()->metaMuzzles;
    };
    engine::Engine engine;
    const auto result = Quarrow::App::PlaySession(engine, session);
    ASSERT_EQ(result.runs.size(), 1u) << "the player left the upgrade scene and played a run";
    EXPECT_EQ(coinsAtRun, 0);
    EXPECT_EQ(*std::max_element(rowAtRun.begin(), rowAtRun.end()), 8);
    EXPECT_EQ(player.visits(), 1);
}

// The lab's workers pose no figure: a boss fight (its death animation's event wins it) and a
// crowd finale play out alike, frame for frame, whether the figures are posed or not.
TEST_F(BalancePlayTest, ARunPlaysTheSameWhetherOrNotItsFiguresArePosed) {
    auto play = [](int level, bool posing) {
        engine::Application::RunBeforeSceneLoadHooks();
        UserData::FirstTime().SetValue(false);
        UserData::Coins().SetValue(0);
        UserData::CurrentLevel().SetValue(level - 1);
        UserData::TotalPlayed().SetValue(level - 1);
        engine::Animator::SetPosing(posing);
        Quarrow::App::SessionSettings session;
        session.runs = 1;
        session.seed = 5;
        session.maxFramesPerRun = 60 * 60 * 3;
        engine::Engine engine;
        const auto result = Quarrow::App::PlaySession(engine, session);
        engine::Animator::SetPosing(true);
        return result.runs;
    };
    for (int level : {1, 2}) {   // the first boss, the first crowd
        const auto posed = play(level, true);
        ASSERT_EQ(posed.size(), 1u) << "level " << level;
        EXPECT_NE(posed.front().result, "timeout") << "level " << level;
        EXPECT_EQ(play(level, false), posed) << "level " << level;
    }
}

// Returns standard output alone; error output is discarded and the exit status comes back through
// exitCode.
std::string RunQuarrow(const std::string& arguments, int& exitCode) {
    return test_support::RunStdout(std::string(QUARROW_BINARY_PATH) + " " + arguments + " 2>/dev/null", &exitCode);
}

TEST(BalanceCommand, OnALibraryWithAWallNoGunBreaksTheStallIsNamedAndReported) {
    const test_support::ScratchDir out("quarrow-balance-report");
    int code = 0;
    const std::string text = RunQuarrow("balance --library " QUARROW_FIXTURE_DIR "/balance/three_levels.json --seeds 2 --runs 8 "
                                        "--quiet --out " + out.string(), code);
    EXPECT_EQ(code, 1) << text;
    EXPECT_NE(text.find("level 2 is not won by the bot even with five 64s"), std::string::npos) << text;
    EXPECT_NE(text.find("level 2 needs more retries than the run budget allows"), std::string::npos) << text;

    std::ifstream in(out / "balance.json");
    const Json report = Json::parse(in);
    ASSERT_EQ(report["levels"].size(), 3u);
    EXPECT_TRUE(report["levels"][0]["requiredStrength"].is_number());
    EXPECT_EQ(report["levels"][0]["winRate"], 1.0);
    EXPECT_TRUE(report["levels"][1]["requiredStrength"].is_null());
    EXPECT_EQ(report["levels"][1]["seedsWon"], 0);
    EXPECT_EQ(report["levels"][2]["seedsReached"], 0) << "nobody gets past the wall";
    for (const Json& stall : report["stalls"]) EXPECT_EQ(stall["level"], 2) << stall.dump();
    ASSERT_EQ(report["economies"].size(), 2u);
    EXPECT_EQ(report["economies"][0]["runsPlayed"], 8);
    for (const char* plot : {"strength.svg", "progress.svg"}) {
        std::ifstream svg(out / plot);
        std::stringstream s;
        s << svg.rdbuf();
        EXPECT_EQ(s.str().rfind("<svg", 0), 0u) << plot;
        EXPECT_NE(s.str().find("<polyline"), std::string::npos) << plot;
    }
}

// The four cases are a value below the range, one above it, an option without its value and an
// unknown option.
TEST(BalanceCommand, AWrongArgumentIsAUsageErrorNamingIt) {
    for (const char* args : {"balance --seeds 0", "balance --margin 1.5", "balance --runs", "balance --colour red"}) {
        int code = 0;
        RunQuarrow(args, code);
        EXPECT_EQ(code, 2) << args;
    }
}

}

namespace {

// A level whose one breakable block has twice the hit points the first-try player can break in
// time (24 where 12 is won every time): tuning brings it back into its band, touching nothing
// but hit points; with no round to tune in, the level is named and the command fails.
TEST(BalanceTune, ALevelMadeTwiceAsHardComesBackToItsBand) {
    const test_support::ScratchDir dir("quarrow-balance-tune");
    const std::string fixture = QUARROW_FIXTURE_DIR "/balance/twice_as_hard.json";
    const std::string common = " --curve " QUARROW_FIXTURE_DIR "/balance/curve.json --seeds 2 --trials 2 --runs 6 --quiet --out " +
                               (dir / "report").string() + " --library " + fixture;
    int code = 0;
    std::string text = RunQuarrow("balance --tune --rounds 0 --into " + (dir / "untouched.json").string() + common, code);
    EXPECT_EQ(code, 1) << text;
    EXPECT_NE(text.find("level 2: first tries won 0% of 6, outside 90% to 100%"), std::string::npos) << text;
    EXPECT_EQ(text.find("level 1:"), std::string::npos) << text;

    const fs::path tuned = dir / "tuned.json";
    text = RunQuarrow("balance --tune --into " + tuned.string() + common, code);
    EXPECT_EQ(code, 0) << text;
    const auto before = Quarrow::Content::LoadLevelLibrary(fixture);
    const auto after = Quarrow::Content::LoadLevelLibrary(tuned);
    ASSERT_EQ(after.Levels.size(), 2u);
    EXPECT_EQ(after.Levels[0].blocks[0].hp, 2) << "level 1 was inside its band";
    const auto& was = before.Levels[1];
    const auto& now = after.Levels[1];
    ASSERT_EQ(now.blocks.size(), was.blocks.size());
    for (size_t i = 0; i < now.blocks.size(); ++i) {
        EXPECT_EQ(now.blocks[i].offset, was.blocks[i].offset) << "block " << i << " stays in its lane";
        EXPECT_EQ(now.blocks[i].distanceInPercent, was.blocks[i].distanceInPercent) << "block " << i;
    }
    EXPECT_LE(now.blocks[2].hp, 12) << "the gap's block is back where a first try breaks it";
    EXPECT_GE(now.blocks[0].hp, 1000) << "the wall stays a wall";
    EXPECT_EQ(now.endGameType, was.endGameType);
    EXPECT_EQ(now.bossData->hp, was.bossData->hp);
    EXPECT_EQ(now.levelSize, was.levelSize);
    EXPECT_NE(text.find("Wrote " + tuned.string()), std::string::npos) << text;
}

}

namespace {

TEST(BalanceCommand, AReportFolderThatIsAFileIsRefusedBeforeTheLabRuns) {
    const fs::path file = fs::path(::testing::TempDir()) / "quarrow-balance-out-file";
    std::ofstream(file) << "not a folder\n";
    int code = 0;
    const std::string text = test_support::RunStdout(std::string(QUARROW_BINARY_PATH) + " balance --seeds 1 --out " + file.string() + " 2>&1", &code);
    EXPECT_EQ(code, 1) << text;
    EXPECT_NE(text.find("is a file; name a folder"), std::string::npos) << text;
    EXPECT_EQ(text.find("jobs done"), std::string::npos) << "no economy was played: " << text;
    fs::remove(file);
}

}
