#include "engine/analytics/Analytics.h"
#include "engine/analytics/InstallId.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <cerrno>
#include <thread>

using namespace engine::analytics;
namespace fs = std::filesystem;

namespace {

// A tiny HTTP collector on 127.0.0.1: answers each POST with `status` and keeps the bodies.
// `cutAnswer` sends the status line and then closes halfway through the promised answer;
// `hang` reads the request and then says nothing until the collector is destroyed.
class LoopbackCollector {
public:
    std::atomic<int> status{200};
    std::atomic<bool> cutAnswer{false};
    std::atomic<bool> hang{false};
    std::atomic<int> requests{0};

    LoopbackCollector() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(fd_, 8);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackCollector() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/collect"; }
    std::vector<nlohmann::json> bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

private:
    void Serve() {
        while (!stop_) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char buf[4096];
            size_t need = std::string::npos;
            while (true) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, size_t(n));
                size_t head = request.find("\r\n\r\n");
                if (head != std::string::npos && need == std::string::npos) {
                    size_t cl = request.find("Content-Length: ");
                    need = head + 4 + (cl == std::string::npos ? 0 : std::stoul(request.substr(cl + 16)));
                }
                if (need != std::string::npos && request.size() >= need) break;
            }
            ++requests;
            if (hang) {
                while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                close(c);
                return;
            }
            int code = status.load();
            if (code == 200) {
                std::lock_guard lock(mutex_);
                bodies_.push_back(nlohmann::json::parse(request.substr(request.find("\r\n\r\n") + 4)));
            }
            std::string reply = cutAnswer ? "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"ok\""
                                          : "HTTP/1.1 " + std::to_string(code) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    int fd_;
    int port_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<nlohmann::json> bodies_;
};

const std::string kPlayer = "0b6f3c2e-8a41-4d2b-9c7e-5f1a2b3c4d5e";

struct AnalyticsTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("quarrow-analytics-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::remove_all(dir); }
    void TearDown() override { fs::remove_all(dir); }
    Settings Make(const std::string& url = "") {
        Settings s;
        s.outboxPath = (dir / "analytics" / "outbox.jsonl").string();
        s.url = url;
        s.player = kPlayer;
        s.firstRetrySeconds = 0.05;
        return s;
    }
    std::vector<nlohmann::ordered_json> Outbox() {
        std::vector<nlohmann::ordered_json> out;
        std::ifstream in(dir / "analytics" / "outbox.jsonl");
        for (std::string l; std::getline(in, l);) out.push_back(nlohmann::ordered_json::parse(l));
        return out;
    }
    static Parameters Sample(int level) {
        Parameters p;
        p.Add("level_number", level);
        p.Add("level_name", std::to_string(level) + "_level");
        p.Add("progress", 100.0f);
        return p;
    }
};

}

TEST_F(AnalyticsTest, WithoutCollectorEventsStayInTheOutboxInOrder) {
    AnalyticsClient client(Make());
    client.ReportEvent("level_start", Sample(1));
    client.ReportEvent("level_finish", Sample(1));
    client.SendBuffer();
    auto lines = Outbox();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "level_start");
    EXPECT_EQ(lines[1]["event"], "level_finish");
    EXPECT_EQ(lines[0]["session"], client.sessionId());
    EXPECT_TRUE(lines[0]["time"].is_string());
    std::vector<std::string> keys;
    for (auto& [k, v] : lines[0]["params"].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"level_number", "level_name", "progress"})) << "parameters keep their order";
    EXPECT_EQ(lines[0]["params"]["level_name"], "1_level");
}

// The outbox line is the bytes that building the event as a JSON object and dumping it gave:
// awkward texts, floats, a key given twice (first place, last value), and a map refilled after
// Clear with values of other kinds in the same places.
TEST_F(AnalyticsTest, EventLinesAreTheBytesAJsonDumpOfTheEventGives) {
    Parameters p;
    p.Add("level_name", "old text that the next map replaces");
    p.Add("count", 3);
    p.Clear();
    p.Add("count", 7);
    p.Add("quote\"key", "say \"hi\"\\ \t\x01\x1f\x7f caf\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8 \xF0\x9F\x98\x80");
    p.Add("progress", 0.1f);
    p.Add("big", 1e16f);
    p.Add("count", "last");
    p.Add("empty", "");
    ASSERT_EQ(p.size(), 6u);
    AnalyticsClient client(Make());
    client.ReportEvent("level \"finish\"\n", p);
    client.ReportEvent("e", Parameters{});

    std::ifstream in(dir / "analytics" / "outbox.jsonl", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    ASSERT_EQ(lines.size(), 2u);
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto written = nlohmann::ordered_json::parse(lines[i]);
        nlohmann::ordered_json params = nlohmann::ordered_json::object();
        if (i == 0)
            for (const auto& [key, value] : p.entries()) std::visit([&, k = key](const auto& v) { params[k] = v; }, value);
        nlohmann::ordered_json line;
        line["id"] = client.sessionId() + ":" + std::to_string(i + 1);
        line["event"] = i == 0 ? "level \"finish\"\n" : "e";
        line["params"] = std::move(params);
        line["time"] = written["time"];
        line["session"] = client.sessionId();
        line["player"] = kPlayer;
        EXPECT_EQ(lines[i], line.dump());
    }
}

// A text that is not UTF-8 (a name read from a damaged file, say) neither stops the game nor
// loses the event: its bad bytes go as U+FFFD and the log says which event had them.
TEST_F(AnalyticsTest, BadUtf8InAnEventGoesReplacedAndIsLogged) {
    engine::LogCapture log;
    Parameters p;
    p.Add("level_name", "caf\xC3 \xFF");
    AnalyticsClient client(Make());
    client.ReportEvent("level_start", p);
    auto lines = Outbox();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["params"]["level_name"], "caf\xEF\xBF\xBD \xEF\xBF\xBD");
    EXPECT_TRUE(log.Contains("the event \"level_start\" has text that is not valid UTF-8"));
}

TEST_F(AnalyticsTest, AcceptedEventsLeaveTheOutboxAndRejectedOnesAreRetried) {
    LoopbackCollector collector;
    collector.status = 500;
    AnalyticsClient client(Make(collector.url()));
    client.ReportEvent("level_start", Sample(1));
    client.SendBuffer();
    ASSERT_TRUE(client.WaitIdle(5));
    EXPECT_EQ(Outbox().size(), 1u) << "a refused batch stays";
    EXPECT_TRUE(collector.bodies().empty());

    collector.status = 200;
    client.ReportEvent("level_finish", Sample(1));
    // No new SendBuffer: the back-off retry delivers both.
    for (int i = 0; i < 200 && !Outbox().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Outbox().empty());
    auto bodies = collector.bodies();
    ASSERT_FALSE(bodies.empty());
    size_t events = 0;
    for (auto& b : bodies) events += b["events"].size();
    EXPECT_EQ(events, 2u);
    EXPECT_EQ(bodies[0]["events"][0]["event"], "level_start");
}

TEST_F(AnalyticsTest, FullOutboxDropsTheOldestAndSaysSo) {
    engine::LogCapture log;
    Settings s = Make();
    s.maxEvents = 3;
    AnalyticsClient client(s);
    for (int i = 1; i <= 5; ++i) client.ReportEvent("e", Sample(i));
    auto lines = Outbox();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["params"]["level_number"], 3);
    EXPECT_EQ(client.droppedEvents(), 2u);
    EXPECT_TRUE(log.Contains("dropped"));
}

// Lines that are no event (hand edits, a cut-off write) are set aside, and the events behind them
// still go out: the uploader neither spins on them nor keeps the process from ending.
TEST_F(AnalyticsTest, UnreadableOutboxLinesAreSetAsideAndTheEventsStillGo) {
    LoopbackCollector collector;
    fs::create_directories(dir / "analytics");
    {
        std::ofstream out(dir / "analytics" / "outbox.jsonl");
        for (int i = 0; i < 120; ++i) out << (i % 2 ? "not json " : "{\"no\":\"id\"} ") << i << "\n";
    }
    engine::LogCapture log;
    {
        AnalyticsClient client(Make(collector.url()));
        client.ReportEvent("level_start", Sample(1));
        client.SendBuffer();
        ASSERT_TRUE(client.WaitIdle(10));
        EXPECT_TRUE(Outbox().empty());
        std::ifstream side(client.unreadablePath());
        size_t lines = 0;
        for (std::string l; std::getline(side, l);) ++lines;
        EXPECT_EQ(lines, 120u);
    }
    ASSERT_EQ(collector.bodies().size(), 1u);
    EXPECT_EQ(collector.bodies()[0]["events"].size(), 1u);
    EXPECT_TRUE(log.Contains("120 outbox line(s) are no event"));
}

TEST_F(AnalyticsTest, EventIdsAreUniqueAcrossSessionsAndNeverRestart) {
    LoopbackCollector collector;
    std::set<std::string> ids;
    for (int session = 0; session < 2; ++session) {
        AnalyticsClient client(Make(collector.url()));
        for (int i = 0; i < 3; ++i) {
            client.ReportEvent("e", Sample(i));
            client.SendBuffer();
            ASSERT_TRUE(client.WaitIdle(10));
            ASSERT_TRUE(Outbox().empty()) << "the outbox empties between events";
        }
    }
    for (auto& body : collector.bodies())
        for (auto& event : body["events"]) {
            ASSERT_TRUE(event["id"].is_string());
            EXPECT_EQ(event["id"].get<std::string>().rfind(event["session"].get<std::string>() + ":", 0), 0u);
            EXPECT_TRUE(ids.insert(event["id"].get<std::string>()).second) << "repeated id " << event["id"];
        }
    EXPECT_EQ(ids.size(), 6u);
}

// The collector said 200 and then lost the rest of its answer: it has the batch, so the batch
// is not sent again.
TEST_F(AnalyticsTest, ABatchAnswered200IsDeliveredOnceEvenWhenTheAnswerIsCut) {
    LoopbackCollector collector;
    collector.cutAnswer = true;
    {
        AnalyticsClient client(Make(collector.url()));
        client.ReportEvent("level_start", Sample(1));
        client.SendBuffer();
        ASSERT_TRUE(client.WaitIdle(10));
        EXPECT_TRUE(Outbox().empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past the first retry delay
    }
    EXPECT_EQ(collector.requests.load(), 1);
}

TEST_F(AnalyticsTest, AnAppendThatFailsIsLoggedWithTheEvent) {
    fs::create_directories(dir / "analytics" / "outbox.jsonl");  // a folder where the outbox goes
    engine::LogCapture log;
    AnalyticsClient client(Make());
    client.ReportEvent("level_finish", Sample(1));
    EXPECT_TRUE(log.Contains("cannot add the event \"level_finish\" to the outbox"));
    EXPECT_EQ(client.droppedEvents(), 1u);
}

// The data folder was cleared while the game ran: the next event makes the outbox again
// instead of being lost (and every one after it).
TEST_F(AnalyticsTest, AnOutboxWhoseFolderWentIsMadeAgain) {
    AnalyticsClient client(Make());
    client.ReportEvent("level_start", Sample(1));
    fs::remove_all(dir);
    client.ReportEvent("level_finish", Sample(1));
    auto lines = Outbox();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"], "level_finish");
    EXPECT_EQ(client.droppedEvents(), 0u);
}

// Quitting while the collector holds a request open (its timeout is ten minutes here) abandons
// the transfer; the event stays for the next session.
TEST_F(AnalyticsTest, QuittingDoesNotWaitForAHungCollector) {
    LoopbackCollector collector;
    collector.hang = true;
    {
        Settings s = Make(collector.url());
        s.timeoutSeconds = 600;
        AnalyticsClient client(s);
        client.ReportEvent("level_start", Sample(1));
        client.SendBuffer();
        for (int i = 0; i < 500 && collector.requests.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(collector.requests.load(), 1);
    }
    EXPECT_EQ(Outbox().size(), 1u);
}

// The install id is made once and then read back, start after start; a file that holds no id
// (damaged, emptied) is replaced and the log says which file it was.
TEST_F(AnalyticsTest, InstallIdIsMadeOnceAndKept) {
    fs::create_directories(dir);
    const std::string path = (dir / "install-id").string();
    const std::string first = LoadOrMakeInstallId(path);
    EXPECT_TRUE(IsUuid(first)) << first;
    EXPECT_EQ(LoadOrMakeInstallId(path), first);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(RandomUuid(), RandomUuid());

    engine::files::WriteAtomically(path, std::string("not an id\n"));
    engine::LogCapture log;
    const std::string replaced = LoadOrMakeInstallId(path);
    EXPECT_TRUE(IsUuid(replaced));
    EXPECT_NE(replaced, first);
    EXPECT_TRUE(log.Contains("install-id")) << "the warning names the file";
    EXPECT_EQ(LoadOrMakeInstallId(path), replaced);
}

TEST_F(AnalyticsTest, SwitchedOffKeepsNoEventAndEmptiesTheOutbox) {
    LoopbackCollector collector;
    AnalyticsClient client(Make(collector.url()));
    collector.status = 500;   // nothing leaves while the player is deciding
    client.ReportEvent("level_start", Sample(1));
    ASSERT_EQ(Outbox().size(), 1u);
    EXPECT_EQ(Outbox()[0]["player"], kPlayer);
    client.SetEnabled(false);
    EXPECT_TRUE(Outbox().empty());
    client.ReportEvent("level_finish", Sample(1));
    client.SendBuffer();
    EXPECT_TRUE(Outbox().empty());
    collector.status = 200;
    client.SetEnabled(true);
    client.ReportEvent("level_start", Sample(2));
    client.SendBuffer();
    ASSERT_TRUE(client.WaitIdle(5));
    std::vector<int> levels;
    for (const auto& body : collector.bodies())
        if (body.contains("events"))
            for (const auto& e : body["events"]) levels.push_back(e["params"]["level_number"]);
    EXPECT_EQ(levels, std::vector<int>{2}) << "only what was reported while on";
}

// A full disk after 120 events were kept: the collector takes them, the outbox cannot be
// rewritten without them, and yet each is sent once; events reported meanwhile wait in memory
// and go too; once the disk has room the outbox is put right.
TEST_F(AnalyticsTest, AFullDiskNeitherResendsDeliveredEventsNorDropsNewOnes) {
    LoopbackCollector collector;
    Settings s = Make(collector.url());
    s.firstRetrySeconds = 0.05;
    AnalyticsClient client(s);
    for (int i = 0; i < 120; ++i) client.ReportEvent("e", Sample(i));
    engine::LogCapture log;
    engine::files::SetWriteFaultForTests(ENOSPC);
    client.ReportEvent("late", Sample(1000));
    client.SendBuffer();
    client.WaitIdle(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));   // several back-offs long
    const int requests = collector.requests.load();
    engine::files::SetWriteFaultForTests(0);
    std::multiset<std::string> sent;
    for (const auto& body : collector.bodies())
        for (const auto& e : body["events"]) sent.insert(e["id"].get<std::string>());
    EXPECT_EQ(sent.size(), 121u) << requests << " requests";
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()).size(), sent.size()) << "an event sent twice";
    EXPECT_LE(requests, 4);
    EXPECT_EQ(client.droppedEvents(), 0u);

    client.ReportEvent("after", Sample(2000));
    client.SendBuffer();
    ASSERT_TRUE(client.WaitIdle(5));
    EXPECT_TRUE(Outbox().empty()) << "the outbox is rewritten once the disk has room";
    EXPECT_EQ(client.pending(), 0u);
}

// The side file for unreadable lines cannot be written: one error says so, not one a batch.
TEST_F(AnalyticsTest, AnUnwritableSideFileIsLoggedOnce) {
    LoopbackCollector collector;
    collector.status = 500;
    fs::create_directories(dir / "analytics" / "outbox-unreadable.jsonl");   // a folder where it goes
    {
        std::ofstream out(dir / "analytics" / "outbox.jsonl");
        out << "not an event\n";
    }
    engine::LogCapture log;
    Settings s = Make(collector.url());
    s.firstRetrySeconds = 0.01;
    s.maxRetrySeconds = 0.01;
    AnalyticsClient client(s);
    client.ReportEvent("level_start", Sample(1));
    client.SendBuffer();
    for (int i = 0; i < 300 && collector.requests.load() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(collector.requests.load(), 5);
    int errors = 0;
    for (const auto& text : log.Texts()) errors += text.find("could not be set aside") != std::string::npos;
    EXPECT_EQ(errors, 1);
}
