/*
 * Turns the arguments after "balance" into settings, runs one of three modes and gives the process
 * its exit code. ParseBalance fills a BalanceCommand or throws UsageError; RunBalance then picks
 * tuning, the check against a curve, or the plain lab, in that order of precedence. The two curve
 * modes may put another level library in place through Content::UseLevelLibrary before they
 * measure, so that choice is shared state outside the command. Results go to stdout, errors and
 * tuning progress to stderr.
 */
#include "app/BalanceCommand.h"

#include "app/Options.h"
#include "balance/BalanceLab.h"
#include "balance/BalanceReport.h"
#include "balance/CurveTuner.h"
#include "content/ContentFileError.h"
#include "content/LibraryFiles.h"
#include "content/ShippedLibraries.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

namespace Quarrow::App {

namespace {

// Reads the whole text as a decimal int. from_chars stops at the first character it can't use, so
// "12x" leaves `end` short of the text's end and is refused; a leading space or plus sign, an
// empty text and a number too large for int fail as well. `least` may be 0, which lets zero
// through despite the name.
int PositiveInt(const std::string& flag, const std::string& text, int least) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < least)
        throw UsageError(flag + " expects a whole number of at least " + std::to_string(least) + ", got \"" + text + "\"");
    return value;
}

double Fraction(const std::string& flag, const std::string& text) {
    try {
        size_t used = 0;
        const double v = std::stod(text, &used);
        // `used` must cover the whole text, so "0.5x" is refused. A NaN fails both comparisons and
        // is refused too.
        if (used == text.size() && v >= 0.0 && v < 1.0) return v;
    } catch (const std::exception&) {
    }
    // Reached both when stod throws (no number, or out of range) and when the number parsed but
    // failed the test above, so the user sees one message for either.
    throw UsageError(flag + " expects a fraction from 0 up to (not including) 1, got \"" + text + "\"");
}

// What the command line asked for, with the defaults for flags not given. `curvePath` may still be
// empty after parsing even with `tune` set; RunBalance fills it in before Tune reads it.
struct BalanceCommand {
    Balance::LabSettings lab;
    bool tune = false;
    std::string curvePath;      // empty: no curve (the plain lab), unless tuning
    std::string intoPath;
    std::string recordPath;     // where --tune writes what it changed; empty: nowhere
    int trials = 4;
    int rounds = 10;
};

// Walks the arguments once, in any order; a flag given twice keeps its last value. Throws
// UsageError at the first argument it can't accept and touches no files.
BalanceCommand ParseBalance(const std::vector<std::string>& args) {
    BalanceCommand c;
    Balance::LabSettings& s = c.lab;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the flag and moves `i` onto it, so the loop's own ++i then
        // steps past it. `a` stays bound to the flag itself, which is why messages built after the
        // call still name the flag.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--runs") s.runs = PositiveInt(a, value(), 1);
        else if (a == "--seeds") s.seeds = PositiveInt(a, value(), 1);
        else if (a == "--first-seed") s.firstSeed = uint64_t(PositiveInt(a, value(), 0));
        else if (a == "--workers") s.workers = PositiveInt(a, value(), 1);
        else if (a == "--retries") s.maxRetries = PositiveInt(a, value(), 0);
        else if (a == "--margin") s.easierMargin = Fraction(a, value());
        else if (a == "--price") s.upgradePrice = PositiveInt(a, value(), 1);
        else if (a == "--out") {
            s.outDir = value();
            if (s.outDir.empty()) throw UsageError("--out expects a folder, got an empty name");
        } else if (a == "--library") {
            s.libraryPath = value();
            if (s.libraryPath.empty()) throw UsageError("--library expects a file, got an empty name");
        } else if (a == "--profile") {
            const std::string& name = value();
            const App::SkillProfile* profile = App::FindSkillProfile(name);
            if (!profile) throw UsageError("--profile expects one of " + App::SkillProfileNames() + ", got \"" + name + "\"");
            s.profile = *profile;
        } else if (a == "--upload") {
            s.uploadUrl = value();
            // rfind with position 0 can match only at the very start, which makes it a prefix
            // test.
            if (s.uploadUrl.rfind("http://", 0) != 0 && s.uploadUrl.rfind("https://", 0) != 0)
                throw UsageError("--upload expects the collector's http(s) address, as in http://127.0.0.1:8787/v1/events");
        } else if (a == "--quiet") s.progress = false;
        else if (a == "--tune") c.tune = true;
        else if (a == "--curve") {
            c.curvePath = value();
            if (c.curvePath.empty()) throw UsageError("--curve expects a file, got an empty name");
        } else if (a == "--into") {
            c.intoPath = value();
            if (c.intoPath.empty()) throw UsageError("--into expects a file, got an empty name");
        } else if (a == "--record") {
            c.recordPath = value();
            if (c.recordPath.empty()) throw UsageError("--record expects a file, got an empty name");
        } else if (a == "--trials") c.trials = PositiveInt(a, value(), 0);
        else if (a == "--rounds") c.rounds = PositiveInt(a, value(), 0);
        else throw UsageError("balance: unknown argument \"" + a + "\"");
    }
    // Checked after the loop because --tune may come after --into or --record.
    if ((!c.intoPath.empty() || !c.recordPath.empty()) && !c.tune)
        throw UsageError("--into and --record name where --tune writes; add --tune");
    return c;
}

std::string ContentFile(const char* name) { return (std::filesystem::path(engine::Application::assetPath()) / name).string(); }

// `--curve` without `--tune`: measures the levels against the curve and names every level
// outside it (exit 1); the check CI runs over the shipped levels.
int CheckAgainstCurve(const BalanceCommand& c) {
    const Balance::TargetCurve curve = Balance::LoadTargetCurve(c.curvePath);
    // Done before measuring and before CheckCurve is handed ShippedLevelLibrary(). Without
    // --library nothing is replaced.
    if (!c.lab.libraryPath.empty())
        Content::UseLevelLibrary(std::make_shared<Level::LevelLibrary>(Content::LoadLevelLibrary(c.lab.libraryPath)));
    const auto figures = Balance::MeasureCurve(c.lab, c.trials);
    std::vector<Balance::CurveMiss> excused;
    // Excused levels are collected apart from `misses`: they are listed for the reader but don't
    // affect the exit code.
    const auto misses = Balance::CheckCurve(curve, *Content::ShippedLevelLibrary(), figures, c.lab.upgradePrice, &excused);
    // Written before the verdict, so the figures are on disk whether the check passes or not.
    engine::files::WriteAtomically((std::filesystem::path(c.lab.outDir) / "curve-figures.json").string(),
                                   "{\n\"profile\": \"" + std::string(c.lab.profile.name) + "\",\n\"levels\": " +
                                       Balance::FiguresJson(figures) + "\n}\n");
    // The table takes a before and an after set; with a single measurement the same figures serve
    // as both.
    std::printf("Levels against %s, player %s:\n%s", c.curvePath.c_str(), std::string(c.lab.profile.name).c_str(),
                Balance::FiguresTable(figures, figures).c_str());
    if (!excused.empty()) {
        std::printf("%zu excused by the curve:\n", excused.size());
        for (const auto& m : excused) std::printf("  %s\n", m.message.c_str());
    }
    if (misses.empty()) {
        std::printf(excused.empty() ? "Every level is inside its band.\n" : "Every level not excused is inside its band.\n");
        return 0;
    }
    std::printf("%zu outside the curve:\n", misses.size());
    for (const auto& m : misses) std::printf("  %s\n", m.message.c_str());
    return 1;
}

// Loads a library, tunes it against the curve and saves the result; returns 0 when no level is
// left outside, otherwise 1.
int Tune(const BalanceCommand& c) {
    const Balance::TargetCurve curve = Balance::LoadTargetCurve(c.curvePath);
    const std::string from = c.lab.libraryPath.empty() ? ContentFile(Content::LEVELS_FILE) : c.lab.libraryPath;
    // With --library a.json alone, a.json is both read and overwritten; adding --into b.json
    // leaves a.json as it was. With neither flag the game's own levels file is the one rewritten.
    const std::string into = c.intoPath.empty() ? from : c.intoPath;
    Content::UseLevelLibrary(std::make_shared<Level::LevelLibrary>(Content::LoadLevelLibrary(from)));
    Balance::TuneSettings settings;
    settings.lab = c.lab;
    settings.trials = c.trials;
    settings.rounds = c.rounds;
    const Balance::TuneResult result = Balance::TuneLibrary(curve, settings, [&](const std::string& line) {
        if (c.lab.progress) std::fprintf(stderr, "quarrow: balance --tune: %s\n", line.c_str());
    });
    // Saved before the misses are looked at, so a run that returns 1 has still replaced the target
    // file.
    Content::SaveLevelLibrary(result.library, into);
    if (!c.recordPath.empty()) engine::files::WriteAtomically(c.recordPath, Balance::TuningRecord(result));
    std::printf("Tuned %zu levels of %s for player %s in %d rounds (%.1f s), before -> after:\n%s", result.library.Levels.size(),
                from.c_str(), std::string(c.lab.profile.name).c_str(), result.rounds, result.wallSeconds,
                Balance::FiguresTable(result.before, result.after).c_str());
    // Without --record the last two pieces are empty and the line ends after the library's path.
    std::printf("Wrote %s%s%s\n", into.c_str(), c.recordPath.empty() ? "" : " and the tuning to ", c.recordPath.c_str());
    if (result.misses.empty()) return 0;
    std::printf("%zu still outside the curve:\n", result.misses.size());
    for (const auto& m : result.misses) std::printf("  %s\n", m.message.c_str());
    return 1;
}

}

// One literal, kept by hand: a flag or default changed in ParseBalance or BalanceCommand has to be
// changed here too.
const char* BalanceUsage() {
    return "       quarrow balance [--profile casual|average|expert|perfect] [--runs N] [--seeds K] [--first-seed S]\n"
           "                       [--workers W] [--out DIR] [--library PATH] [--retries R] [--margin M] [--quiet]\n"
           "                       [--price P]      (the economies pay P coins a block instead of the game's price)\n"
           "                       [--upload URL]   (each economy's player posts its level events to a collector)\n"
           "                                          a player of that skill (average unless told) plays the whole\n"
           "                                          economy K times from seed S on (N runs at most each) in W worker\n"
           "                                          processes, writes DIR/balance.json and two SVG plots, names the\n"
           "                                          stalls; --quiet drops the progress bar\n"
           "       quarrow balance --curve FILE [--trials T] [options above]\n"
           "                                          measures every level against the designers' curve (T more first\n"
           "                                          tries per seed and level) and names each level outside its band\n"
           "       quarrow balance --tune [--curve FILE] [--library PATH] [--into PATH] [--record FILE] [--rounds R]\n"
           "                       [--trials T]\n"
           "                                          changes block hit points, levelPercent and road lengths until the\n"
           "                                          levels fit the curve (default data/curve.json), at most R rounds;\n"
           "                                          writes the tuned library to PATH (default: over --library) and\n"
           "                                          what it changed to FILE, which the level generator replays\n";
}

// Parsing has its own try block so that a wrong command line prints the usage and returns 2, while
// a failure during the work prints only its message and returns 1.
int RunBalance(const std::vector<std::string>& args) {
    BalanceCommand command;
    try {
        command = ParseBalance(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "quarrow: %s\n%s", e.what(), BalanceUsage());
        return 2;
    }
    const Balance::LabSettings& settings = command.lab;
    try {
        // Comes before the mode is chosen, so it runs for all three; an exception here ends the
        // command before anything is measured.
        Balance::PrepareReportFolder(settings.outDir);
        // Must precede both branches below: Tune loads `curvePath` without checking it. Since
        // tuning then has a curve path as well, `tune` has to be tested first, or it would end up
        // in CheckAgainstCurve.
        if (command.tune && command.curvePath.empty()) command.curvePath = ContentFile("curve.json");
        if (command.tune) return Tune(command);
        if (!command.curvePath.empty()) return CheckAgainstCurve(command);
        const Balance::LabReport report = Balance::RunLab(settings);
        Balance::WriteReport(report, settings.outDir);
        std::fputs(Balance::Summary(report).c_str(), stdout);
        std::printf("Report: %s/balance.json, %s/strength.svg, %s/progress.svg\n", settings.outDir.c_str(), settings.outDir.c_str(),
                    settings.outDir.c_str());
        // Stalls give 1 only after the report and summary are out, so a caller seeing 1 may still
        // find a full report.
        return report.stalls.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarrow: balance: %s\n", e.what());
        return 1;
    }
}

}
