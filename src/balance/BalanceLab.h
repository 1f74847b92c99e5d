#pragma once
// The balance lab: the built-in bot plays the whole economy of the game, as a player would,
// and measures the difficulty curve level by level.
//
// Two measurements per level:
//  - the economy: a simulated player (the bot for the runs, the upgrade policy between them)
//    starts from a fresh data folder and plays on until every level is won once or its run
//    budget is spent; it notes for each level the runs it needed, its coins on arrival, the
//    strength of its main row and the time of the winning run;
//  - the required strength: the weakest main row of a ladder (from the first-run row 0,2,4,2,0
//    up to five 64s) with which the bot wins the level, found by a doubling climb from the
//    bottom and a bisection.
// Stalls are then named: a level that needs more than `maxRetries` retries at the strength the
// economy gives, and a level that asks for much less strength than the one before. Grinds are
// named beside them: levels where the coins of two lost runs do not buy the blocks between the
// strength the economy arrives with and the strength the level needs (the curve check fails on
// them; the plain lab reports them).
//
// Seeds (and levels of the strength search) run in worker processes, one engine each: the
// game's class-wide signals, the shared random generator, the clock and the progress store
// are process-wide by design, so two worlds cannot share a process.
#include "bot/SkillProfile.h"
#include "balance/UpgradePolicy.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Quarrow::Balance {

using MainRow = std::array<int32_t, GridView::kMainCells>;   // block values, 0 for an empty cell

/// Shots a second of a main row.
int32_t StrengthOf(const MainRow& row);

/// The price of a block of 2 in the upgrade scene.
int32_t ShippedUpgradePrice();
/// The coins that raise a main row of `provided` shots a second to `needed`: every block bought
/// is a 2, and merging keeps the sum, so each 2 shots a second costs one block. 0 when the row
/// is already strong enough.
int64_t CatchUpCost(int32_t provided, int32_t needed, int32_t price);
/// The grind rule: `losses` lost runs, each paying `coinsPerLostRun`, buy what `CatchUpCost` asks.
bool CatchesUp(int32_t provided, int32_t needed, int32_t price, double coinsPerLostRun, int losses);

/// The rows a player passes through while the gun grows: each rung doubles the weakest cell of
/// the one before (an empty cell becomes a 2), the middle cells first, from 0,2,4,2,0 to five 64s.
std::vector<MainRow> StrengthLadder();

struct LabSettings {
    int runs = 150;               // run budget of one seed's economy
    int seeds = 4;                // economies played, in parallel
    uint64_t firstSeed = 1;       // seeds are firstSeed, firstSeed + 1, ...
    int workers = 0;              // worker processes; 0: one per job (seed or level), at most the machine's cores
    int maxRetries = 5;           // more retries than this at the economy's strength is a stall
    double easierMargin = 0.5;    // a level needing less than (1 - margin) of the strength of the one before is a stall
    int catchUpLosses = 2;        // lost runs whose coins must buy what a level needs beyond the economy's strength
    int32_t upgradePrice = 0;     // coins per block of 2 the economies pay; 0: the upgrade scene's own price
    std::string libraryPath;      // empty: the shipped levels
    std::string outDir = "balance";
    std::string uploadUrl;        // set: each economy's player posts its level events here, with an install id of its own
    App::SkillProfile profile = *App::FindSkillProfile("average");   // how well the bot plays
    bool progress = true;         // a progress bar on stderr
};

/// One level as one seed's economy met it.
struct LevelVisit {
    int level = 0;                // one-based
    int runs = 0;                 // runs played on it (1 when won at the first try)
    int wins = 0;
    int coinsOnArrival = 0;       // coins held when it was first reached, before the upgrade visit
    int32_t strength = 0;         // strength of the main row in its last run
    double winSeconds = 0.0;      // game time of the winning run; 0 when not won
    int timeouts = 0;             // runs that never ended (the economy stops at the first)
    int losses = 0;               // runs lost
    int lostRunCoins = 0;         // coins those lost runs paid, summed (the loss reward and the blocks broken)
};

struct EconomyResult {
    uint64_t seed = 0;
    int runsPlayed = 0;
    int upgradeVisits = 0;
    double wallSeconds = 0.0;
    std::vector<LevelVisit> levels;             // in the order they were reached
    std::vector<int> levelAfterRun;             // highest level won after each run (0: none yet)
};

struct RequiredStrength {
    int level = 0;
    std::optional<MainRow> row;                 // none: not won even with five 64s
    int runs = 0;                               // runs the search played
};

struct LevelSummary {
    int level = 0;
    std::optional<int32_t> requiredStrength;
    int32_t providedStrength = 0;               // median over seeds
    double runsNeeded = 0.0;                    // median over the seeds that reached it
    double coinsOnArrival = 0.0;                // median
    double winSeconds = 0.0;                    // median over winning seeds
    double winRate = 0.0;                       // wins over runs, all seeds
    int seedsReached = 0;
    int seedsWon = 0;
    int timeouts = 0;                           // runs that never ended, all seeds
    std::optional<double> coinsPerLostRun;      // median over the seeds that lost a run here
};

struct Stall {
    int level = 0;
    std::string kind;                           // "retries", "timeout", "unwinnable", "easier"; "grind" among grinds
    std::string message;
};

struct LabReport {
    LabSettings settings;
    int levelCount = 0;
    std::vector<LevelSummary> levels;
    std::vector<EconomyResult> economies;
    std::vector<Stall> stalls;
    std::vector<Stall> grinds;                  // reported, not stalls: the curve check is what fails on them
    int runsPlayed = 0;
    double wallSeconds = 0.0;
    double economyCpuSeconds = 0.0;            // summed over the seeds' workers
    double levelsPerSecond = 0.0;              // levels simulated per second of one worker's time
};

/// Plays one seed's economy in this process, from the data folder set up now (it must be fresh).
/// With `arrivals`, it also keeps the progress (as ProgressJson writes it) with which each
/// level's first run began, by one-based level.
/// `upgradePrice` above 0 plays the upgrade scene as if a block cost that much.
EconomyResult PlayEconomy(uint64_t seed, int maxRuns, int levelCount, const std::function<void()>& onRun = {},
                          const App::SkillProfile& profile = {}, std::map<int, std::string>* arrivals = nullptr,
                          int32_t upgradePrice = 0);
/// One run of `level`'s first try again, from the progress kept on arrival; true when won, with
/// its game time in `seconds` and the coins the run paid (won or lost) in `coinsPaid`.
bool ReplayFirstTry(const std::string& arrival, uint64_t seed, const App::SkillProfile& profile, double& seconds,
                    int* coinsPaid = nullptr);
/// The weakest row of the ladder with which the bot wins `level` (one-based): a climb from the
/// bottom in doubling steps to the first win, then a bisection of the gap below it.
RequiredStrength FindRequiredStrength(int level, uint64_t seed, const std::function<void()>& onRun = {},
                                      const App::SkillProfile& profile = {});

/// Medians, win rates and stalls from the measurements.
LabReport Analyse(const LabSettings& settings, int levelCount, std::vector<EconomyResult> economies,
                  const std::vector<RequiredStrength>& required);

/// Runs the whole lab: workers, analysis; writes nothing.
LabReport RunLab(const LabSettings& settings);

}
