// The balance lab's simulated players reporting to a real collector: the funnel of what they
// sent is the lab's own report, level by level.
#include "CollectorFixture.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <fstream>

using collector_test::CollectorProcess;
using test_support::Quote;

// The balance command plays a small library with three seeds, writes its own report and uploads
// the players' events to a collector process. The funnel command then reads the collector's store
// and writes a second report, and the two are compared level by level. The order matters: the
// funnel has something to read only once the lab has run and uploaded.
TEST(BalanceToCollector, FunnelOfTheUploadedEconomiesIsTheLabsReport) {
    const auto dir = collector_test::FreshFolder("lab");
    // One SQLite file serves both sides: the collector writes to it and the funnel command reads
    // it.
    const std::string store = "sqlite:" + (dir / "events.sqlite").string();
    CollectorProcess collector({"--store", store});
    int code = 0;
    const std::string lab = test_support::RunStdout(std::string(QUARROW_BINARY_PATH) + " balance --library " QUARROW_FIXTURE_DIR
                                                        "/balance/three_levels.json --seeds 3 --runs 8 --quiet --out " +
                                                        Quote(dir / "lab") + " --upload " + collector.url() + " 2>&1",
                                                    &code);
    ASSERT_TRUE(code == 0 || code == 1) << lab;   // 1: the lab names stalls, which this library has
    const std::string table = test_support::RunStdout(std::string(QUARROW_BINARY_PATH) + " funnel --store " + Quote(store) +
                                                          " --balance " + Quote(dir / "lab" / "balance.json") + " --out " +
                                                          Quote(dir / "funnel") + " 2>&1",
                                                      &code);
    ASSERT_EQ(code, 0) << table;
    const auto report = nlohmann::json::parse(std::ifstream(dir / "lab" / "balance.json"));
    const auto funnel = nlohmann::json::parse(std::ifstream(dir / "funnel" / "funnel.json"));
    EXPECT_EQ(funnel["players"], 3) << "one install id per simulated player";
    int checked = 0;
    for (const auto& l : report["levels"]) {
        const int level = l["level"];
        // A level no seed reached may be missing from the funnel or stand there with zero players;
        // both agree with the lab.
        if (l["seedsReached"] == 0) {
            if (level <= int(funnel["levels"].size())) {
                EXPECT_EQ(funnel["levels"][size_t(level - 1)]["players"], 0) << "level " << level;
            }
            continue;
        }
        ASSERT_LE(level, int(funnel["levels"].size())) << table;
        // Levels count from 1 and the array from 0, so level 1 is at index 0.
        const auto& f = funnel["levels"][size_t(level - 1)];
        EXPECT_EQ(f["players"], l["seedsReached"]) << "level " << level << "\n" << table;
        EXPECT_EQ(f["winners"], l["seedsWon"]) << "level " << level << "\n" << table;
        EXPECT_DOUBLE_EQ(f["winRate"].get<double>(), l["winRate"].get<double>()) << "level " << level << "\n" << table;
        // The median is compared only where each seed that reached the level also won it, such as
        // 3 of 3.
        if (l["seedsWon"] == l["seedsReached"]) {
            EXPECT_DOUBLE_EQ(f["attemptsToWin"]["median"].get<double>(), l["runsNeeded"].get<double>()) << "level " << level;
        }
        ++checked;
    }
    // Without this the test would pass even if the lab had reached no level and the loop had
    // compared nothing.
    EXPECT_GE(checked, 2) << table;
    EXPECT_TRUE(funnel["levels"][0].contains("lab"));
}
