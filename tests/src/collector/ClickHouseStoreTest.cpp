// The collector on a real ClickHouse server (a private one, started for the test): the same
// funnel as SQLite for the same events, repeats counted once, and nothing answered 200 lost when
// the server is killed under load.
#include "collector/ClickHouseStore.h"
#include "collector/Funnel.h"
#include "collector/SqliteStore.h"

#include "CollectorFixture.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

using namespace Quarrow::Collector;
using collector_test::Body;
using collector_test::Event;
using collector_test::PrivateClickHouse;

namespace {

// Without the server a developer's run skips these; in CI, where scripts/test.sh installs it
// first, its absence is a fault.
#define NEED_CLICKHOUSE(server)                                                                    \
    if (!PrivateClickHouse::available()) {                                                         \
        if (test_support::InCi()) FAIL() << "clickhouse-server is missing although CI installs it"; \
        GTEST_SKIP() << "clickhouse-server is not installed (scripts/clickhouse.sh install)";     \
    }                                                                                              \
    ASSERT_TRUE(server.running())

// Invented player histories are sent to SQLite and to ClickHouse, and both must yield the same
// funnel; other tests cover addresses and a server killed while devices post. This function makes
// the histories: 12 players with up to ten runs each, a start and a finish event per run, put
// through ParseBatch so the stores get events in the form the parser yields. The tests that need a
// server pass NEED_CLICKHOUSE before they open a store on it.
std::vector<CollectedEvent> SomePlayers() {
    std::vector<nlohmann::json> lines;
    // The seed is fixed and the standard fixes this generator's sequence, so each run of the test
    // builds the same events.
    std::mt19937 random(11);
    for (int p = 0; p < 12; ++p) {
        const std::string player = "player-" + std::to_string(p);
        int level = 1, n = 0, second = 0;
        for (int run = 0; run < 10; ++run) {
            const std::string id = player + ":" + std::to_string(++n);
            char time[64];
            // Runs 0 to 4 fall on the first day and 5 to 9 on the second, which gives the funnel
            // its returning players. The seconds run on across both days, to at most 10 * 49 =
            // 490, or 08:10, so a player's times never go backwards.
            std::snprintf(time, sizeof time, "2026-02-0%dT10:%02d:%02d.000Z", 1 + run / 5, second / 60, second % 60);
            lines.push_back(Event(id, player, "level_start", level, "", time));
            second += 20 + int(random() % 30);
            std::snprintf(time, sizeof time, "2026-02-0%dT10:%02d:%02d.000Z", 1 + run / 5, second / 60, second % 60);
            const bool won = random() % 3 != 0;
            // Drawn only for a run that was not won, since && stops early; reordering the two
            // tests would change the sequence and so all later events.
            const bool left = !won && random() % 4 == 0;
            // A win reports the level it leads to: winning level 1 sends a finish with level 2. A
            // loss or a leave reports the level played.
            lines.push_back(Event(player + ":" + std::to_string(++n), player, "level_finish", won ? level + 1 : level,
                                  won ? "win" : left ? "leave" : "lose", time));
            if (won) ++level;
            // Leaving ends the player's history, so some players have fewer than ten runs.
            if (left) break;
        }
    }
    ParsedBatch b = ParseBatch(Body(lines), {1 << 22, 1000});
    EXPECT_TRUE(b.ok()) << b.reason;
    return b.events;
}

}

TEST(ClickHouseStore, GivesTheSameFunnelAsSqliteForTheSameEvents) {
    PrivateClickHouse server;
    NEED_CLICKHOUSE(server);
    const auto events = SomePlayers();
    const auto dir = collector_test::FreshFolder("both");
    SqliteStore sqlite((dir / "events.sqlite").string());
    ClickHouseStore clickhouse(ParseClickHouseUrl(server.store("same_funnel")));
    // In batches, one of them sent twice, as a device whose answer was lost does.
    for (size_t at = 0; at < events.size(); at += 50) {
        // The min cuts the last batch short: 120 events would go as 50, 50 and 20.
        std::vector<CollectedEvent> batch(events.begin() + long(at), events.begin() + long(std::min(at + 50, events.size())));
        // The second batch is the one repeated, so the check needs more than 50 events to mean
        // anything.
        for (int times = 0; times < (at == 50 ? 2 : 1); ++times) {
            sqlite.Insert(batch);
            clickhouse.Insert(batch);
        }
    }
    auto a = FunnelJson(BuildFunnel(sqlite.FunnelRows(), "either"));
    auto b = FunnelJson(BuildFunnel(clickhouse.FunnelRows(), "either"));
    // Compared as indented text, so a failure shows which line of the funnel differs.
    EXPECT_EQ(a.dump(2), b.dump(2));
    EXPECT_EQ(a["events"], int64_t(events.size())) << "the repeated batch counted once";
    EXPECT_TRUE(a.contains("dayOneReturn")) << "the events span two days";
    const StoreTotals t = clickhouse.Totals();
    EXPECT_EQ(t.events, int64_t(events.size()));
    EXPECT_EQ(t.players, 12);
}

TEST(ClickHouseStore, BadAddressesAndADeadServerAreNamed) {
    // In turn: no host, neither port nor database, port 0, a dash in the database name, a space in
    // the host, and no database.
    for (const char* url : {"clickhouse://", "clickhouse://host/", "clickhouse://host:0/db", "clickhouse://host:80/d-b",
                            "clickhouse://ho st:80/db", "clickhouse://host:80"}) {
        EXPECT_THROW(ParseClickHouseUrl(url), StoreError) << url;
    }
    const ClickHouseAddress a = ParseClickHouseUrl("clickhouse://127.0.0.1:18123/quarrow");
    EXPECT_EQ(a.host, "127.0.0.1");
    EXPECT_EQ(a.port, 18123);
    EXPECT_EQ(a.database, "quarrow");
    try {
        // The constructor itself must fail, and its message must carry the address so that the
        // reader knows which server was meant.
        ClickHouseStore dead(ParseClickHouseUrl("clickhouse://127.0.0.1:1/quarrow"), 2);
        ADD_FAILURE() << "a store on a closed port opened";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("clickhouse://127.0.0.1:1/quarrow"), std::string::npos) << e.what();
    }
}

TEST(ClickHouseStore, KilledUnderLoadLosesNothingAnswered200) {
    PrivateClickHouse server;
    NEED_CLICKHOUSE(server);
    collector_test::CollectorProcess collector({"--store", server.store("killed")});
    // The device threads share these: the flag and the counter are atomic, and the set of
    // acknowledged ids is written under the mutex.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::atomic<int> refused{0};
    std::vector<std::thread> devices;
    for (int d = 0; d < 4; ++d)
        devices.emplace_back([&, d] {
            // Each device keeps its batch until it is answered 200, as the game's outbox does.
            for (int batch = 0; !stop;) {
                std::vector<nlohmann::json> events;
                std::vector<std::string> ids;
                for (int i = 0; i < 20; ++i) {
                    // Ids follow from the batch number: batch 2 of device 0 holds dev0:40 to
                    // dev0:59. As the number moves on only after a 200, a refused batch goes out
                    // again with the same ids, even if the server had already stored it.
                    ids.push_back("dev" + std::to_string(d) + ":" + std::to_string(batch * 20 + i));
                    events.push_back(Event(ids.back(), "dev" + std::to_string(d), "level_start", 1));
                }
                if (collector_test::Post(collector.url(), Body(events)) == 200) {
                    std::lock_guard lock(mutex);
                    // Recorded only after the 200, so the set holds exactly what the collector has
                    // promised to keep.
                    acknowledged.insert(ids.begin(), ids.end());
                    ++batch;
                } else {
                    ++refused;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.Kill9();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(server.Restart());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    // Once the threads are joined, the set can be read below without the lock.
    for (auto& t : devices) t.join();
    // Without a refusal the kill would have missed the load, and the test would prove nothing.
    EXPECT_GT(refused.load(), 0) << "the devices saw the server gone";
    ClickHouseStore store(ParseClickHouseUrl(server.store("killed")));
    // FINAL makes ClickHouse merge rows with the same key while reading; without it, repeats not
    // yet merged in the background could show up as duplicates.
    const std::string ids = store.Query("SELECT id FROM killed.events FINAL FORMAT TabSeparated");
    std::multiset<std::string> stored;
    // TabSeparated ends each row with a newline, so the last id is taken too, and an empty answer
    // ends the loop at once.
    for (size_t start = 0, end; (end = ids.find('\n', start)) != std::string::npos; start = end + 1)
        stored.insert(ids.substr(start, end - start));
    size_t missing = 0;
    // An acknowledged id must be there exactly once; both a lost and a doubled one count as
    // missing.
    for (const auto& id : acknowledged) missing += stored.count(id) != 1;
    EXPECT_EQ(missing, 0u) << "of " << acknowledged.size();
    // The store may also hold ids whose answer never reached the device, so its size is compared
    // with its own distinct ids, not with the acknowledged set.
    EXPECT_EQ(stored.size(), std::set<std::string>(stored.begin(), stored.end()).size()) << "an id counted twice";
}
