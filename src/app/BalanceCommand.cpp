#include "app/BalanceCommand.h"

#include "app/Options.h"
#include "balance/BalanceLab.h"
#include "balance/BalanceReport.h"
#include "content/ContentFileError.h"

#include <charconv>
#include <cstdio>
#include <exception>

namespace Quarrow::App {

namespace {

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
        if (used == text.size() && v >= 0.0 && v < 1.0) return v;
    } catch (const std::exception&) {
    }
    throw UsageError(flag + " expects a fraction from 0 up to (not including) 1, got \"" + text + "\"");
}

Balance::LabSettings ParseBalance(const std::vector<std::string>& args) {
    Balance::LabSettings s;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
            if (s.uploadUrl.rfind("http://", 0) != 0 && s.uploadUrl.rfind("https://", 0) != 0)
                throw UsageError("--upload expects the collector's http(s) address, as in http://127.0.0.1:8787/v1/events");
        } else if (a == "--quiet") s.progress = false;
        else throw UsageError("balance: unknown argument \"" + a + "\"");
    }
    return s;
}

}

const char* BalanceUsage() {
    return "       quarrow balance [--profile casual|average|expert|perfect] [--runs N] [--seeds K] [--first-seed S]\n"
           "                       [--workers W] [--out DIR] [--library PATH] [--retries R] [--margin M] [--quiet]\n"
           "                       [--upload URL]   (each economy's player posts its level events to a collector)\n"
           "                                          a player of that skill (average unless told) plays the whole\n"
           "                                          economy K times from seed S on (N runs at most each) in W worker\n"
           "                                          processes, writes DIR/balance.json and two SVG plots, names the\n"
           "                                          stalls; --quiet drops the progress bar\n";
}

int RunBalance(const std::vector<std::string>& args) {
    Balance::LabSettings settings;
    try {
        settings = ParseBalance(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "quarrow: %s\n%s", e.what(), BalanceUsage());
        return 2;
    }
    try {
        Balance::PrepareReportFolder(settings.outDir);
        const Balance::LabReport report = Balance::RunLab(settings);
        Balance::WriteReport(report, settings.outDir);
        std::fputs(Balance::Summary(report).c_str(), stdout);
        std::printf("Report: %s/balance.json, %s/strength.svg, %s/progress.svg\n", settings.outDir.c_str(), settings.outDir.c_str(),
                    settings.outDir.c_str());
        return report.stalls.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarrow: balance: %s\n", e.what());
        return 1;
    }
}

}
