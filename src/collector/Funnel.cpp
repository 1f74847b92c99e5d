/*
 * Turns stored events into a report per level and renders it as JSON, SVG charts or a text table.
 * BuildFunnel walks the rows once, player by player, adds each player's tally to the level totals
 * and then works out medians and percentiles. It neither sorts nor checks the order of the rows,
 * so they must arrive grouped by player and in time order. The renderers read the finished report
 * without changing it. Predictions read by ReadLabReport can be given to the JSON and the table,
 * which set them beside the players' results.
 */
#include "collector/Funnel.h"

#include "collector/TextFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>

namespace Quarrow::Collector {
namespace {

using nlohmann::json;

// Times divided by this give a day number, so a day turns at UTC midnight, not in the player's own
// zone: 90000000 ms lies in day 1.
constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;

// Takes a copy because it sorts. An even count gives the mean of the middle two: 1, 2, 3, 10 gives
// 2.5. No values give 0.
double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The nearest-rank percentile: the smallest value that `p` of the values do not exceed.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    // Twelve values at 0.9 give ceil(10.8), the 11th smallest. The clamp keeps the rank within the
    // list before it becomes an index.
    const size_t rank = size_t(std::ceil(p * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

// One player's tally on one level. The two ToWin fields are set at the first win and mean nothing
// while won is false.
struct PlayerLevel {
    int64_t starts = 0;
    int64_t wins = 0;
    int64_t losses = 0;
    int64_t leaves = 0;
    bool won = false;
    int64_t attemptsToWin = 0;
    double secondsToWin = 0;
    std::optional<int64_t> firstStartMs;
};

struct LevelSamples {
    std::vector<double> attempts;
    std::vector<double> seconds;
};

// Puts a win back on the level that was played, so a start at 5 and the win reported as 6 both
// count for 5.
int LevelOf(const FunnelRow& r) {
    return r.event == "level_finish" && r.result == "win" && r.levelNumber > 1 ? r.levelNumber - 1 : r.levelNumber;
}

// All wins over all starts, replays included, so it is not the share of players who won; 0 when
// nothing was started.
double WinRate(const LevelFunnel& l) { return l.starts > 0 ? double(l.wins) / double(l.starts) : 0.0; }

// To a whole number of `unit`s, divided rather than multiplied back so that 0.173 prints as such.
double Round(double v, double unit) { return std::round(v / unit) / std::round(1.0 / unit); }

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The text goes into SVG markup that the dashboard inserts as HTML. Going through the input one
// character at a time keeps the & of an entity just written from being escaped again.
std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// A bar chart: one group of bars per level, one bar per series, the value above the bar.
struct BarSeries {
    std::string name;
    std::string colour;
    std::vector<double> values;   // one per level
};

std::string BarChart(const std::string& title, const std::string& yLabel, const std::vector<int>& levels,
                     const std::vector<BarSeries>& series) {
    const double width = 720, height = 360, left = 56, right = 16, top = 40, bottom = 48;
    // Starting at 1 keeps the logarithm finite and the axis above zero when the values are all 0.
    double most = 1;
    for (const auto& s : series)
        for (double v : s.values) most = std::max(most, v);
    // A round top for the axis: 1, 2 or 5 times a power of ten.
    double step = std::pow(10.0, std::floor(std::log10(most)));
    // Picks the first step that covers the largest value in five intervals. For 73 the step starts
    // at 10, which reaches just 50, and then becomes 20; axisTop is ceil(3.65) times 20, or 80.
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (most <= f * step * 5) {
            step *= f;
            break;
        }
    const double axisTop = std::ceil(most / step) * step;
    const double plotW = width - left - right, plotH = height - top - bottom;
    const size_t groups = std::max<size_t>(levels.size(), 1);
    const double groupW = plotW / double(groups);
    // The bars share 80 percent of a group, leaving a tenth free on either side. Ten levels with
    // two series give groups 64.8 wide and bars of 25.92.
    const double barW = std::max(1.0, groupW * 0.8 / double(std::max<size_t>(series.size(), 1)));
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height << "\" viewBox=\"0 0 "
        << width << ' ' << height << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg << "<text x=\"" << width / 2 << "\" y=\"22\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">"
        << Escaped(title) << "</text>\n";
    // The extra half step lets the top line be drawn even when repeated adding of a fractional
    // step lands slightly above axisTop.
    for (double v = 0; v <= axisTop + step / 2; v += step) {
        // SVG counts y downwards, so heights are taken off the bottom edge at 312: with axisTop
        // 80, the value 40 lies at 176.
        const double y = top + plotH - v / axisTop * plotH;
        svg << "<line x1=\"" << left << "\" x2=\"" << width - right << "\" y1=\"" << y << "\" y2=\"" << y
            << "\" stroke=\"#dddddd\"/>\n";
        svg << "<text x=\"" << left - 6 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">" << Number(v) << "</text>\n";
    }
    svg << "<text transform=\"translate(14," << top + plotH / 2 << ") rotate(-90)\" text-anchor=\"middle\">" << Escaped(yLabel)
        << "</text>\n";
    svg << "<text x=\"" << left + plotW / 2 << "\" y=\"" << height - 8 << "\" text-anchor=\"middle\">level</text>\n";
    // Thins the level numbers when there are many: 100 levels label every fifth, while up to 39
    // label each one, as 39 / 20 is 1.
    const size_t labelEvery = std::max<size_t>(1, groups / 20);
    for (size_t g = 0; g < levels.size(); ++g) {
        const double x0 = left + groupW * double(g) + groupW * 0.1;
        for (size_t s = 0; s < series.size(); ++s) {
            const double v = g < series[s].values.size() ? series[s].values[g] : 0.0;
            const double h = v / axisTop * plotH;
            const double x = x0 + barW * double(s);
            svg << "<rect class=\"bar\" data-level=\"" << levels[g] << "\" data-value=\"" << Number(v) << "\" x=\"" << x
                << "\" y=\"" << top + plotH - h << "\" width=\"" << barW << "\" height=\"" << h << "\" fill=\""
                << series[s].colour << "\"><title>level " << levels[g] << ", " << Escaped(series[s].name) << ": " << Number(v)
                << "</title></rect>\n";
            // Past 30 levels the figures would crowd each other; the bar's title still gives the
            // value.
            if (groups <= 30 && v > 0)
                svg << "<text x=\"" << x + barW / 2 << "\" y=\"" << top + plotH - h - 3
                    << "\" text-anchor=\"middle\" font-size=\"10\">" << Number(v) << "</text>\n";
        }
        if (g % labelEvery == 0)
            svg << "<text x=\"" << x0 + groupW * 0.4 << "\" y=\"" << top + plotH + 16 << "\" text-anchor=\"middle\">" << levels[g]
                << "</text>\n";
    }
    svg << "<line x1=\"" << left << "\" x2=\"" << left << "\" y1=\"" << top << "\" y2=\"" << top + plotH
        << "\" stroke=\"#333333\"/>\n";
    svg << "<line x1=\"" << left << "\" x2=\"" << width - right << "\" y1=\"" << top + plotH << "\" y2=\"" << top + plotH
        << "\" stroke=\"#333333\"/>\n";
    for (size_t s = 0; s < series.size() && series.size() > 1; ++s) {
        const double x = width - right - 150, y = top + 4 + 16 * double(s);
        svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"12\" height=\"12\" fill=\"" << series[s].colour << "\"/>\n";
        svg << "<text x=\"" << x + 18 << "\" y=\"" << y + 10 << "\">" << Escaped(series[s].name) << "</text>\n";
    }
    if (levels.empty())
        svg << "<text x=\"" << width / 2 << "\" y=\"" << top + plotH / 2 << "\" text-anchor=\"middle\" fill=\"#888888\">"
            << "no events yet</text>\n";
    svg << "</svg>\n";
    return svg.str();
}

std::vector<int> LevelNumbers(const FunnelReport& r) {
    std::vector<int> out;
    for (const auto& l : r.levels) out.push_back(l.level);
    return out;
}

const LabLevel* LabFor(const std::vector<LabLevel>& lab, int level) {
    for (const auto& l : lab)
        if (l.level == level) return &l;
    return nullptr;
}

}

// Rows first become one PlayerLevel per level for the current player, and these are then added to
// the level totals. Keeping the player's tally apart lets players, winners and first-try wins
// count people while starts and wins count events.
FunnelReport BuildFunnel(const std::vector<FunnelRow>& rows, std::string storeName) {
    FunnelReport report;
    report.store = std::move(storeName);
    report.events = int64_t(rows.size());
    std::map<int, LevelFunnel> levels;
    std::map<int, LevelSamples> samples;
    int64_t firstMs = 0, lastMs = 0;
    struct Days {
        int64_t first = 0;
        bool returned = false;
    };
    std::vector<Days> playerDays;
    // Each round takes one run of rows with the same player. A player split over two runs would
    // count as two, and rows out of time order would upset the count of tries before a win.
    for (size_t begin = 0; begin < rows.size();) {
        size_t end = begin;
        while (end < rows.size() && rows[end].player == rows[begin].player) ++end;
        ++report.players;
        std::map<int, PlayerLevel> mine;
        Days days{rows[begin].timeMs / kDayMs, false};
        int lastLevel = 0;
        for (size_t i = begin; i < end; ++i) {
            const FunnelRow& r = rows[i];
            // The very first row sets both ends; left at 0, firstMs would stay at 1970.
            if (report.players == 1 && i == begin) firstMs = lastMs = r.timeMs;
            firstMs = std::min(firstMs, r.timeMs);
            lastMs = std::max(lastMs, r.timeMs);
            // Just the next UTC day counts: for a player first seen on day 10, an event on day 11
            // is a return and one on day 12 is not.
            if (r.timeMs / kDayMs == days.first + 1) days.returned = true;
            const int level = LevelOf(r);
            lastLevel = level;
            PlayerLevel& p = mine[level];
            if (r.event == "level_start") {
                ++p.starts;
                if (!p.firstStartMs) p.firstStartMs = r.timeMs;
                continue;
            }
            if (r.result == "win") {
                ++p.wins;
                // Later wins of the same level raise wins but leave the tries and seconds of the
                // first win as they were.
                if (!p.won) {
                    p.won = true;
                    p.attemptsToWin = std::max<int64_t>(p.starts, 1);
                    // Measured from the first start, so lost tries and pauses are included: starts
                    // at 10 s and 40 s with a win at 70 s give two tries and 60 seconds. A win
                    // with no start on record gives one try and 0 seconds.
                    p.secondsToWin = p.firstStartMs ? double(r.timeMs - *p.firstStartMs) / 1000.0 : 0.0;
                }
            } else if (r.result == "lose") {
                ++p.losses;
            } else {
                ++p.leaves;
            }
        }
        for (const auto& [level, p] : mine) {
            LevelFunnel& l = levels[level];
            l.level = level;
            // Counts who started the level; a player known here by a finish alone adds to the
            // outcomes but not to players.
            if (p.starts > 0) ++l.players;
            l.starts += p.starts;
            l.wins += p.wins;
            l.losses += p.losses;
            l.leaves += p.leaves;
            if (p.won) {
                ++l.winners;
                if (p.attemptsToWin == 1) ++l.firstTryWins;
                samples[level].attempts.push_back(double(p.attemptsToWin));
                samples[level].seconds.push_back(p.secondsToWin);
            }
        }
        // Taken from the player's last event, so each player adds one to a single level. Someone
        // who wins 5 and stops is counted at 5, not at 6.
        levels[lastLevel].level = lastLevel;
        ++levels[lastLevel].dropOff;
        playerDays.push_back(days);
        begin = end;
    }
    // Gaps are filled with zero rows so that the list runs from 1 without holes: events on levels
    // 1 and 4 give four entries. Numbers below 1 are not reported.
    const int highest = levels.empty() ? 0 : levels.rbegin()->first;
    for (int level = 1; level <= highest; ++level) {
        LevelFunnel l = levels.count(level) ? levels[level] : LevelFunnel{};
        l.level = level;
        const LevelSamples& s = samples[level];
        l.attemptsMedian = Median(s.attempts);
        l.attemptsP90 = Percentile(s.attempts, 0.9);
        l.secondsToWinMedian = Round(Median(s.seconds), 0.001);
        report.levels.push_back(l);
    }
    // dayOne stays empty while the rows span a single UTC day, as nobody could have come back yet.
    if (!rows.empty() && lastMs / kDayMs > firstMs / kDayMs) {
        DayOneReturn d;
        const int64_t lastDay = lastMs / kDayMs;
        for (const Days& p : playerDays)
            if (p.first < lastDay) {
                ++d.players;
                if (p.returned) ++d.returned;
            }
        report.dayOne = d;
    }
    return report;
}

// A level must have a whole "level" number; the other fields read as 0 when missing or not
// numeric. Errors carry the --balance option so that the user sees which input failed.
std::vector<LabLevel> ReadLabReport(const std::string& path) {
    std::string text;
    try {
        text = ReadTextFile(path);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("--balance ") + e.what() + "; quarrow balance --out DIR writes DIR/balance.json");
    }
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("levels") || !j["levels"].is_array())
        throw std::runtime_error("--balance " + path + ": not a balance lab report (no \"levels\" list)");
    std::vector<LabLevel> out;
    for (const auto& l : j["levels"]) {
        if (!l.is_object() || !l.contains("level") || !l["level"].is_number_integer())
            throw std::runtime_error("--balance " + path + ": a level without its \"level\" number");
        LabLevel x;
        x.level = l["level"].get<int>();
        auto number = [&](const char* key) { return l.contains(key) && l[key].is_number() ? l[key].get<double>() : 0.0; };
        x.runsNeeded = number("runsNeeded");
        x.winRate = number("winRate");
        x.seedsReached = int(number("seedsReached"));
        x.seedsWon = int(number("seedsWon"));
        out.push_back(x);
    }
    return out;
}

std::vector<int> LevelsDifferingMost(const FunnelReport& report, const std::vector<LabLevel>& lab, size_t count) {
    std::vector<std::pair<double, int>> scored;
    for (const auto& l : report.levels) {
        const LabLevel* p = LabFor(lab, l.level);
        if (!p || l.players == 0) continue;
        // Tries relative to the lab's, plus the gap in win rate: both are 0 when players do as predicted.
        // A level nobody won differs fully when the lab's player won it, not at all when neither did.
        const double tries = l.winners > 0 && p->seedsWon > 0
                                 ? std::abs(l.attemptsMedian - p->runsNeeded) / std::max(1.0, p->runsNeeded)
                                 : (l.winners > 0) != (p->seedsWon > 0) ? 1.0 : 0.0;
        // A median of 3 tries against the lab's 2 gives 0.5, and win rates of 0.4 and 0.6 add 0.2,
        // for a score of 0.7.
        const double score = tries + std::abs(WinRate(l) - p->winRate);
        // Leaves out levels that match, with room for rounding error, so an empty result means
        // that no compared level differed.
        if (score > 1e-9) scored.push_back({score, l.level});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<int> out;
    for (size_t i = 0; i < scored.size() && i < count; ++i) out.push_back(scored[i].second);
    return out;
}

// ordered_json keeps the keys in the order written here, and the dashboard script reads them by
// name. A null lab leaves out "lab" and "differMost"; "dayOneReturn" is left out when the report
// has none.
nlohmann::ordered_json FunnelJson(const FunnelReport& r, const std::vector<LabLevel>* lab) {
    using json = nlohmann::ordered_json;
    json levels = json::array();
    for (const auto& l : r.levels) {
        json x = {{"level", l.level},
                  {"players", l.players},
                  {"starts", l.starts},
                  {"wins", l.wins},
                  {"firstTryWins", l.firstTryWins},
                  {"losses", l.losses},
                  {"leaves", l.leaves},
                  {"attemptsToWin", {{"median", l.attemptsMedian}, {"p90", l.attemptsP90}}},
                  {"secondsToWin", {{"median", l.secondsToWinMedian}}},
                  {"dropOff", l.dropOff},
                  {"winners", l.winners},
                  {"winRate", Round(WinRate(l), 0.001)}};
        if (lab)
            if (const LabLevel* p = LabFor(*lab, l.level))
                x["lab"] = {{"runsNeeded", p->runsNeeded},
                            {"winRate", p->winRate},
                            {"seedsReached", p->seedsReached},
                            {"seedsWon", p->seedsWon}};
        levels.push_back(std::move(x));
    }
    json j = {{"store", r.store}, {"players", r.players}, {"events", r.events}, {"levels", levels}};
    if (r.dayOne)
        j["dayOneReturn"] = {{"players", r.dayOne->players},
                             {"returned", r.dayOne->returned},
                             {"rate", r.dayOne->players ? Round(double(r.dayOne->returned) / double(r.dayOne->players), 0.001) : 0.0}};
    if (lab) j["differMost"] = LevelsDifferingMost(r, *lab, 5);
    return j;
}

std::string FunnelSvg(const FunnelReport& r) {
    BarSeries reached{"players", "#3a86ff", {}};
    for (const auto& l : r.levels) reached.values.push_back(double(l.players));
    return BarChart("Players reaching each level", "players", LevelNumbers(r), {reached});
}

// Levels nobody won have both values at 0 and so show bars of no height.
std::string AttemptsSvg(const FunnelReport& r) {
    BarSeries median{"median", "#ff8c42", {}}, p90{"90th percentile", "#c9184a", {}};
    for (const auto& l : r.levels) {
        median.values.push_back(l.attemptsMedian);
        p90.values.push_back(l.attemptsP90);
    }
    return BarChart("Tries to the first win", "tries", LevelNumbers(r), {median, p90});
}

std::string FunnelTable(const FunnelReport& r, const std::vector<LabLevel>* lab) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "Funnel of %s: %lld players, %lld events\n", r.store.c_str(),
                  static_cast<long long>(r.players), static_cast<long long>(r.events));
    out += line;
    std::snprintf(line, sizeof line, "%5s %7s %7s %7s %8s %7s %6s %7s %6s %8s %7s%s\n", "level", "players", "starts", "wins",
                  "1st-try", "losses", "left", "tries", "p90", "win-sec", "dropoff", lab ? "   lab-tries lab-win%" : "");
    out += line;
    for (const auto& l : r.levels) {
        std::snprintf(line, sizeof line, "%5d %7lld %7lld %7lld %8lld %7lld %6lld %7.1f %6.0f %8.1f %7lld", l.level,
                      static_cast<long long>(l.players), static_cast<long long>(l.starts), static_cast<long long>(l.wins),
                      static_cast<long long>(l.firstTryWins), static_cast<long long>(l.losses),
                      static_cast<long long>(l.leaves), l.attemptsMedian, l.attemptsP90, l.secondsToWinMedian,
                      static_cast<long long>(l.dropOff));
        out += line;
        if (lab)
            if (const LabLevel* p = LabFor(*lab, l.level)) {
                // With no lab win there is no number of tries to show, so a dash of the same width
                // keeps the columns aligned.
                if (p->seedsWon > 0) std::snprintf(line, sizeof line, "   %9.1f %7.1f", p->runsNeeded, p->winRate * 100.0);
                else std::snprintf(line, sizeof line, "   %9s %7.1f", "-", p->winRate * 100.0);
                out += line;
            }
        out += '\n';
    }
    if (r.dayOne) {
        std::snprintf(line, sizeof line, "Day-1 return: %lld of %lld players\n", static_cast<long long>(r.dayOne->returned),
                      static_cast<long long>(r.dayOne->players));
        out += line;
    }
    if (lab) {
        const auto most = LevelsDifferingMost(r, *lab, 5);
        if (most.empty()) {
            out += "Players did as the lab predicted on every level they reached.\n";
        } else {
            out += "Levels where players differ most from the lab:";
            for (int level : most) out += " " + std::to_string(level);
            out += '\n';
        }
    }
    return out;
}

}
