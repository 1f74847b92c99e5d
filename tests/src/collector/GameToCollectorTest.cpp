// The real game, headless, reporting to a real collector on loopback; the funnel read back with
// the game's own command.
#include "collector/SqliteStore.h"

#include "CollectorFixture.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using collector_test::CollectorProcess;
using test_support::Quote;

namespace {
// A file that is missing gives an empty string, which then fails the length check or the JSON
// parse of the caller.
std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}

// The game sends its events to the collector, which writes them to the SQLite file; the funnel
// command then reads that same file while the collector is still running.
TEST(GameToCollector, HeadlessRunsArriveWithTheInstallIdAndMakeTheFunnel) {
    const auto dir = collector_test::FreshFolder("game");
    const auto store = "sqlite:" + (dir / "events.sqlite").string();
    CollectorProcess collector({"--store", store});
    int code = 0;
    // The address is set in the environment of this one command only. Dropping stderr leaves just
    // the game's standard output in runs.
    const std::string runs = test_support::RunStdout("QUARROW_ANALYTICS_URL=" + collector.url() + " " + QUARROW_BINARY_PATH +
                                                         " --headless --autoplay --levels 2 --seed 3 --data-dir " +
                                                         Quote(dir / "data") + " 2>/dev/null",
                                                     &code);
    ASSERT_EQ(code, 0) << runs;
    const std::string installId = Read(dir / "data" / "install-id");
    // The id takes 36 characters and one more follows it in the file; the comparison with the
    // stored player at the end cuts that last one off.
    ASSERT_EQ(installId.size(), 37u) << installId;

    const std::string table = test_support::RunStdout(std::string(QUARROW_BINARY_PATH) + " funnel --store " + Quote(store) +
                                                          " --out " + Quote(dir / "funnel") + " 2>&1",
                                                      &code);
    ASSERT_EQ(code, 0) << table;
    const auto funnel = nlohmann::json::parse(Read(dir / "funnel" / "funnel.json"));
    EXPECT_EQ(funnel["players"], 1) << table;
    ASSERT_FALSE(funnel["levels"].empty()) << table;
    EXPECT_EQ(funnel["levels"][0]["level"], 1);
    EXPECT_GE(funnel["levels"][0]["players"], 1);
    // Two runs give two starts, but a loss on level 1 would put both of them there. The sum holds
    // however they are spread over the levels.
    int starts = 0;
    for (const auto& l : funnel["levels"]) starts += l["starts"].get<int>();
    EXPECT_EQ(starts, 2) << table;
    EXPECT_TRUE(std::filesystem::exists(dir / "funnel" / "funnel.svg"));
    EXPECT_TRUE(std::filesystem::exists(dir / "funnel" / "attempts.svg"));

    std::string page;
    ASSERT_EQ(collector_test::Get(collector.url("/v1/funnel"), &page), 200);
    EXPECT_EQ(nlohmann::json::parse(page)["levels"], funnel["levels"]) << "the collector and the command agree";
    // Read straight from the store, since the report only counts players and does not show under
    // which id they were stored.
    Quarrow::Collector::SqliteStore events((dir / "events.sqlite").string());
    for (const auto& row : events.FunnelRows()) EXPECT_EQ(row.player, installId.substr(0, 36)) << "every event names the install";
}

TEST(GameToCollector, FunnelCommandRefusesWhatItCannotRead) {
    const auto dir = collector_test::FreshFolder("args");
    struct Case {
        std::string args;
        int code;
        std::string says;
    };
    // Code 2 goes with a missing or unknown option and with an SQLite file that does not exist;
    // code 1 with a store of unknown form, a server that cannot be reached and a bad database
    // name. The single quotes around the bad name keep the shell from ending the command at the
    // semicolon.
    const std::vector<Case> cases = {
        {"", 2, "--store is needed"},
        {"--store " + Quote(dir / "nothing"), 1, "unknown store"},
        {"--store sqlite:" + (dir / "missing.sqlite").string(), 2, "does not exist"},
        {"--store clickhouse://127.0.0.1:1/x --out " + Quote(dir), 1, "clickhouse://127.0.0.1:1/x"},
        {"--store 'clickhouse://127.0.0.1:1/bad;name'", 1, "database name"},
        {"--bogus", 2, "unknown argument"},
    };
    for (const auto& c : cases) {
        int code = 0;
        // Both streams are merged, so the message is found whichever one it is written to.
        const std::string out = test_support::RunStdout(std::string(QUARROW_BINARY_PATH) + " funnel " + c.args + " 2>&1", &code);
        EXPECT_EQ(code, c.code) << c.args << ": " << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
    }
}
