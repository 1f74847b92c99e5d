#include "balance/BalanceLab.h"

#include "balance/SimulatedPlayer.h"
#include "balance/Workers.h"
#include "bot/PlaySession.h"
#include "content/LibraryFiles.h"
#include "content/ShippedLibraries.h"
#include "engine/analytics/Analytics.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "persistence/UserData.h"
#include "runscene/GameManager.h"
#include "scenes/UpgradeScene.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <map>
#include <numeric>
#include <stdexcept>

namespace Quarrow::Balance {

namespace {

using Json = nlohmann::ordered_json;
using Quarrow::User::Data::MetaMuzzleMainCell;

// A run that has not ended after three minutes of game time never will (the longest levels
// take about a minute): the lab calls it a timeout and the economy stops there.
constexpr uint64_t kMaxFramesPerRun = 60ull * 60ull * 3ull;
using Quarrow::User::Data::UserData;

// Reads the main row back as shots: a cell that may not shoot counts as 0 whatever value it holds,
// which undoes the 1 that StoreMainRow writes for an empty cell. With nothing stored the row is
// all zeros, and cells beyond the stored lists stay 0.
MainRow StoredMainRow() {
    MainRow row{};
    const auto& stored = UserData::MetaMuzzles().Value();
    if (!stored) return row;
    for (size_t i = 0; i < row.size() && i < stored->metaMuzzles.size(); ++i)
        row[i] = i < stored->canShoot.size() && stored->canShoot[i] ? stored->metaMuzzles[i] : 0;
    return row;
}

// Fills a new object and hands it over in one SetValue, so the row is replaced as a whole. The row
// 0,2,4,2,0 is stored as 1,2,4,2,1 with the two outer cells not shooting. The indexing relies on a
// fresh MetaMuzzleMainCell already having a slot for each cell.
void StoreMainRow(const MainRow& row) {
    auto stored = std::make_shared<MetaMuzzleMainCell>();
    for (size_t i = 0; i < row.size(); ++i) {
        stored->metaMuzzles[i] = row[i] > 0 ? row[i] : 1;  // an empty main cell is stored as 1, not firing
        stored->canShoot[i] = row[i] > 0;
    }
    UserData::MetaMuzzles().SetValue(stored);
}

// Takes the values by copy because it sorts them. No values give 0, and an even count gives the
// mean of the middle two.
double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::string Fixed0(double v) { return std::to_string(std::lround(v)); }

// The steady clock does not jump when the system time is changed, so a long measurement stays
// correct.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What crosses from a worker to the lab.
Json ToJson(const EconomyResult& e) {
    Json levels = Json::array();
    for (const LevelVisit& v : e.levels)
        levels.push_back({{"level", v.level}, {"runs", v.runs}, {"wins", v.wins}, {"coinsOnArrival", v.coinsOnArrival},
                          {"strength", v.strength}, {"winSeconds", v.winSeconds}, {"timeouts", v.timeouts},
                          {"losses", v.losses}, {"lostRunCoins", v.lostRunCoins}});
    return {{"seed", e.seed}, {"runsPlayed", e.runsPlayed}, {"upgradeVisits", e.upgradeVisits}, {"wallSeconds", e.wallSeconds},
            {"levels", levels}, {"levelAfterRun", e.levelAfterRun}};
}

EconomyResult EconomyFromJson(const Json& j) {
    EconomyResult e;
    e.seed = j.at("seed").get<uint64_t>();
    e.runsPlayed = j.at("runsPlayed").get<int>();
    e.upgradeVisits = j.at("upgradeVisits").get<int>();
    e.wallSeconds = j.at("wallSeconds").get<double>();
    for (const Json& v : j.at("levels"))
        e.levels.push_back({v.at("level").get<int>(), v.at("runs").get<int>(), v.at("wins").get<int>(),
                            v.at("coinsOnArrival").get<int>(), v.at("strength").get<int32_t>(), v.at("winSeconds").get<double>(),
                            v.at("timeouts").get<int>(), v.at("losses").get<int>(), v.at("lostRunCoins").get<int>()});
    e.levelAfterRun = j.at("levelAfterRun").get<std::vector<int>>();
    return e;
}

// A row that was not found travels as null and becomes an empty optional again in
// RequiredFromJson; a row of zeros would look like a measured strength of 0.
Json ToJson(const RequiredStrength& r) {
    return {{"level", r.level}, {"row", r.row ? Json(*r.row) : Json()}, {"runs", r.runs}};
}

RequiredStrength RequiredFromJson(const Json& j) {
    RequiredStrength r;
    r.level = j.at("level").get<int>();
    if (!j.at("row").is_null()) r.row = j.at("row").get<MainRow>();
    r.runs = j.at("runs").get<int>();
    return r;
}

// One run from the progress just stored, played by `profile` in an engine of its own.
App::SessionResult PlayOneRun(uint64_t seed, const App::SkillProfile& profile) {
    engine::Engine engine;
    App::SessionSettings session;
    session.runs = 1;
    session.seed = seed;
    session.profile = profile;
    session.maxFramesPerRun = kMaxFramesPerRun;
    return App::PlaySession(engine, session);
}

// One run of `level` (one-based) with `row` as the stored main row.
bool WinsWith(int level, const MainRow& row, uint64_t seed, const App::SkillProfile& profile) {
    engine::Application::RunBeforeSceneLoadHooks();
    UserData::FirstTime().SetValue(false);
    UserData::CurrentLevel().SetValue(level - 1);
    UserData::TotalPlayed().SetValue(level);
    StoreMainRow(row);
    const App::SessionResult result = PlayOneRun(seed, profile);
    return !result.runs.empty() && result.runs.front().result == "win";
}

// Counting has a side effect: a library given by path is first put in use for this process, and
// the count is read after the switch. RunLab therefore calls this before it starts the jobs.
int LevelCountOf(const LabSettings& settings) {
    if (!settings.libraryPath.empty()) {
        auto library = std::make_shared<Level::LevelLibrary>(Content::LoadLevelLibrary(settings.libraryPath));
        Content::UseLevelLibrary(library);
    }
    return int(Content::ShippedLevelLibrary()->Levels.size());
}

}

// A cell's value is its shots per second, so 0,2,4,2,0 gives 8 and five 64s give 320.
int32_t StrengthOf(const MainRow& row) { return std::accumulate(row.begin(), row.end(), 0); }

int32_t ShippedUpgradePrice() { return Scenes::UpgradeSceneTuning::kUpgradePrice; }

int64_t CatchUpCost(int32_t provided, int32_t needed, int32_t price) {
    if (needed <= provided) return 0;
    const int64_t blocks = (int64_t(needed) - provided + 1) / 2;
    return blocks * std::max(0, price);
}

bool CatchesUp(int32_t provided, int32_t needed, int32_t price, double coinsPerLostRun, int losses) {
    return double(CatchUpCost(provided, needed, price)) <= coinsPerLostRun * losses;
}

std::vector<MainRow> StrengthLadder() {
    constexpr std::array<size_t, 5> kMiddleFirst{2, 1, 3, 0, 4};
    // From the first run's row up.
    const auto& firstRun = Quarrow::User::Data::MetaMuzzleMainCell::FirstRun().metaMuzzles;
    MainRow start{};
    std::copy_n(firstRun.begin(), std::min(firstRun.size(), start.size()), start.begin());
    std::vector<MainRow> ladder{start};
    for (;;) {
        MainRow next = ladder.back();
        size_t weakest = kMiddleFirst[0];
        for (size_t cell : kMiddleFirst)
            if (next[cell] < next[weakest]) weakest = cell;
        if (next[weakest] >= GridView::kMergeLimit) break;
        next[weakest] = next[weakest] == 0 ? 2 : next[weakest] * 2;
        ladder.push_back(next);
    }
    return ladder;
}

EconomyResult PlayEconomy(uint64_t seed, int maxRuns, int levelCount, const std::function<void()>& onRun,
                          const App::SkillProfile& profile, std::map<int, std::string>* arrivals, int32_t upgradePrice) {
    const auto start = std::chrono::steady_clock::now();
    engine::Application::RunBeforeSceneLoadHooks();
    EconomyResult economy;
    economy.seed = seed;
    SimulatedPlayer player(profile, seed);
    player.SetUpgradePrice(upgradePrice);
    std::map<int, size_t> visitOf;
    int highestWon = 0;
    int coinsInHand = UserData::Coins().Value();
    int coinsAtRunStart = coinsInHand;   // after the upgrade visit before the run

    App::SessionSettings session;
    session.runs = maxRuns;
    session.seed = seed;
    session.player = [&player](uint64_t frame, std::vector<engine::InputEvent>& out) { player.Poll(frame, out); };
    session.onRun = [&](const App::RunReport& run) {
        auto [it, first] = visitOf.try_emplace(run.level, economy.levels.size());
        if (first) economy.levels.push_back({.level = run.level, .coinsOnArrival = coinsInHand});
        LevelVisit& visit = economy.levels[it->second];
        ++visit.runs;
        if (run.result == "timeout") ++visit.timeouts;
        if (run.result == "lose") {
            ++visit.losses;
            visit.lostRunCoins += run.coins - coinsAtRunStart;
        }
        visit.strength = StrengthOf(StoredMainRow());
        if (run.result == "win") {
            ++visit.wins;
            visit.winSeconds = run.seconds;
            highestWon = std::max(highestWon, run.level);
            coinsInHand = run.coins;
        }
        economy.levelAfterRun.push_back(highestWon);
        if (onRun) onRun();
    };
    session.keepGoing = [&] { return highestWon < levelCount; };
    // The first frame of each run scene: the upgrade visit before it has spent its coins but not
    // yet stored its grid.
    // Each run scene's manager is told from the last by its object's id: a new one may well be
    // made where the last one was.
    uint64_t seenFlow = 0;
    session.onFrame = [&, arrivals, seenFlow]() mutable {
        const auto* flow = Quarrow::Managers::GameManager::instance.get();
        if (!flow || flow->GetInstanceID() == seenFlow) return;
        seenFlow = flow->GetInstanceID();
        coinsAtRunStart = UserData::Coins().Value();
        if (!arrivals) return;
        const int level = UserData::CurrentLevel().Value() % levelCount + 1;
        arrivals->try_emplace(level, Quarrow::User::Data::ProgressJson());
    };
    session.maxFramesPerRun = kMaxFramesPerRun;
    engine::Engine engine;
    const App::SessionResult result = App::PlaySession(engine, session);
    economy.runsPlayed = int(result.runs.size());
    economy.upgradeVisits = player.visits();
    economy.wallSeconds = SecondsSince(start);
    return economy;
}

bool ReplayFirstTry(const std::string& arrival, uint64_t seed, const App::SkillProfile& profile, double& seconds, int* coinsPaid) {
    engine::Application::RunBeforeSceneLoadHooks();
    App::RestoreProgress(arrival);
    const int coinsBefore = UserData::Coins().Value();
    const App::SessionResult result = PlayOneRun(seed, profile);
    const bool won = !result.runs.empty() && result.runs.front().result == "win";
    seconds = won ? result.runs.front().seconds : 0.0;
    if (coinsPaid) *coinsPaid = result.runs.empty() ? 0 : result.runs.front().coins - coinsBefore;
    return won;
}

RequiredStrength FindRequiredStrength(int level, uint64_t seed, const std::function<void()>& onRun,
                                      const App::SkillProfile& profile) {
    const std::vector<MainRow> ladder = StrengthLadder();
    RequiredStrength required;
    required.level = level;
    std::map<size_t, bool> tried;
    // A human-like player wins or loses by a hair now and then: a rung counts as won when it
    // wins three of five tries (five seeds), the perfect bot's single try as before. (Two of
    // three put a level won four times in five a rung or two higher now and then.)
    const int tries = profile.perfect() ? 1 : 5;
    auto wins = [&](size_t rung) {
        auto it = tried.find(rung);
        if (it != tried.end()) return it->second;
        int won = 0;
        for (int t = 0; t < tries && won * 2 <= tries && (t - won) * 2 <= tries; ++t) {
            won += WinsWith(level, ladder[rung], seed + uint64_t(t) * 1000003ull, profile) ? 1 : 0;
            ++required.runs;
            if (onRun) onRun();
        }
        return tried[rung] = won * 2 > tries;
    };
    // Climb from the bottom in growing steps (rungs 0, 1, 3, 7, 15, ...) to the first win, then
    // bisect the gap below it. Starting low keeps a stray loss high up the ladder (a stronger
    // gun meets harder blocks, so wins are not strictly monotonic) from hiding an easy level.
    const size_t top = ladder.size() - 1;
    size_t lost = 0, high = 0;
    bool found = false;
    for (size_t step = 1, rung = 0;; rung = std::min(top, rung + step), step *= 2) {
        if (wins(rung)) {
            high = rung;
            found = true;
            break;
        }
        lost = rung;
        if (rung == top) break;
    }
    if (!found) return required;
    size_t low = high == 0 ? 0 : lost + 1;  // wins(lost) is false, wins(high) is true
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (wins(mid)) high = mid;
        else low = mid + 1;
    }
    required.row = ladder[high];
    return required;
}

LabReport Analyse(const LabSettings& settings, int levelCount, std::vector<EconomyResult> economies,
                  const std::vector<RequiredStrength>& required) {
    LabReport report;
    report.settings = settings;
    report.levelCount = levelCount;
    report.economies = std::move(economies);
    int levelsSimulated = 0;
    for (const EconomyResult& e : report.economies) {
        report.runsPlayed += e.runsPlayed;
        report.economyCpuSeconds += e.wallSeconds;
        for (const LevelVisit& v : e.levels) levelsSimulated += v.wins > 0 ? 1 : 0;
    }
    for (const RequiredStrength& r : required) report.runsPlayed += r.runs;
    report.levelsPerSecond = report.economyCpuSeconds > 0 ? levelsSimulated / report.economyCpuSeconds : 0.0;

    for (int level = 1; level <= levelCount; ++level) {
        LevelSummary s;
        s.level = level;
        for (const RequiredStrength& r : required)
            if (r.level == level && r.row) s.requiredStrength = StrengthOf(*r.row);
        std::vector<double> runs, coins, seconds, strength, lostRunCoins;
        int totalRuns = 0, totalWins = 0;
        for (const EconomyResult& e : report.economies) {
            auto it = std::find_if(e.levels.begin(), e.levels.end(), [&](const LevelVisit& v) { return v.level == level; });
            if (it == e.levels.end()) continue;
            ++s.seedsReached;
            totalRuns += it->runs;
            totalWins += it->wins;
            s.timeouts += it->timeouts;
            coins.push_back(it->coinsOnArrival);
            strength.push_back(it->strength);
            if (it->losses > 0) lostRunCoins.push_back(double(it->lostRunCoins) / it->losses);
            if (it->wins > 0) {
                ++s.seedsWon;
                runs.push_back(it->runs);
                seconds.push_back(it->winSeconds);
            } else {
                runs.push_back(HUGE_VAL);  // never won within the budget: counts as the most runs of all
            }
        }
        s.runsNeeded = Median(runs);
        s.coinsOnArrival = Median(coins);
        s.winSeconds = Median(seconds);
        s.providedStrength = int32_t(std::lround(Median(strength)));
        s.winRate = totalRuns > 0 ? double(totalWins) / totalRuns : 0.0;
        if (!lostRunCoins.empty()) s.coinsPerLostRun = Median(lostRunCoins);
        report.levels.push_back(s);
    }

    // Stalls, in level order.
    for (size_t i = 0; i < report.levels.size(); ++i) {
        const LevelSummary& s = report.levels[i];
        const std::string name = "level " + std::to_string(s.level);
        const bool searched = std::any_of(required.begin(), required.end(), [&](const RequiredStrength& r) { return r.level == s.level; });
        if (s.timeouts > 0)
            report.stalls.push_back({s.level, "timeout", name + " did not end: " + std::to_string(s.timeouts) +
                                                             (s.timeouts == 1 ? " run" : " runs") +
                                                             " went three minutes of game time without a win or a loss"});
        if (searched && !s.requiredStrength)
            report.stalls.push_back({s.level, "unwinnable", name + " is not won by the bot even with five 64s"});
        if (s.seedsReached > 0 && s.timeouts == 0 && s.runsNeeded - 1.0 > settings.maxRetries) {
            const std::string retries = std::isfinite(s.runsNeeded) ? std::to_string(int(std::lround(s.runsNeeded - 1.0))) + " retries"
                                                                     : "more retries than the run budget allows";
            report.stalls.push_back({s.level, "retries", name + " needs " + retries + " at the strength the economy gives (" +
                                                             std::to_string(s.providedStrength) + " shots/s; more than " +
                                                             std::to_string(settings.maxRetries) + " is a stall)"});
        }
        // The player who arrives too weak and loses must be able to buy the difference with the
        // coins of a couple of lost runs; a level that asks for more makes them replay for coins.
        const int32_t price = settings.upgradePrice > 0 ? settings.upgradePrice : ShippedUpgradePrice();
        if (s.requiredStrength && s.coinsPerLostRun &&
            !CatchesUp(s.providedStrength, *s.requiredStrength, price, *s.coinsPerLostRun, settings.catchUpLosses))
            report.grinds.push_back({s.level, "grind", name + " needs " + std::to_string(*s.requiredStrength) + " shots/s where the economy gives " +
                                                         std::to_string(s.providedStrength) + ": " +
                                                         std::to_string(CatchUpCost(s.providedStrength, *s.requiredStrength, price)) +
                                                         " coins of blocks, more than " + std::to_string(settings.catchUpLosses) +
                                                         " lost runs pay (" + Fixed0(*s.coinsPerLostRun) + " coins each)"});
        if (i > 0 && s.requiredStrength && report.levels[i - 1].requiredStrength) {
            const int32_t before = *report.levels[i - 1].requiredStrength;
            if (*s.requiredStrength < before * (1.0 - settings.easierMargin))
                report.stalls.push_back({s.level, "easier", name + " needs " + std::to_string(*s.requiredStrength) +
                                                                " shots/s, much less than level " + std::to_string(s.level - 1) +
                                                                " before it (" + std::to_string(before) + ")"});
        }
    }
    return report;
}

namespace {

// A worker's analytics client is made on its first event, from the environment: the lab says
// there where its player's events go (nowhere unless asked), whatever the shell that started it set.
void ReportLevelEventsTo(const std::string& url) {
    if (url.empty()) ::unsetenv("QUARROW_ANALYTICS_URL");
    else ::setenv("QUARROW_ANALYTICS_URL", url.c_str(), 1);
}

// A worker ends without the process's goodbyes: its player's events are delivered first, all of them.
void DeliverLevelEvents(const std::string& url) {
    if (url.empty()) return;
    auto& client = engine::analytics::AnalyticsClient::Instance();
    client.SendBuffer();
    constexpr double kSeconds = 60;
    if (!client.WaitIdle(kSeconds) || client.pending() > 0)
        throw std::runtime_error("the collector at " + url + " did not take every level event within " +
                                 std::to_string(int(kSeconds)) + " s");
}

}

LabReport RunLab(const LabSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    const int levelCount = LevelCountOf(settings);
    if (levelCount == 0) throw std::runtime_error("the level library has no levels");

    std::vector<Job> jobs;
    for (int s = 0; s < settings.seeds; ++s) {
        const uint64_t seed = settings.firstSeed + uint64_t(s);
        jobs.push_back({"economy of seed " + std::to_string(seed), [seed, &settings, levelCount](const std::function<void()>& tick) {
                            ReportLevelEventsTo(settings.uploadUrl);
                            const std::string result =
                                ToJson(PlayEconomy(seed, settings.runs, levelCount, tick, settings.profile, nullptr, settings.upgradePrice)).dump();
                            DeliverLevelEvents(settings.uploadUrl);
                            return result;
                        }});
    }
    for (int level = 1; level <= levelCount; ++level)
        jobs.push_back({"strength of level " + std::to_string(level), [level, &settings](const std::function<void()>& tick) {
                            ReportLevelEventsTo("");   // the search's probing runs are no player's
                            return ToJson(FindRequiredStrength(level, settings.firstSeed, tick, settings.profile)).dump();
                        }});

    // Every job (each seed's economy, each level's search) can run beside the others: one seed's
    // lab takes about as long as its economy when the machine has the cores.
    const int workers = settings.workers > 0 ? settings.workers : DefaultWorkers(int(jobs.size()));
    const std::vector<std::string> results = RunJobs(jobs, workers, settings.progress);

    std::vector<EconomyResult> economies;
    std::vector<RequiredStrength> required;
    for (size_t i = 0; i < results.size(); ++i) {
        const Json j = Json::parse(results[i]);
        if (i < size_t(settings.seeds)) economies.push_back(EconomyFromJson(j));
        else required.push_back(RequiredFromJson(j));
    }
    LabReport report = Analyse(settings, levelCount, std::move(economies), required);
    report.wallSeconds = SecondsSince(start);
    return report;
}

}
