#pragma once
// The difficulty curve the designers want (data/curve.json): for ranges of levels, the bands
// the balance lab's measurements of the `average` player must fall in. `quarrow balance --tune`
// fits the levels into them; the lab names every level that falls outside.
//
//   {"bands": [
//     {"levels": [5, 60], "firstTryWinRate": [0.6, 0.85], "bossFirstTryWinRate": [0.6, 0.72],
//      "mostRunsNeeded": 3, "seconds": [30, 60], "strengthOverNeeded": [1.0, 1.6]}
//   ]}
//
// Optional per band: `bossFirstTryWinRate` (boss levels sit lower in the band: a sawtooth),
// `needsUpgrade` (true: the first-run main row must not be enough), `bigBreakWithin` (seconds
// of game time by which a wall of blocks stands in reach, so something big breaks early),
// `catchUpLosses` (no grind: the coins of this many lost runs buy the blocks between the strength
// the economy arrives with and the strength the level needs).
//
// Optional at the top: `excused`, a list of {"level": N, "field": F, "why": "..."}: misses the
// designers accept for now, each with its reason (F is a band field, or "reached").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quarrow::Balance {

struct Band {
    double low = 0.0;
    double high = 0.0;
    bool Holds(double v) const { return v >= low && v <= high; }
    double Middle() const { return (low + high) / 2.0; }
};

struct CurveBand {
    int firstLevel = 1;                        // one-based, both ends included
    int lastLevel = 1;
    Band firstTryWinRate;                      // share of first tries won, 0 to 1
    std::optional<Band> bossFirstTryWinRate;   // the same for levels ending with a boss
    int mostRunsNeeded = 1;                    // median runs a level may take
    Band seconds;                              // length of a won run, seconds of game time
    Band strengthOverNeeded;                   // the economy's strength over the strength needed
    bool needsUpgrade = false;
    std::optional<double> bigBreakWithin;      // seconds
    std::optional<int> catchUpLosses;          // lost runs whose coins buy what the level needs
};

/// A miss the designers accept for now, with the reason: the check names it as excused and
/// does not fail on it.
struct Excuse {
    int level = 0;
    std::string field;                         // a band field: "firstTryWinRate", "catchUpLosses", ...
    std::string why;
};

struct TargetCurve {
    std::vector<CurveBand> bands;              // in level order, never overlapping
    std::vector<Excuse> excused;

    const Excuse* ExcuseOf(int level, std::string_view field) const;

    /// The band of `level` (one-based), or none when no band covers it.
    const CurveBand* BandOf(int level) const;
};

/// From a file's whole text; throws Content::ContentFileError naming the file and the field
/// (`bands[1].seconds: expected [low, high] with low <= high, found [60, 30]`).
TargetCurve ParseTargetCurve(std::string_view text, const std::string& fileName = "curve.json");
TargetCurve LoadTargetCurve(const std::string& path);

}
