#include "balance/CurveTuner.h"

#include "authoring/EditorHost.h"
#include "authoring/EditorSession.h"
#include "authoring/LevelEditor.h"
#include "balance/Workers.h"
#include "content/LibraryFiles.h"
#include "content/detail/Json.h"
#include "content/ShippedLibraries.h"
#include "engine/core/Application.h"
#include "engine/core/World.h"
#include "authoring/EditorScene.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace Quarrow::Balance {

namespace {

using Json = nlohmann::ordered_json;
using Data::LevelData;

constexpr int32_t kFirstRunStrength = 8;    // the main row a new player starts with: 2, 4, 2
constexpr double kRunSpeed = 8.0;           // road units a second the character runs
constexpr int kShortestShippedRoad = 100;   // below this a level is over before it has begun

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

std::string Fixed(double v, int digits) {
    char out[32];
    std::snprintf(out, sizeof out, "%.*f", digits, v);
    return out;
}

std::string BandText(const Band& b, int digits) { return Fixed(b.low, digits) + " to " + Fixed(b.high, digits); }

int RoundHalfEven(double v) {
    const double r = std::nearbyint(v);   // the default rounding mode: half to even
    return int(std::clamp(r, -2147483648.0, 2147483647.0));
}

const Band& WinBand(const CurveBand& band, bool boss) {
    return boss && band.bossFirstTryWinRate ? *band.bossFirstTryWinRate : band.firstTryWinRate;
}

// The distance along the road of the nearest row of four or more blocks (a wall), in road units.
std::optional<double> FirstWall(const LevelData& level) {
    std::map<float, int> rows;
    for (const auto& b : level.blocks) ++rows[b.distanceInPercent];
    for (const auto& [percent, count] : rows)
        if (count >= 4) return double(percent) * level.levelSize;
    return std::nullopt;
}

// Roads made `size` long by the level editor's own resize, on a copy of the library in the
// data folder: the editor keeps everything at its percent along the road.
Level::LevelLibrary ResizeRoadsHere(const Level::LevelLibrary& library, const std::map<int, int>& sizes) {
    namespace fs = std::filesystem;
    const fs::path file = fs::path(engine::Application::persistentDataPath()) / "tune-resize.json";
    Content::SaveLevelLibrary(library, file);
    std::string failure;
    Authoring::EditorHost::Reset();
    Authoring::EditorHost::SetLibraryPath(file);
    {
        engine::World world;
        world.LoadScene(Scenes::kEditorSceneIndex);
        world.Step();
        Authoring::EditorSession* session = Authoring::EditorHost::session();
        auto button = [](void (LevelEditor::*operation)()) {
            const auto buttons = LevelEditor::Buttons();
            for (size_t i = 0; i < buttons.size(); ++i)
                if (buttons[i].operation == operation) return int(i);
            return -1;
        };
        if (!session || session->status().error) failure = session ? session->status().text : "no editing scene";
        for (auto it = sizes.begin(); failure.empty() && it != sizes.end(); ++it) {
            // Plain copies: a lambda may not take a structured binding with this toolchain's
            // clang (the web build's).
            const auto index = it->first;
            const auto size = it->second;
            const bool done = session->Change("levelToLoad", [&](LevelEditor& e) { e.levelToLoad = index; }) &&
                              session->Press(button(&LevelEditor::LoadLevel)) && (world.Step(), true) &&
                              session->Change("mapSize", [&](LevelEditor& e) { e.mapSize = size; }) &&
                              session->Press(button(&LevelEditor::ResizeSpline)) && (world.Step(), true) &&
                              session->Change("saveIntoLevelId", [&](LevelEditor& e) {
                                  e.resaveLevel = true;
                                  e.saveIntoLevelId = index;
                              }) &&
                              session->Press(button(&LevelEditor::SaveLevel));
            world.Step();
            if (!done) failure = "level " + std::to_string(index + 1) + ": " + session->status().text;
        }
        if (failure.empty() && session->unsaved() && !session->Save()) failure = session->status().text;
    }
    Authoring::EditorHost::Reset();
    if (!failure.empty()) {
        std::error_code ec;
        fs::remove(file, ec);
        throw std::runtime_error("the level editor could not resize a road: " + failure);
    }
    Level::LevelLibrary resized = Content::LoadLevelLibrary(file);
    std::error_code ec;
    fs::remove(file, ec);
    return resized;
}

// The same in a worker, which has a private data folder of its own and keeps the editor's
// log lines off the terminal.
Level::LevelLibrary ResizeRoads(const Level::LevelLibrary& library, const std::map<int, int>& sizes, bool progress) {
    const std::vector<Job> job{{"resizing roads", [&](const std::function<void()>&) {
                                    return Json(Content::FormatLevelLibrary(ResizeRoadsHere(library, sizes))).dump();
                                }}};
    const std::string text = Json::parse(RunJobs(job, 1, progress).front()).get<std::string>();
    Level::LevelLibrary resized = Content::ParseLevelLibrary(text, "the resized library");
    // The editor saves a level with a levelPercent of 0 for the designer to set again: the
    // tuner is that designer, and puts back what the level had.
    for (const auto& [index, size] : sizes) resized.Levels[size_t(index)].levelPercent = library.Levels[size_t(index)].levelPercent;
    return resized;
}

Json ArrivalsJson(const EconomyResult& e, const std::map<int, std::string>& arrivals) {
    Json levels = Json::array();
    for (const LevelVisit& v : e.levels)
        levels.push_back({{"level", v.level}, {"runs", v.runs}, {"wins", v.wins}, {"strength", v.strength}, {"winSeconds", v.winSeconds},
                          {"firstWon", v.runs >= 1 && v.wins >= 1 && v.runs == 1 ? 1 : 0}, {"losses", v.losses},
                          {"lostRunCoins", v.lostRunCoins}});
    Json snapshots = Json::object();
    for (const auto& [level, progress] : arrivals) snapshots[std::to_string(level)] = progress;
    return {{"levels", levels}, {"arrivals", snapshots}};
}

// What a round of changes did to one level, so that the next round steps less when it overshot.
struct Step {
    double gain = 1.2;
    int lastSign = 0;
};

}

double LevelFigures::StrengthOverNeeded() const {
    return needed && *needed > 0 ? double(provided) / double(*needed) : HUGE_VAL;
}

// The least hit points that still show 1 to a gun at the modifier `percent`.
int LeastShown(float percent) {
    int hp = 1;
    while (hp < 1000000 && std::nearbyint(float(hp) * percent) < 1.0f) ++hp;
    return hp;
}

bool KeepShippingRules(Level::LevelLibrary& library) {
    bool changed = false;
    int crowdBefore = 6;   // a crowd enemy takes several hits even from the weakest gun
    for (LevelData& level : library.Levels) {
        const int least = LeastShown(level.levelPercent);
        for (auto& block : level.blocks)
            if (block.hp < least) {
                block.hp = least;
                changed = true;
            }
        if (level.endGameType == LevelData::EndGameType::crowd && level.crowdData) {
            int& hp = level.crowdData->hp;
            auto shown = [&](int h) { return int(std::nearbyint(float(h) * level.levelPercent)); };
            while (shown(hp) < crowdBefore && hp < 1000000) {
                ++hp;
                changed = true;
            }
            crowdBefore = std::max(crowdBefore, shown(hp));
        }
    }
    return changed;
}

void ScaleBlockHp(LevelData& level, double factor) {
    for (auto& block : level.blocks) block.hp = std::max(1, RoundHalfEven(double(block.hp) * factor));
}

std::vector<LevelFigures> MeasureCurve(const LabSettings& lab, int trials) {
    const auto library = Content::ShippedLevelLibrary();
    const int levelCount = int(library->Levels.size());
    if (levelCount == 0) throw std::runtime_error("the level library has no levels");
    const int workers = lab.workers > 0 ? lab.workers : DefaultWorkers(std::max(lab.seeds, levelCount));

    // The economies, each keeping the progress it arrived at every level with.
    std::vector<Job> economies;
    for (int s = 0; s < lab.seeds; ++s) {
        const uint64_t seed = lab.firstSeed + uint64_t(s);
        economies.push_back({"economy of seed " + std::to_string(seed), [seed, &lab, levelCount](const std::function<void()>& tick) {
                                 std::map<int, std::string> arrivals;
                                 const EconomyResult e = PlayEconomy(seed, lab.runs, levelCount, tick, lab.profile, &arrivals, lab.upgradePrice);
                                 return ArrivalsJson(e, arrivals).dump();
                             }});
    }
    std::vector<Json> played;
    for (const std::string& text : RunJobs(economies, workers, lab.progress)) played.push_back(Json::parse(text));

    // More first tries from the same arrivals, and the strength each level needs.
    std::vector<Job> jobs;
    for (int level = 1; level <= levelCount; ++level) {
        std::vector<std::string> arrivals;
        for (const Json& e : played) {
            const auto& a = e.at("arrivals");
            if (a.contains(std::to_string(level))) arrivals.push_back(a.at(std::to_string(level)).get<std::string>());
        }
        jobs.push_back({"first tries of level " + std::to_string(level), [arrivals, level, trials, &lab](const std::function<void()>& tick) {
                            Json wins = Json::array(), seconds = Json::array(), lostRunCoins = Json::array();
                            for (size_t s = 0; s < arrivals.size(); ++s)
                                for (int t = 0; t < trials; ++t) {
                                    double time = 0.0;
                                    int coins = 0;
                                    const uint64_t seed = lab.firstSeed * 7919ull + uint64_t(level) * 104729ull + s * 131ull + uint64_t(t) + 1;
                                    const bool won = ReplayFirstTry(arrivals[s], seed, lab.profile, time, &coins);
                                    wins.push_back(won ? 1 : 0);
                                    if (won) seconds.push_back(time);
                                    else lostRunCoins.push_back(coins);
                                    tick();
                                }
                            return Json{{"wins", wins}, {"seconds", seconds}, {"lostRunCoins", lostRunCoins}}.dump();
                        }});
        jobs.push_back({"strength of level " + std::to_string(level), [level, &lab](const std::function<void()>& tick) {
                            const RequiredStrength r = FindRequiredStrength(level, lab.firstSeed, tick, lab.profile);
                            return Json{{"row", r.row ? Json(StrengthOf(*r.row)) : Json()}}.dump();
                        }});
    }
    const std::vector<std::string> results = RunJobs(jobs, workers, lab.progress);

    std::vector<LevelFigures> figures;
    for (int level = 1; level <= levelCount; ++level) {
        LevelFigures f;
        f.level = level;
        f.boss = library->Levels[size_t(level - 1)].endGameType == LevelData::EndGameType::boss;
        int won = 0, tries = 0;
        std::vector<double> runs, seconds, strength, lostRunCoins;
        for (const Json& e : played)
            for (const Json& v : e.at("levels")) {
                if (v.at("level").get<int>() != level) continue;
                ++tries;
                won += v.at("firstWon").get<int>();
                runs.push_back(v.at("wins").get<int>() > 0 ? v.at("runs").get<double>() : HUGE_VAL);
                strength.push_back(v.at("strength").get<double>());
                if (v.at("losses").get<int>() > 0) lostRunCoins.push_back(v.at("lostRunCoins").get<double>() / v.at("losses").get<int>());
                if (v.at("wins").get<int>() > 0) seconds.push_back(v.at("winSeconds").get<double>());
            }
        const Json trial = Json::parse(results[size_t(level - 1) * 2]);
        for (const Json& w : trial.at("wins")) {
            ++tries;
            won += w.get<int>();
        }
        for (const Json& s : trial.at("seconds")) seconds.push_back(s.get<double>());
        for (const Json& c : trial.at("lostRunCoins")) lostRunCoins.push_back(c.get<double>());
        if (!lostRunCoins.empty()) f.coinsPerLostRun = Median(lostRunCoins);
        const Json needed = Json::parse(results[size_t(level - 1) * 2 + 1]);
        f.firstTries = tries;
        f.firstTryWinRate = tries > 0 ? double(won) / tries : 0.0;
        f.runsNeeded = runs.empty() ? HUGE_VAL : Median(runs);
        f.seconds = Median(seconds);
        f.provided = int32_t(std::lround(Median(strength)));
        if (!needed.at("row").is_null()) f.needed = needed.at("row").get<int32_t>();
        figures.push_back(f);
    }
    return figures;
}

TargetCurve NarrowedCurve(const TargetCurve& curve, double margin) {
    TargetCurve inner = curve;
    auto narrow = [](Band& b, double by, double least, double most) {
        if (by <= 0.0 || b.high - b.low < 4.0 * by) return;
        if (b.low > least) b.low += by;
        if (b.high < most) b.high -= by;
    };
    for (CurveBand& band : inner.bands) {
        narrow(band.firstTryWinRate, margin, 0.0, 1.0);
        if (band.bossFirstTryWinRate) narrow(*band.bossFirstTryWinRate, margin, 0.0, 1.0);
        narrow(band.seconds, margin * 20.0, 0.0, HUGE_VAL);
        const double factor = 1.0 + 2.0 * margin;
        Band& ratio = band.strengthOverNeeded;
        if (margin > 0.0 && ratio.low > 0.0 && ratio.high / ratio.low >= factor * factor * 1.2) {
            ratio.low *= factor;
            ratio.high /= factor;
        }
    }
    return inner;
}

std::vector<CurveMiss> CheckCurve(const TargetCurve& curve, const Level::LevelLibrary& library, const std::vector<LevelFigures>& figures,
                                  int32_t upgradePrice, std::vector<CurveMiss>* excusedOut) {
    const int32_t price = upgradePrice > 0 ? upgradePrice : ShippedUpgradePrice();
    std::vector<CurveMiss> misses, excused;
    for (const LevelFigures& f : figures) {
        const CurveBand* band = curve.BandOf(f.level);
        if (!band) continue;
        const std::string name = "level " + std::to_string(f.level);
        // `field` names the band's field the miss is against, as the designers' excuses name it.
        auto miss = [&](const char* field, const std::string& what) {
            const Excuse* excuse = curve.ExcuseOf(f.level, field);
            (excuse ? excused : misses).push_back({f.level, name + ": " + what + (excuse ? " (excused: " + excuse->why + ")" : ""), field});
        };
        const Band& win = WinBand(*band, f.boss);
        if (f.firstTries == 0) {
            miss("reached", "never reached by the economy");
            continue;
        }
        if (!win.Holds(f.firstTryWinRate))
            miss(f.boss && band->bossFirstTryWinRate ? "bossFirstTryWinRate" : "firstTryWinRate", "first tries won " + Fixed(f.firstTryWinRate * 100.0, 0) + "% of " + std::to_string(f.firstTries) + ", outside " +
                 Fixed(win.low * 100.0, 0) + "% to " + Fixed(win.high * 100.0, 0) + "%" + (f.boss && band->bossFirstTryWinRate ? " (a boss level)" : ""));
        if (!(f.runsNeeded <= band->mostRunsNeeded))
            miss("mostRunsNeeded", std::isfinite(f.runsNeeded) ? "needs " + Fixed(f.runsNeeded, 1) + " runs, more than " + std::to_string(band->mostRunsNeeded)
                                             : "not won within the run budget");
        if (f.seconds > 0.0 && !band->seconds.Holds(f.seconds))
            miss("seconds", "a won run takes " + Fixed(f.seconds, 1) + " s, outside " + BandText(band->seconds, 0) + " s");
        // A level no ladder row wins three tries of five is one the player loses to something
        // else than blocks; its first tries say how hard it is.
        if (f.needed && !band->strengthOverNeeded.Holds(f.StrengthOverNeeded()))
            miss("strengthOverNeeded", "the economy gives " + Fixed(f.StrengthOverNeeded(), 2) + "x the strength needed (" + std::to_string(f.provided) + " over " +
                 std::to_string(*f.needed) + " shots/s), outside " + BandText(band->strengthOverNeeded, 2));
        // No grind: a player who arrives weaker than the level needs buys the difference with the
        // coins of a few lost runs. A level never lost has nothing to catch up.
        if (band->catchUpLosses && f.needed && f.coinsPerLostRun &&
            !CatchesUp(f.provided, *f.needed, price, *f.coinsPerLostRun, *band->catchUpLosses))
            miss("catchUpLosses", "a grind: it needs " + std::to_string(*f.needed) + " shots/s where the economy gives " + std::to_string(f.provided) + ", " +
                 std::to_string(CatchUpCost(f.provided, *f.needed, price)) + " coins of blocks at " + std::to_string(price) + " each, but " +
                 std::to_string(*band->catchUpLosses) + " lost runs pay " + Fixed(*f.coinsPerLostRun * *band->catchUpLosses, 0));
        if (band->needsUpgrade && f.needed && *f.needed <= kFirstRunStrength)
            miss("needsUpgrade", "the first-run main row (" + std::to_string(kFirstRunStrength) + " shots/s) still wins it; it should need an upgrade");
        if (band->bigBreakWithin && size_t(f.level) <= library.Levels.size()) {
            const auto wall = FirstWall(library.Levels[size_t(f.level - 1)]);
            // The opening fade takes a second before the run starts.
            const double reach = (*band->bigBreakWithin - 1.0) * kRunSpeed;
            if (!wall || *wall > reach)
                miss("bigBreakWithin", "no wall of blocks stands within " + Fixed(*band->bigBreakWithin, 0) + " s of the start (" + Fixed(reach, 0) +
                     " road units)" + (wall ? "; the first is at " + Fixed(*wall, 0) : ""));
        }
    }
    if (excusedOut) *excusedOut = std::move(excused);
    return misses;
}

TuneResult TuneLibrary(const TargetCurve& shipped, const TuneSettings& settings, const std::function<void(const std::string&)>& log) {
    const auto start = std::chrono::steady_clock::now();
    // Changes aim inside the bands; the result is judged by the bands themselves.
    const TargetCurve curve = NarrowedCurve(shipped, settings.margin);
    const int32_t price = settings.lab.upgradePrice > 0 ? settings.lab.upgradePrice : ShippedUpgradePrice();
    // A library as it ships: with the rules every shipped level keeps (no block that shows 0 to
    // the weakest gun, crowds that take several hits and never get softer level by level)
    // applied last, as the level generator applies them after the recorded tuning.
    struct Measured {
        Level::LevelLibrary library;            // as tuned, before the rules
        std::vector<std::vector<double>> hpScales;
        Level::LevelLibrary shipped;            // the rules applied: what was measured
        std::vector<LevelFigures> figures;
        std::vector<CurveMiss> misses;
        std::vector<CurveMiss> inner;
    };
    auto measure = [&](const Level::LevelLibrary& library, const std::vector<std::vector<double>>& hpScales) {
        Measured m{library, hpScales, library, {}, {}, {}};
        KeepShippingRules(m.shipped);
        Content::UseLevelLibrary(std::make_shared<Level::LevelLibrary>(m.shipped));
        m.figures = MeasureCurve(settings.lab, settings.trials);
        m.misses = CheckCurve(shipped, m.shipped, m.figures, price);
        m.inner = CheckCurve(curve, m.shipped, m.figures, price);
        return m;
    };
    auto better = [](const std::vector<CurveMiss>& misses, const std::vector<CurveMiss>& inner, const Measured& than) {
        return misses.size() < than.misses.size() || (misses.size() == than.misses.size() && inner.size() < than.inner.size());
    };
    auto countOf = [](const std::vector<CurveMiss>& misses, int level) {
        return size_t(std::count_if(misses.begin(), misses.end(), [&](const CurveMiss& m) { return m.level == level; }));
    };

    TuneResult result;
    result.library = *Content::ShippedLevelLibrary();
    result.hpScales.assign(result.library.Levels.size(), {});
    const size_t levelCount = result.library.Levels.size();
    std::map<int, Step> steps;
    std::vector<LevelFigures> figures;
    // The measurements scatter by a few points from round to round: the best round so far is
    // kept (fewest misses of the curve, then of its inner part), and so is each level's own best
    // state, to be tried together at the end.
    std::optional<Measured> best;
    struct LevelBest {
        size_t misses = SIZE_MAX, inner = SIZE_MAX;
        LevelData level;
        std::vector<double> hpScales;
    };
    std::vector<LevelBest> levelBest(levelCount);
    for (int round = 1;; ++round) {
        Measured now = measure(result.library, result.hpScales);
        figures = now.figures;
        if (round == 1) result.before = figures;
        result.misses = now.misses;
        result.rounds = round;
        if (log) log("round " + std::to_string(round) + ": " + std::to_string(now.misses.size()) + " outside the curve, " +
                     std::to_string(now.inner.size()) + " outside its inner part");
        for (size_t i = 0; i < levelCount; ++i) {
            const size_t misses = countOf(now.misses, int(i + 1)), inner = countOf(now.inner, int(i + 1));
            if (misses < levelBest[i].misses || (misses == levelBest[i].misses && inner < levelBest[i].inner))
                levelBest[i] = {misses, inner, result.library.Levels[i], result.hpScales[i]};
        }
        const bool done = now.inner.empty() || round > settings.rounds;
        if (!best || better(now.misses, now.inner, *best)) best = std::move(now);
        if (done) break;
        // Every fourth round goes on from each level's own best state instead of this round's.
        if (round % 4 == 0) {
            for (size_t i = 0; i < levelCount; ++i)
                if (!(result.library.Levels[i] == levelBest[i].level)) {
                    result.library.Levels[i] = levelBest[i].level;
                    result.hpScales[i] = levelBest[i].hpScales;
                    steps[int(i + 1)].gain *= 0.5;
                }
            continue;
        }

        std::map<int, int> sizes;
        for (const LevelFigures& f : figures) {
            const CurveBand* band = curve.BandOf(f.level);
            if (!band || f.firstTries == 0) continue;
            LevelData& level = result.library.Levels[size_t(f.level - 1)];
            const Band& win = WinBand(*band, f.boss);
            // Harder when too many first tries are won, easier when too few: a step that grows
            // with the distance from the band's middle, halved each time it overshoots.
            int sign = 0;
            double factor = 1.0;
            // Too few first tries won while the economy gives far more than the blocks ask: the
            // player loses to something else (steering, the finale), and softer blocks would only
            // take the merge grid out of the game. Left as it is, and named.
            const bool blocksDecide = !(f.needed && f.StrengthOverNeeded() > band->strengthOverNeeded.high);
            // A level that needs more runs than the band allows, or more strength than a couple
            // of lost runs buy (a grind), gets softer whatever its first tries say.
            const bool grind = band->catchUpLosses && f.needed && f.coinsPerLostRun &&
                               !CatchesUp(f.provided, *f.needed, price, *f.coinsPerLostRun, *band->catchUpLosses);
            const bool tooLong = !(f.runsNeeded <= band->mostRunsNeeded) || grind;
            // Won too often while the economy gives far more than the level needs: harder blocks
            // alone miss the economy's gun for a while (it breaks them anyway), a higher floor
            // meets it (below).
            const bool floorDecides = !blocksDecide && f.firstTryWinRate >= win.low && !tooLong;
            if (!floorDecides && (f.firstTryWinRate > win.high || blocksDecide) && (!win.Holds(f.firstTryWinRate) || tooLong)) {
                const double off = tooLong ? std::min(f.firstTryWinRate - win.Middle(), -0.15) : f.firstTryWinRate - win.Middle();
                Step& step = steps[f.level];
                sign = off > 0 ? 1 : -1;
                if (step.lastSign != 0 && sign != step.lastSign) step.gain *= 0.5;
                step.lastSign = sign;
                factor = std::clamp(std::exp(step.gain * off), 0.75, 1.3);
            }
            if (factor != 1.0) {
                ScaleBlockHp(level, factor);
                result.hpScales[size_t(f.level - 1)].push_back(factor);
            }
            // The strength a level needs follows its floor: below it every gun meets the same blocks.
            // So a level the first-run row still wins, or an economy far stronger than needed,
            // raises the floor; an economy weaker than needed lowers it.
            // A raised floor makes the economy's own row meet tougher blocks too, so it moves only
            // when the hit points did not (the two together overshoot), and in small steps.
            if (band->needsUpgrade && f.needed && *f.needed <= kFirstRunStrength)
                level.levelPercent = std::min(1.0f, level.levelPercent * 1.3f + 0.01f);
            else if (factor == 1.0 && f.needed && !band->strengthOverNeeded.Holds(f.StrengthOverNeeded()) &&
                     (f.StrengthOverNeeded() < band->strengthOverNeeded.low || f.firstTryWinRate >= win.low))
                level.levelPercent = float(std::clamp(double(level.levelPercent) *
                                                          std::clamp(f.StrengthOverNeeded() / band->strengthOverNeeded.Middle(), 0.7, 1.4),
                                                      0.01, 1.0));
            if (f.seconds > 0.0 && !band->seconds.Holds(f.seconds)) {
                const int size = int(std::lround(level.levelSize + (band->seconds.Middle() - f.seconds) * kRunSpeed));
                sizes[f.level - 1] = std::clamp(size, std::min(kShortestShippedRoad, level.levelSize), 10000);
            }
        }
        if (!sizes.empty()) result.library = ResizeRoads(result.library, sizes, false);
    }
    // Each level at its own best, together: the levels meet one another only through the coins
    // and the strength they pass on, so this is often better than any one round. Measured, and
    // kept only when it is.
    Level::LevelLibrary combined = best->library;
    std::vector<std::vector<double>> combinedScales = best->hpScales;
    for (size_t i = 0; i < levelCount; ++i) {
        combined.Levels[i] = levelBest[i].level;
        combinedScales[i] = levelBest[i].hpScales;
    }
    if (!(combined == best->library)) {
        Measured together = measure(combined, combinedScales);
        ++result.rounds;
        if (log) log("each level at its best: " + std::to_string(together.misses.size()) + " outside the curve");
        if (better(together.misses, together.inner, *best)) best = std::move(together);
    }
    result.library = std::move(best->shipped);
    result.hpScales = std::move(best->hpScales);
    result.misses = std::move(best->misses);
    result.after = std::move(best->figures);
    Content::UseLevelLibrary(std::make_shared<Level::LevelLibrary>(result.library));
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

std::string FiguresTable(const std::vector<LevelFigures>& before, const std::vector<LevelFigures>& after) {
    std::string out = "level  first-try win     runs        seconds        given/needed\n";
    auto runs = [](double r) { return std::isfinite(r) ? Fixed(r, 1) : std::string("stuck"); };
    auto ratio = [](const LevelFigures& f) { return f.needed ? Fixed(f.StrengthOverNeeded(), 2) : std::string("-"); };
    for (size_t i = 0; i < after.size(); ++i) {
        const LevelFigures& a = after[i];
        const LevelFigures* b = i < before.size() ? &before[i] : nullptr;
        char line[160];
        std::snprintf(line, sizeof line, "%5d  %4s%% -> %3.0f%%  %5s -> %-5s  %5.1f -> %5.1f  %5s -> %s\n", a.level,
                      b ? Fixed(b->firstTryWinRate * 100.0, 0).c_str() : "-", a.firstTryWinRate * 100.0, b ? runs(b->runsNeeded).c_str() : "-",
                      runs(a.runsNeeded).c_str(), b ? b->seconds : 0.0, a.seconds, b ? ratio(*b).c_str() : "-", ratio(a).c_str());
        out += line;
    }
    return out;
}

std::string TuningRecord(const TuneResult& result) {
    std::string out = "{\n  \"levels\": [\n";
    for (size_t i = 0; i < result.library.Levels.size(); ++i) {
        const LevelData& level = result.library.Levels[i];
        Json scales = Json::array();
        if (i < result.hpScales.size())
            for (double f : result.hpScales[i]) scales.push_back(f);
        out += "    {\"level\": " + std::to_string(i + 1) + ", \"hpScales\": " + scales.dump() +
               ", \"levelPercent\": " + Content::detail::FloatText(level.levelPercent) +
               ", \"levelSize\": " + std::to_string(level.levelSize) + "}" + (i + 1 < result.library.Levels.size() ? ",\n" : "\n");
    }
    return out + "  ]\n}\n";
}

std::string FiguresJson(const std::vector<LevelFigures>& figures) {
    Json levels = Json::array();
    for (const LevelFigures& f : figures)
        levels.push_back({{"level", f.level},
                          {"finale", f.boss ? "boss" : "crowd"},
                          {"firstTryWinRate", std::round(f.firstTryWinRate * 1000.0) / 1000.0},
                          {"firstTries", f.firstTries},
                          {"runsNeeded", std::isfinite(f.runsNeeded) ? Json(f.runsNeeded) : Json()},
                          {"seconds", std::round(f.seconds * 100.0) / 100.0},
                          {"providedStrength", f.provided},
                          {"neededStrength", f.needed ? Json(*f.needed) : Json()},
                          {"coinsPerLostRun", f.coinsPerLostRun ? Json(std::round(*f.coinsPerLostRun * 10.0) / 10.0) : Json()}});
    return levels.dump(2);
}

}
