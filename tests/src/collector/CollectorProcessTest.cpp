// quarrow-collector as a program: its arguments, its stop on SIGTERM, and what survives kill -9
// under load.
#include "collector/SqliteStore.h"
#include "engine/analytics/Analytics.h"
#include "engine/analytics/InstallId.h"
#include "engine/core/Files.h"

#include <sqlite3.h>

#include "CollectorFixture.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <sys/wait.h>

using namespace Quarrow::Collector;
using collector_test::Body;
using collector_test::CollectorProcess;
using collector_test::Event;

namespace {

// Devices that post batches of fresh events until told to stop, noting every id answered 2xx.
struct Devices {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;

    void Start(const std::function<std::string()>& url, int count) {
        for (int d = 0; d < count; ++d)
            threads.emplace_back([this, url, d] {
                for (int batch = 0; !stop; ++batch) {
                    std::vector<nlohmann::json> events;
                    std::vector<std::string> ids;
                    for (int i = 0; i < 20; ++i) {
                        const std::string id = "d" + std::to_string(d) + ":" + std::to_string(batch * 20 + i);
                        events.push_back(Event(id, "player" + std::to_string(d), "level_start", 1 + i % 5));
                        ids.push_back(id);
                    }
                    if (collector_test::Post(url(), Body(events)) == 200) {
                        std::lock_guard lock(mutex);
                        acknowledged.insert(ids.begin(), ids.end());
                    } else {
                        ++refused;
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                }
            });
    }
    void Join() {
        stop = true;
        for (auto& t : threads) t.join();
        threads.clear();
    }
};

// Every id in the file, as many times as it is stored.
std::multiset<std::string> StoredIds(const std::string& path) {
    std::multiset<std::string> ids;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT id FROM events", -1, &q, nullptr), SQLITE_OK);
    while (sqlite3_step(q) == SQLITE_ROW) ids.insert(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    sqlite3_finalize(q);
    sqlite3_close(db);
    return ids;
}

}

TEST(CollectorProcess, WrongArgumentsExitWithTwoAndSayWhy) {
    const auto dir = collector_test::FreshFolder("args");
    engine::files::WriteAtomically((dir / "key").string(), std::string("secret\n"));
    engine::files::WriteAtomically((dir / "empty").string(), std::string("\n"));
    struct Case {
        std::string args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"--listen nowhere", "--listen expects HOST:PORT"},
        {"--listen 127.0.0.1:99999", "the port must be"},
        {"--store mysql:x", "--store expects"},
        {"--allow-origin https://a.example.com/page", "no path"},
        {"--key-file " + (dir / "key").string() + " --allow-origin '*'", "cannot go with a key"},
        {"--key-file " + (dir / "missing").string(), "missing"},
        {"--key-file " + (dir / "empty").string(), "is empty"},
        {"--threads 0", "--threads expects"},
        {"--frobnicate", "unknown argument \"--frobnicate\""},
        {"--listen", "--listen needs a value"},
    };
    for (const auto& c : cases) {
        int code = 0;
        const std::string out = test_support::RunStdout(std::string(QUARROW_COLLECTOR_PATH) + " " + c.args + " 2>&1", &code);
        EXPECT_EQ(code, 2) << c.args << ": " << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
        EXPECT_EQ(out.find("secret"), std::string::npos) << out;
    }
    int code = 0;
    EXPECT_NE(test_support::RunStdout(std::string(QUARROW_COLLECTOR_PATH) + " --help", &code).find("--store"), std::string::npos);
    EXPECT_EQ(code, 0);
}

TEST(CollectorProcess, SigtermFinishesTheAnswersInFlightAndLosesNothing) {
    const auto dir = collector_test::FreshFolder("term");
    const std::string path = (dir / "events.sqlite").string();
    CollectorProcess collector({"--store", "sqlite:" + path});
    Devices devices;
    devices.Start([&] { return collector.url(); }, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int status = collector.Stop(SIGTERM);
    devices.Join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << collector.output();
    EXPECT_NE(collector.output().find("stopped"), std::string::npos) << collector.output();
    ASSERT_FALSE(devices.acknowledged.empty());
    SqliteStore store(path);
    EXPECT_EQ(store.Totals().events, int64_t(devices.acknowledged.size())) << "every batch answered 200 is stored, and no other";
}

TEST(CollectorProcess, AfterKillNineEveryAnsweredEventIsStoredOnce) {
    const auto dir = collector_test::FreshFolder("kill");
    const std::string path = (dir / "events.sqlite").string();
    std::mt19937 random(std::random_device{}());
    std::atomic<int> port{0};
    Devices devices;
    {
        auto collector = std::make_unique<CollectorProcess>(std::vector<std::string>{"--store", "sqlite:" + path});
        port = collector->port();
        devices.Start([&] { return "http://127.0.0.1:" + std::to_string(port.load()) + "/v1/events"; }, 6);
        for (int round = 0; round < 3; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 300));
            collector->Stop(SIGKILL);
            collector = std::make_unique<CollectorProcess>(std::vector<std::string>{"--store", "sqlite:" + path});
            port = collector->port();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        devices.Join();
        collector->Stop(SIGTERM);
    }
    ASSERT_FALSE(devices.acknowledged.empty());
    const auto stored = StoredIds(path);
    size_t missing = 0;
    for (const auto& id : devices.acknowledged) missing += stored.count(id) != 1;
    EXPECT_EQ(missing, 0u) << "of " << devices.acknowledged.size() << " events answered 200";
    // Beyond those, only the batches in flight at a kill may have been kept without an answer.
    EXPECT_LE(stored.size(), devices.acknowledged.size() + 6 * 20 * 3);
    EXPECT_GT(devices.refused.load(), 0) << "the kills fell while devices were posting";
}

// The game's own clients as devices, the collector killed with SIGKILL while they upload and
// started again on the same address: every outbox drains, and every event is stored once.
TEST(CollectorProcess, DevicesOutboxesDrainThroughAKillNineAndAreStoredOnce) {
    const auto dir = collector_test::FreshFolder("drain");
    const std::string path = (dir / "events.sqlite").string();
    auto collector = std::make_unique<CollectorProcess>(std::vector<std::string>{"--store", "sqlite:" + path});
    const std::string address = "127.0.0.1:" + std::to_string(collector->port());
    constexpr int kDevices = 4, kEvents = 150;
    std::vector<std::unique_ptr<engine::analytics::AnalyticsClient>> devices;
    for (int d = 0; d < kDevices; ++d) {
        engine::analytics::Settings s;
        s.outboxPath = (dir / ("device" + std::to_string(d)) / "outbox.jsonl").string();
        s.url = "http://" + address + "/v1/events";
        s.player = engine::analytics::RandomUuid();
        s.batchSize = 10;
        s.firstRetrySeconds = 0.05;
        s.maxRetrySeconds = 0.2;
        devices.push_back(std::make_unique<engine::analytics::AnalyticsClient>(s));
    }
    std::mt19937 random(std::random_device{}());
    const int killAt = 20 + int(random() % 80);
    for (int i = 0; i < kEvents; ++i) {
        for (auto& device : devices) {
            engine::analytics::Parameters p;
            for (const char* key : {"level_number", "level_count", "level_loop", "level_random"}) p.Add(key, 1);
            for (const char* key : {"level_name", "level_diff", "level_type", "game_mode"}) p.Add(key, "x");
            device->ReportEvent("level_start", p);
            device->SendBuffer();
        }
        if (i == killAt) {
            collector->Stop(SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            collector = std::make_unique<CollectorProcess>(std::vector<std::string>{"--listen", address, "--store", "sqlite:" + path});
            ASSERT_GT(collector->port(), 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int tries = 0; tries < 200; ++tries) {
        size_t waiting = 0;
        for (auto& device : devices) {
            device->SendBuffer();
            device->WaitIdle(1);
            waiting += device->pending();
        }
        if (waiting == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& device : devices) EXPECT_EQ(device->pending(), 0u) << "an outbox did not drain";
    devices.clear();
    collector->Stop(SIGTERM);
    SqliteStore store(path);
    EXPECT_EQ(store.Totals().events, kDevices * kEvents) << "lost or stored twice";
    EXPECT_EQ(store.Totals().players, kDevices);
}
