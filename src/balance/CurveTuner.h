#pragma once
// Fitting the levels into the designers' curve. The lab measures, for a player of one skill,
// every level as the economy meets it: the share of first tries won (the economy's own first
// try and a few more from the very progress it arrived with), the runs it needed, the length of
// a won run, and the strength the economy gives over the strength needed. `--tune` then changes
// each level that falls outside its band, within what a designer may change: the blocks' hit
// points, `levelPercent` (the floor of the modifier blocks follow the gun's strength by), and,
// for a level too long or too short, its road through the level editor's resize (everything
// keeps its percent along the road). It never moves a block into another lane and never
// changes a finale. It measures again, every level in order, a level's coins feeding the next,
// and repeats until the curve holds or the rounds are spent.
#include "balance/BalanceLab.h"
#include "balance/TargetCurve.h"
#include "content/LevelLibrary.h"

#include <optional>
#include <string>
#include <vector>

namespace Quarrow::Balance {

/// One level as a player of the lab's profile meets it.
struct LevelFigures {
    int level = 0;                      // one-based
    bool boss = false;
    double firstTryWinRate = 0.0;       // 0 to 1
    int firstTries = 0;                 // first tries the rate counts
    double runsNeeded = 0.0;            // median over seeds; infinite when never won
    double seconds = 0.0;               // median game time of a won run
    int32_t provided = 0;               // median strength of the economy's main row
    std::optional<int32_t> needed;      // weakest ladder row that wins at least half its tries
    std::optional<double> coinsPerLostRun;   // median coins a lost run paid here (economies and first tries)

    double StrengthOverNeeded() const;
};

/// A level outside its band: what and why.
struct CurveMiss {
    int level = 0;
    std::string message;
    std::string field;     // the band's field it misses ("firstTryWinRate", "catchUpLosses", ...)
};

struct TuneSettings {
    LabSettings lab;             // the player, seeds, workers and library
    int trials = 4;              // first tries per seed and level, besides the economy's own
    int rounds = 10;             // measure-and-change rounds at most
    /// The tuner aims this far inside each wide band (win rates in shares, seconds ×20, strength
    /// ratios as a factor 1 + 2 × margin), so that the levels it leaves hold their bands when
    /// the game around them moves a little.
    double margin = 0.05;
    std::string intoPath;        // where the tuned library goes; empty: over the library read
};

/// Measures every level of the library in use (Content's level library) in worker processes.
std::vector<LevelFigures> MeasureCurve(const LabSettings& lab, int trials);

/// The curve the tuner aims at: each band wide enough narrowed by `margin` at its inner edges
/// (an edge at 0 or 100 % stays).
TargetCurve NarrowedCurve(const TargetCurve& curve, double margin);

/// Every level outside its band, in level order, with the numbers. `upgradePrice` 0: the upgrade
/// scene's own.
/// A miss the curve excuses (its `excused` list) goes to `excused` instead, its reason added.
std::vector<CurveMiss> CheckCurve(const TargetCurve& curve, const Level::LevelLibrary& library,
                                  const std::vector<LevelFigures>& figures, int32_t upgradePrice = 0,
                                  std::vector<CurveMiss>* excused = nullptr);

struct TuneResult {
    Level::LevelLibrary library;            // as tuned
    std::vector<LevelFigures> before, after;
    std::vector<CurveMiss> misses;          // what still falls outside after the last round
    int rounds = 0;
    double wallSeconds = 0.0;
    /// Per level, the factors its blocks' hit points were scaled by, round after round: with the
    /// final levelPercent and road length, what it takes to make the tuned library again from
    /// the one read (the level generator replays it).
    std::vector<std::vector<double>> hpScales;
};

/// The tuning as data/tools/level_tuning.json holds it.
std::string TuningRecord(const TuneResult& result);

/// Tunes the library in use, round by round, towards the narrowed curve, and keeps the round
/// with the fewest levels outside the curve itself; writes nothing. `log` hears one line a round.
TuneResult TuneLibrary(const TargetCurve& curve, const TuneSettings& settings,
                       const std::function<void(const std::string&)>& log = {});

/// The before/after table, one line a level.
std::string FiguresTable(const std::vector<LevelFigures>& before, const std::vector<LevelFigures>& after);

/// The same figures as JSON lines-free text for balance.json: an array of levels.
std::string FiguresJson(const std::vector<LevelFigures>& figures);

/// Scales every block's hit points by `factor` (at least 1 each, rounded half to even).
void ScaleBlockHp(Data::LevelData& level, double factor);
/// Raises what falls below the rules every shipped level keeps, in level order: a block shows
/// at least 1 to the weakest gun (hit points × levelPercent, rounded half to even), a crowd
/// enemy at least 6 and no fewer than the crowd of an earlier level. True when it changed one.
bool KeepShippingRules(Level::LevelLibrary& library);

}
