// The level funnel from stored events: three players through the first levels, read back from a
// real SQLite file in the store's order whatever order the events came in.
#include "collector/Funnel.h"
#include "collector/SqliteStore.h"
#include "engine/core/Files.h"

#include "CollectorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Quarrow::Collector;
using collector_test::Event;
using nlohmann::json;

namespace {

// Only minutes and seconds vary, so At(65) ends in 12:01:05.000Z. The hour is fixed at 12, so keep
// the argument from 0 to 3599; at 3600 the minutes would read 60.
std::string At(int seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "2026-01-31T12:%02d:%02d.000Z", seconds / 60, seconds % 60);
    return text;
}

// a: loses level 1, wins it, wins level 2 at once, quits during level 3.
// b: wins level 1 at once, loses level 2, quits on the lose panel.
// c: loses level 1 and is not seen again.
std::vector<CollectedEvent> ThreePlayers() {
    // A level_finish with "win" carries the number after the level that was won: a:4 says 2 for
    // the win on level 1 that a:3 began. "lose" and "leave" carry the level being played. The
    // numbers expected below rest on that difference, so a new line here must keep it.
    std::vector<json> lines = {
        Event("a:1", "a", "level_start", 1, "", At(0)),   Event("a:2", "a", "level_finish", 1, "lose", At(20)),
        Event("a:3", "a", "level_start", 1, "", At(25)),  Event("a:4", "a", "level_finish", 2, "win", At(40)),
        Event("a:5", "a", "level_start", 2, "", At(45)),  Event("a:6", "a", "level_finish", 3, "win", At(60)),
        Event("a:7", "a", "level_start", 3, "", At(65)),  Event("a:8", "a", "level_finish", 3, "leave", At(70)),
        Event("b:1", "b", "level_start", 1, "", At(0)),   Event("b:2", "b", "level_finish", 2, "win", At(10)),
        Event("b:3", "b", "level_start", 2, "", At(15)),  Event("b:4", "b", "level_finish", 2, "lose", At(30)),
        Event("b:5", "b", "level_finish", 2, "leave", At(35)),
        Event("c:1", "c", "level_start", 1, "", At(0)),   Event("c:2", "c", "level_finish", 1, "lose", At(5)),
    };
    ParsedBatch batch = ParseBatch(collector_test::Body(lines));
    EXPECT_TRUE(batch.ok()) << batch.reason;
    return batch.events;
}

}

// Runs the whole path from parsed events through the SQLite store to the report, then to its JSON
// and SVG forms.
TEST(Funnel, CountsPlayersTriesAndDropOffPerLevel) {
    const auto dir = collector_test::FreshFolder("store");
    SqliteStore store((dir / "events.sqlite").string());
    auto events = ThreePlayers();
    // A fixed seed repeats the same shuffle on every run. FunnelRows must bring the order back:
    // tries and times to a win come out wrong if a finish is read before its start.
    std::shuffle(events.begin(), events.end(), std::mt19937(7));
    store.Insert(events);
    const FunnelReport r = BuildFunnel(store.FunnelRows(), store.Name());
    EXPECT_EQ(r.players, 3);
    EXPECT_EQ(r.events, 15);
    ASSERT_EQ(r.levels.size(), 3u);
    struct Expected {
        int64_t players, starts, wins, firstTryWins, losses, leaves, dropOff;
        double attemptsMedian, attemptsP90, seconds;
    };
    // Level 1 traced: starts a:1, a:3, b:1 and c:1 make 4; a and b win, only b on the first try; a
    // and c lose once each; c never gets past it, so dropOff is 1. Tries to win are 2 and 1,
    // median 1.5. Time to win runs from a player's first start on the level: 40 s for a, 10 s for
    // b, median 25. Level 3 has no win, so its medians are 0.
    const Expected expected[] = {{3, 4, 2, 1, 2, 0, 1, 1.5, 2, 25},   // a's two tries, b's one
                                 {2, 2, 1, 1, 1, 1, 1, 1, 1, 15},
                                 {1, 1, 0, 0, 0, 1, 1, 0, 0, 0}};
    for (size_t i = 0; i < 3; ++i) {
        const LevelFunnel& l = r.levels[i];
        const Expected& e = expected[i];
        EXPECT_EQ(l.level, int(i) + 1);
        EXPECT_EQ(l.players, e.players) << "level " << l.level;
        EXPECT_EQ(l.starts, e.starts) << "level " << l.level;
        EXPECT_EQ(l.wins, e.wins) << "level " << l.level;
        EXPECT_EQ(l.firstTryWins, e.firstTryWins) << "level " << l.level;
        EXPECT_EQ(l.losses, e.losses) << "level " << l.level;
        EXPECT_EQ(l.leaves, e.leaves) << "level " << l.level;
        EXPECT_EQ(l.dropOff, e.dropOff) << "level " << l.level;
        EXPECT_DOUBLE_EQ(l.attemptsMedian, e.attemptsMedian) << "level " << l.level;
        EXPECT_DOUBLE_EQ(l.attemptsP90, e.attemptsP90) << "level " << l.level;
        EXPECT_DOUBLE_EQ(l.secondsToWinMedian, e.seconds) << "level " << l.level;
    }
    EXPECT_FALSE(r.dayOne) << "all of it within one day";

    const auto j = FunnelJson(r);
    // "levels" sorts before "store", so "store" can come first only if the object keeps the order
    // its fields were written in.
    EXPECT_EQ(j.begin().key(), "store");
    EXPECT_EQ(j["levels"][0]["attemptsToWin"]["median"], 1.5);
    EXPECT_NE(FunnelSvg(r).find("data-level=\"3\" data-value=\"1\""), std::string::npos);
}

// Insert returns how many events were new, so sending the same batch again has to return 0.
TEST(Funnel, RepeatedEventsAndReopeningChangeNothing) {
    const auto dir = collector_test::FreshFolder("store");
    const auto path = (dir / "events.sqlite").string();
    const auto events = ThreePlayers();
    {
        // The inner scope destroys this store before the file is opened again, so the second one
        // knows only what reached the disk.
        SqliteStore store(path);
        EXPECT_EQ(store.Insert(events), events.size());
        EXPECT_EQ(store.Insert(events), 0u) << "a batch sent again adds nothing";
    }
    SqliteStore reopened(path);
    // Three events already on file are still recognised after reopening, so what marks them as
    // known is kept in the file and not in the first store's memory.
    EXPECT_EQ(reopened.Insert({events.begin(), events.begin() + 3}), 0u);
    const StoreTotals t = reopened.Totals();
    EXPECT_EQ(t.events, 15);
    EXPECT_EQ(t.players, 3);
}

TEST(Funnel, DayOneReturnOnlyForPlayersWhoseFirstDayIsOver) {
    // The latest row, at 30 hours, lies on day 1. x and y were first seen on day 0, so their
    // following day is in the data: 2 players, of whom x returned. z was first seen on that last
    // day and is left out of both counts.
    std::vector<FunnelRow> rows = {
        {"x", "level_start", "", 1, 0},                      // day 0, back on day 1
        {"x", "level_start", "", 1, 25LL * 3600 * 1000},
        {"y", "level_start", "", 1, 1000},                   // day 0 only
        {"z", "level_start", "", 1, 30LL * 3600 * 1000},     // first seen on the last day
    };
    const FunnelReport r = BuildFunnel(rows, "test");
    ASSERT_TRUE(r.dayOne);
    EXPECT_EQ(r.dayOne->players, 2);
    EXPECT_EQ(r.dayOne->returned, 1);
}

TEST(Funnel, LabReportSetBesideTheFunnelNamesTheLevelsThatDiffer) {
    const auto dir = collector_test::FreshFolder("lab");
    SqliteStore store((dir / "events.sqlite").string());
    store.Insert(ThreePlayers());
    const FunnelReport r = BuildFunnel(store.FunnelRows(), store.Name());
    // Level 1 as predicted (1.5 tries, two wins in four starts); level 2 predicted far easier.
    const std::vector<LabLevel> lab = {{1, 1.5, 0.5, 3, 2}, {2, 1, 1.0, 2, 2}, {3, 1, 1.0, 1, 1}};
    // Level 1 matches the lab on both counts, 1.5 tries and 2 wins in 4 starts, so it is left out
    // although up to 5 are asked for. Level 3 is won 0 times in 1 start against 1.0, level 2 once
    // in 2 starts against 1.0; the wider gap comes first.
    const auto most = LevelsDifferingMost(r, lab, 5);
    ASSERT_EQ(most.size(), 2u);
    EXPECT_EQ(most[0], 3) << "never won where the lab wins at once";
    EXPECT_EQ(most[1], 2);
    const std::string table = FunnelTable(r, &lab);
    EXPECT_NE(table.find("differ most from the lab: 3 2"), std::string::npos) << table;
    EXPECT_EQ(FunnelJson(r, &lab)["levels"][1]["lab"]["winRate"], 1.0);
}

TEST(Funnel, BalanceReportThatIsNoReportIsNamed) {
    const auto dir = collector_test::FreshFolder("lab");
    EXPECT_THROW(
        {
            try {
                // The inner catch checks that the message names the file, then throws again so
                // that the outer EXPECT_THROW still sees the exception type.
                ReadLabReport((dir / "missing.json").string());
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("missing.json"), std::string::npos) << e.what();
                throw;
            }
        },
        std::runtime_error);
    // This is valid JSON with a number where the levels belong, so the refusal has to come from
    // the report's shape and not from the JSON parser.
    engine::files::WriteAtomically((dir / "bad.json").string(), std::string("{\"levels\":3}"));
    EXPECT_THROW(ReadLabReport((dir / "bad.json").string()), std::runtime_error);
}
