#pragma once
// The level funnel of the stored events, per level as the game numbers them: who started it,
// who won it (at the first try and in all), lost or left it, how many tries the first win took,
// and where players were last seen (drop-off).
//
// A player is an install id. A try is a level_start; the first win of a level counts the tries
// of that level up to it. A level_finish reporting a win names the next level (the game moves on
// before it reports), so it is counted at the level before.
#include "collector/EventStore.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace Quarrow::Collector {

struct LevelFunnel {
    int level = 0;
    int64_t players = 0;        // players who started it
    int64_t starts = 0;         // tries, every player's
    int64_t wins = 0;           // winning finishes
    int64_t winners = 0;        // players who won it at least once
    int64_t firstTryWins = 0;   // players whose first try was a win
    int64_t losses = 0;         // losing finishes
    int64_t leaves = 0;         // finishes by quitting the game
    double attemptsMedian = 0;  // tries to the first win, over the winners
    double attemptsP90 = 0;
    double secondsToWinMedian = 0;   // wall time from the first try to the first win
    int64_t dropOff = 0;        // players whose last event is at this level
};

struct DayOneReturn {
    int64_t players = 0;        // players whose first day is over (the data goes on past it)
    int64_t returned = 0;       // of them, those seen again the day after their first
};

struct FunnelReport {
    std::string store;
    int64_t players = 0;
    int64_t events = 0;
    std::vector<LevelFunnel> levels;   // level 1 first, every level up to the highest seen
    std::optional<DayOneReturn> dayOne;   // only when the events span more than a day
};

/// The funnel of `rows`, which are ordered as EventStore::FunnelRows gives them.
FunnelReport BuildFunnel(const std::vector<FunnelRow>& rows, std::string storeName);

/// The balance lab's prediction for one level, read from its balance.json.
struct LabLevel {
    int level = 0;
    double runsNeeded = 0;
    double winRate = 0;
    int seedsReached = 0;
    int seedsWon = 0;
};
/// Reads the lab's report; throws std::runtime_error naming the file and what is wrong.
std::vector<LabLevel> ReadLabReport(const std::string& path);

nlohmann::ordered_json FunnelJson(const FunnelReport& report, const std::vector<LabLevel>* lab = nullptr);
/// Players reaching each level, a bar per level.
std::string FunnelSvg(const FunnelReport& report);
/// Tries to the first win per level: the median and the 90th percentile.
std::string AttemptsSvg(const FunnelReport& report);
/// One screen of text: a line per level, and with the lab's report the levels where players
/// and the lab differ most.
std::string FunnelTable(const FunnelReport& report, const std::vector<LabLevel>* lab = nullptr);

/// Levels ordered by how far players' tries to win (and win rate) are from the lab's; the first
/// `count` with a difference.
std::vector<int> LevelsDifferingMost(const FunnelReport& report, const std::vector<LabLevel>& lab, size_t count);

}
