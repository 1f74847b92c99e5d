/*
 * Carries out the funnel command in one pass: arguments are parsed and checked first, then the
 * optional lab report is read, the store opened, and a single FunnelReport built from its rows.
 * The JSON, both charts and the printed table all come from that report, so they agree with each
 * other. Bad arguments return 2 with a message on stderr, and an exception from the work itself
 * returns 1.
 */
#include "collector/FunnelCommand.h"

#include "collector/Funnel.h"

#include "engine/core/Files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace Quarrow::Collector {

const char* FunnelUsage() {
    return "       quarrow funnel --store sqlite:PATH|clickhouse://HOST:PORT/DB [--out DIR] [--balance FILE]\n"
           "                                          the level funnel of the collected events: DIR/funnel.json,\n"
           "                                          funnel.svg, attempts.svg; with --balance DIR/balance.json\n"
           "                                          the lab's prediction beside it\n";
}

int RunFunnel(const std::vector<std::string>& args) {
    std::string store, out = "funnel", balance;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(FunnelUsage(), stdout);
            return 0;
        }
        // The value is checked before the ++i below, so args[++i] cannot run past the end; an
        // empty value counts as missing.
        if ((a == "--store" || a == "--out" || a == "--balance") && (i + 1 >= args.size() || args[i + 1].empty())) {
            std::fprintf(stderr, "quarrow: funnel: %s needs a value\n%s", a.c_str(), FunnelUsage());
            return 2;
        }
        if (a == "--store") store = args[++i];
        else if (a == "--out") out = args[++i];
        else if (a == "--balance") balance = args[++i];
        else {
            std::fprintf(stderr, "quarrow: funnel: unknown argument \"%s\"\n%s", a.c_str(), FunnelUsage());
            return 2;
        }
    }
    if (store.empty()) {
        std::fprintf(stderr, "quarrow: funnel: --store is needed (the collector's, as in sqlite:quarrow-events.sqlite)\n%s",
                     FunnelUsage());
        return 2;
    }
    // SqliteStore creates a file that is not there, so a mistyped path would otherwise give an
    // empty funnel. substr(7) drops the prefix: "sqlite:a.db" is looked up as "a.db".
    if (store.rfind("sqlite:", 0) == 0 && !std::filesystem::exists(store.substr(7))) {
        std::fprintf(stderr, "quarrow: funnel: %s does not exist (the collector makes it when it starts)\n", store.c_str());
        return 2;
    }
    try {
        std::vector<LabLevel> lab;
        // Read before the store is opened, so a bad lab report ends the command before anything is
        // queried or written.
        if (!balance.empty()) lab = ReadLabReport(balance);
        auto events = OpenStore(store);
        const FunnelReport report = BuildFunnel(events->FunnelRows(), events->Name());
        const auto* withLab = balance.empty() ? nullptr : &lab;
        engine::files::MakeFolders(out);
        // A throw here leaves the files written before it in place; the table is printed only
        // after all three writes have returned.
        engine::files::WriteAtomically(out + "/funnel.json", FunnelJson(report, withLab).dump(2) + "\n");
        engine::files::WriteAtomically(out + "/funnel.svg", FunnelSvg(report));
        engine::files::WriteAtomically(out + "/attempts.svg", AttemptsSvg(report));
        std::fputs(FunnelTable(report, withLab).c_str(), stdout);
        std::printf("Funnel: %s/funnel.json, %s/funnel.svg, %s/attempts.svg\n", out.c_str(), out.c_str(), out.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarrow: funnel: %s\n", e.what());
        return 1;
    }
}

}
