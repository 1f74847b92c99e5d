// The collector over real HTTP on loopback, in this process: keys, browser origins, refusals,
// repeats, and a request that never finishes.
#include "collector/CollectorServer.h"
#include "collector/SqliteStore.h"

#include "CollectorFixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace Quarrow::Collector;
using collector_test::Body;
using collector_test::Event;

namespace {

class ServerFixture : public ::testing::Test {
protected:
    void Start(ServerSettings settings) {
        dir = collector_test::FreshFolder("server");
        store = std::make_unique<SqliteStore>((dir / "events.sqlite").string());
        settings.port = 0;
        server = std::make_unique<CollectorServer>(settings, *store);
        server->Bind();
        thread = std::thread([this] { server->Run(); });
    }
    void TearDown() override {
        if (server) server->Stop();
        if (thread.joinable()) thread.join();
    }
    std::string url(const std::string& path = "/v1/events") const {
        return "http://127.0.0.1:" + std::to_string(server->port()) + path;
    }
    httplib::Client client() const { return httplib::Client("127.0.0.1", server->port()); }

    std::filesystem::path dir;
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<CollectorServer> server;
    std::thread thread;
};

const std::string kGood = Body({Event("s:1", "p", "level_start", 1), Event("s:2", "p", "level_finish", 1, "lose")});

}

TEST_F(ServerFixture, BatchSentAgainIsStoredOnce) {
    Start({});
    std::string answer;
    EXPECT_EQ(collector_test::Post(url(), kGood, &answer), 200);
    EXPECT_EQ(answer, "{\"accepted\":2,\"new\":2}\n");
    EXPECT_EQ(collector_test::Post(url(), kGood, &answer), 200) << "a repeat is still a success for the device";
    EXPECT_EQ(answer, "{\"accepted\":2,\"new\":0}\n");
    EXPECT_EQ(store->Totals().events, 2);
    std::string funnel;
    EXPECT_EQ(collector_test::Get(url("/v1/funnel"), &funnel), 200);
    EXPECT_EQ(nlohmann::json::parse(funnel)["levels"][0]["losses"], 1);
}

TEST_F(ServerFixture, RefusalsAnswer4xxWithTheirReasonAndStoreNothing) {
    Start({});
    struct Case {
        std::string body;
        int status;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {std::string((1 << 20) + 10, 'x'), 413, "bytes"},
        {"{\"events\":[1,", 400, "not JSON"},
        {Body({Event("s:1", "p", "level_start", 1), {{"id", "s:2"}}}), 400, "event 1"},
    };
    for (const auto& c : cases) {
        std::string answer;
        EXPECT_EQ(collector_test::Post(url(), c.body, &answer), c.status) << c.reason;
        EXPECT_NE(answer.find(c.reason), std::string::npos) << answer;
    }
    EXPECT_EQ(store->Totals().events, 0);
    std::string answer;
    EXPECT_EQ(collector_test::Get(url("/v1/nothing"), &answer), 404);
    EXPECT_NE(answer.find("/v1/funnel"), std::string::npos) << answer;
}

TEST_F(ServerFixture, KeyIsAskedForAndNeverEchoed) {
    ServerSettings s;
    s.key = "k3y-of-the-studio";
    Start(s);
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
    };
    for (const auto& c : {Case{{}, 401}, Case{{{"Authorization", "Bearer wrong"}}, 401},
                          Case{{{"Authorization", "Bearer k3y-of-the-studio-and-more"}}, 401},
                          Case{{{"Authorization", "k3y-of-the-studio"}}, 401},
                          Case{{{"Authorization", "Bearer k3y-of-the-studio"}}, 200}}) {
        std::string answer;
        EXPECT_EQ(collector_test::Post(url(), kGood, &answer, c.headers), c.status)
            << (c.headers.empty() ? "no key" : c.headers[0].second);
        EXPECT_EQ(answer.find("k3y"), std::string::npos) << answer;
    }
    EXPECT_EQ(store->Totals().events, 2);
    EXPECT_TRUE(SameKey("abc", "abc"));
    EXPECT_FALSE(SameKey("abc", "abd"));
    EXPECT_FALSE(SameKey("abc", "abcd"));
    EXPECT_FALSE(SameKey("", "a"));
}

TEST_F(ServerFixture, OnlyConfiguredOriginsMayPostFromABrowser) {
    ServerSettings s;
    s.allowOrigins = {"https://play.example.com"};
    Start(s);
    auto c = client();
    auto preflight = [&](const std::string& origin) {
        return c.Options("/v1/events", {{"Origin", origin},
                                        {"Access-Control-Request-Method", "POST"},
                                        {"Access-Control-Request-Headers", "content-type,authorization"}});
    };
    auto ok = preflight("https://play.example.com");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 204);
    EXPECT_EQ(ok->get_header_value("Access-Control-Allow-Origin"), "https://play.example.com");
    EXPECT_NE(ok->get_header_value("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
    auto other = preflight("https://elsewhere.example.com");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 403);
    EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));

    auto posted = c.Post("/v1/events", {{"Origin", "https://play.example.com"}}, kGood, "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    EXPECT_EQ(posted->get_header_value("Access-Control-Allow-Origin"), "https://play.example.com");
    auto foreign = c.Post("/v1/events", {{"Origin", "https://elsewhere.example.com"}}, kGood, "application/json");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
}

TEST_F(ServerFixture, HalfSentRequestTimesOutWhileOthersAreServed) {
    ServerSettings s;
    s.readTimeoutSeconds = 1;
    s.threads = 2;
    Start(s);
    // Two connections that promise a body and never send it hold both serving threads.
    std::vector<int> stalled;
    for (int i = 0; i < 2; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(server->port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        const std::string head = "POST /v1/events HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{\"ev";
        ASSERT_EQ(::send(fd, head.data(), head.size(), 0), ssize_t(head.size()));
        stalled.push_back(fd);
    }
    EXPECT_EQ(collector_test::Post(url(), kGood), 200) << "served once the stalled requests time out";
    for (int fd : stalled) {
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);   // the collector has closed it (or answered 4xx)
        EXPECT_TRUE(n <= 0 || std::string(buffer, size_t(n)).find(" 4") != std::string::npos);
        ::close(fd);
    }
    EXPECT_EQ(store->Totals().events, 2);
}

TEST_F(ServerFixture, DashboardAndPlotsAreServed) {
    Start({});
    collector_test::Post(url(), kGood);
    std::string page, svg;
    EXPECT_EQ(collector_test::Get(url("/"), &page), 200);
    EXPECT_NE(page.find("/v1/funnel"), std::string::npos);
    EXPECT_EQ(collector_test::Get(url("/v1/funnel.svg"), &svg), 200);
    EXPECT_NE(svg.find("data-level=\"1\" data-value=\"1\""), std::string::npos) << svg;
    EXPECT_EQ(collector_test::Get(url("/v1/attempts.svg"), &svg), 200);
    EXPECT_EQ(collector_test::Get(url("/healthz"), &page), 200);
}
