/*
 * Turns a finished LabReport into text: a JSON document, two SVG charts and a plain table. Nothing
 * is measured here; each renderer only reads the report and returns a string, and they share no
 * state. WriteReport makes the folder, then renders and writes the JSON and the charts, while
 * Summary is only returned to its caller. A value the lab could not establish must not look like a
 * number, so it becomes null in the JSON, a dash or a word in the table, and a mark or a gap in
 * the strength chart.
 */
#include "balance/BalanceReport.h"

#include "balance/SvgPlot.h"
#include "engine/core/Files.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace Quarrow::Balance {

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// JSON has no infinity, so a non-finite value becomes null. Analyse gives such a median when too
// many seeds never won: runs of 3, 5, infinity and infinity have the median (5 + infinity) / 2.
Json Finite(double v) { return std::isfinite(v) ? Json(v) : Json(); }

double Rounded(double v, double unit) { return std::round(v / unit) * unit; }

// A system error is rethrown with the path in its message; other exceptions pass through
// unchanged.
void WriteFile(const fs::path& path, const std::string& text) {
    try {
        engine::files::WriteAtomically(path.string(), text);
    } catch (const std::system_error& e) {
        throw std::runtime_error("cannot write " + path.string() + ": " + e.what());
    }
}

}

// Keys come out in the order they are inserted here, because Json is the ordered variant. A level
// no seed reached still has zeros for its medians, so a reader must check seedsReached before
// using them.
std::string ReportJson(const LabReport& r) {
    Json levels = Json::array();
    for (const LevelSummary& s : r.levels)
        levels.push_back({{"level", s.level},
                          {"requiredStrength", s.requiredStrength ? Json(*s.requiredStrength) : Json()},
                          {"providedStrength", s.providedStrength},
                          {"runsNeeded", Finite(s.runsNeeded)},
                          {"coinsOnArrival", s.coinsOnArrival},
                          {"coinsPerLostRun", s.coinsPerLostRun ? Json(Rounded(*s.coinsPerLostRun, 0.1)) : Json()},
                          {"winSeconds", Rounded(s.winSeconds, 0.01)},
                          {"winRate", Rounded(s.winRate, 0.001)},
                          {"seedsReached", s.seedsReached},
                          {"seedsWon", s.seedsWon}});
    Json stalls = Json::array();
    for (const Stall& s : r.stalls) stalls.push_back({{"level", s.level}, {"kind", s.kind}, {"message", s.message}});
    Json economies = Json::array();
    for (const EconomyResult& e : r.economies)
        economies.push_back({{"seed", e.seed}, {"runsPlayed", e.runsPlayed}, {"upgradeVisits", e.upgradeVisits},
                             {"seconds", Rounded(e.wallSeconds, 0.001)}, {"levelAfterRun", e.levelAfterRun}});
    Json j;
    j["levelCount"] = r.levelCount;
    // The price written is the one in force: a setting of 0 is resolved to the shipped price, as
    // Analyse does when it looks for grinds.
    j["settings"] = {{"runs", r.settings.runs},
                     {"seeds", r.settings.seeds},
                     {"firstSeed", r.settings.firstSeed},
                     {"maxRetries", r.settings.maxRetries},
                     {"easierMargin", r.settings.easierMargin},
                     {"catchUpLosses", r.settings.catchUpLosses},
                     {"upgradePrice", r.settings.upgradePrice > 0 ? r.settings.upgradePrice : ShippedUpgradePrice()},
                     {"profile", std::string(r.settings.profile.name)},
                     {"library", r.settings.libraryPath.empty() ? Json("shipped") : Json(r.settings.libraryPath)}};
    j["levels"] = levels;
    j["stalls"] = stalls;
    Json grinds = Json::array();
    for (const Stall& s : r.grinds) grinds.push_back({{"level", s.level}, {"message", s.message}});
    j["grinds"] = grinds;
    j["economies"] = economies;
    j["runsPlayed"] = r.runsPlayed;
    j["wallSeconds"] = Rounded(r.wallSeconds, 0.001);
    j["levelsPerSecond"] = Rounded(r.levelsPerSecond, 0.01);
    return j.dump(2) + "\n";
}

std::string StrengthPlot(const LabReport& r) {
    SvgPlot plot;
    plot.title = "Strength needed and strength the economy gives";
    plot.xLabel = "level";
    plot.yLabel = "main row, shots per second";
    // The ladder runs from a strength of 8 (0,2,4,2,0) to 320 (five 64s), so a linear axis would
    // flatten the early levels.
    plot.logY = true;
    SvgPlot::Series required{"needed to win", "#e4572e", {}}, provided{"economy gives", "#2e86de", {}};
    for (const LevelSummary& s : r.levels) {
        if (s.requiredStrength) required.points.push_back({double(s.level), double(*s.requiredStrength)});
        else plot.marks.push_back({double(s.level), 0.0});
        // An unreached level has a provided strength of 0 only because its median is empty, so it
        // gets no point.
        if (s.seedsReached > 0) provided.points.push_back({double(s.level), double(s.providedStrength)});
    }
    plot.series = {required, provided};
    return plot.Render();
}

std::string ProgressPlot(const LabReport& r) {
    static const char* kColours[] = {"#2e86de", "#e4572e", "#17a589", "#8e44ad", "#f39c12", "#34495e", "#c0392b", "#16a085"};
    SvgPlot plot;
    plot.title = "Levels reached as the runs go by";
    plot.xLabel = "runs played";
    plot.yLabel = "level reached";
    for (size_t i = 0; i < r.economies.size(); ++i) {
        const EconomyResult& e = r.economies[i];
        // Colours repeat after the eighth seed.
        SvgPlot::Series line{"seed " + std::to_string(e.seed), kColours[i % std::size(kColours)], {}, false};
        line.points.push_back({0.0, 0.0});
        // Run indexes start at 0 but the axis counts runs played: levels 0, 1, 1 after three runs
        // give (1,0), (2,1), (3,1). A flat stretch is runs that won no new level.
        for (size_t run = 0; run < e.levelAfterRun.size(); ++run) line.points.push_back({double(run + 1), double(e.levelAfterRun[run])});
        plot.series.push_back(line);
    }
    return plot.Render();
}

std::string Summary(const LabReport& r) {
    std::string out;
    char line[256];
    // The run count includes the strength search, and the seconds are the whole lab's, while the
    // rate divides by the economies' summed time alone; one cannot be derived from the others.
    std::snprintf(line, sizeof line, "Balance of %d levels: %zu seeds, %d runs in %.1f s (%.1f levels simulated per second per core)\n",
                  r.levelCount, r.economies.size(), r.runsPlayed, r.wallSeconds, r.levelsPerSecond);
    out += line;
    out += "level  needs  gets  runs  coins  win s  win rate\n";
    for (const LevelSummary& s : r.levels) {
        const std::string needs = s.requiredStrength ? std::to_string(*s.requiredStrength) : "-";
        // Unreached is tested first, since its empty median is a finite 0 and would print as "0".
        // A median of 2.5 runs prints as 3.
        const std::string runs = s.seedsReached == 0 ? "-" : std::isfinite(s.runsNeeded) ? std::to_string(int(std::lround(s.runsNeeded))) : "stuck";
        std::snprintf(line, sizeof line, "%5d  %5s  %4d  %4s  %5.0f  %5.1f  %7.0f%%\n", s.level, needs.c_str(), s.providedStrength,
                      runs.c_str(), s.coinsOnArrival, s.winSeconds, s.winRate * 100.0);
        out += line;
    }
    if (r.stalls.empty()) out += "No stalls.\n";
    else {
        out += std::to_string(r.stalls.size()) + (r.stalls.size() == 1 ? " stall:\n" : " stalls:\n");
        // Messages are appended directly, so the size of `line` does not cut them.
        for (const Stall& s : r.stalls) out += "  " + s.message + "\n";
    }
    if (!r.grinds.empty()) {
        out += std::to_string(r.grinds.size()) + (r.grinds.size() == 1 ? " level to grind:\n" : " levels to grind:\n");
        for (const Stall& s : r.grinds) out += "  " + s.message + "\n";
    }
    return out;
}

void PrepareReportFolder(const std::string& dir) {
    std::error_code ec;
    // symlink_status sees the link itself and status follows it: a link to a folder passes, while
    // a link that leads nowhere is refused like a file. A missing path goes on to be created.
    if (fs::exists(fs::symlink_status(dir, ec)) && !fs::is_directory(fs::status(dir, ec)))
        throw std::runtime_error("the report folder " + dir + " is a file; name a folder (it is made when missing)");
    try {
        engine::files::MakeFolders(dir);
    } catch (const std::system_error& e) {
        throw std::runtime_error("cannot make the report folder " + dir + ": " + e.what());
    }
}

// The folder comes first because the writes need it. An exception stops the sequence and leaves
// the files already written in place.
void WriteReport(const LabReport& report, const std::string& dir) {
    PrepareReportFolder(dir);
    WriteFile(fs::path(dir) / "balance.json", ReportJson(report));
    WriteFile(fs::path(dir) / "strength.svg", StrengthPlot(report));
    WriteFile(fs::path(dir) / "progress.svg", ProgressPlot(report));
}

}
