// The uploader's body as the collector checks it: a batch is taken whole or refused whole with
// a 4xx and one line naming the event and the field.
#include "collector/EventBatch.h"

#include "CollectorFixture.h"

#include <gtest/gtest.h>

using namespace Quarrow::Collector;
using collector_test::Body;
using collector_test::Event;

TEST(EventBatch, GoodBatchKeepsEveryFieldAndUnknownParameters) {
    auto finish = Event("s1:7", "p1", "level_finish", 3, "win", "2026-01-31T12:00:01.250Z");
    finish["params"]["combo"] = {{"x", 1}};
    const ParsedBatch b = ParseBatch(Body({Event("s1:6", "p1", "level_start", 2), finish}));
    ASSERT_TRUE(b.ok()) << b.reason;
    ASSERT_EQ(b.events.size(), 2u);
    const CollectedEvent& e = b.events[1];
    EXPECT_EQ(e.id, "s1:7");
    EXPECT_EQ(e.sequence, 7);
    EXPECT_EQ(e.session, "s1");
    EXPECT_EQ(e.player, "p1");
    EXPECT_EQ(e.result, "win");
    EXPECT_EQ(e.levelNumber, 3);
    EXPECT_EQ(PlayedLevel(e), 2) << "a win reports the level the game moved on to";
    EXPECT_EQ(e.timeMs, 1769860801250);
    EXPECT_NE(e.params.find("\"combo\":{\"x\":1}"), std::string::npos) << e.params;
}

TEST(EventBatch, EveryFaultRefusesTheWholeBatchWithItsReason) {
    auto with = [](auto change) {
        auto e = Event("s1:1", "p1", "level_finish", 1, "lose");
        change(e);
        // A good event first: nothing of a refused batch is kept, not even the good ones.
        return Body({Event("s1:0", "p1", "level_start", 1), e});
    };
    std::vector<nlohmann::json> many(501, Event("s1:1", "p1", "level_start", 1));
    struct Case {
        std::string body;
        int status;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {std::string(1 << 20, ' ') + "{}", 413, "bytes"},
        {Body(many), 413, "501 events"},
        {"{\"events\":[", 400, "not JSON"},
        {"[]", 400, "must be an object"},
        {"{}", 400, "\"events\" is missing"},
        {"{\"events\":{}}", 400, "\"events\" must be an array"},
        {with([](auto& e) { e.erase("player"); }), 400, "event 1: \"player\" is missing"},
        {with([](auto& e) { e["id"] = 5; }), 400, "event 1: \"id\" must be a text"},
        {with([](auto& e) { e["id"] = ""; }), 400, "\"id\" must be 1 to 128"},
        {with([](auto& e) { e["session"] = "a b"; }), 400, "\"session\" must be"},
        {with([](auto& e) { e["event"] = "level_skip"; }), 400, "unknown event \"level_skip\""},
        {with([](auto& e) { e["time"] = "yesterday"; }), 400, "\"time\" must be a UTC time"},
        {with([](auto& e) { e["time"] = "2026-01-31T12:00:00"; }), 400, "\"time\" must be a UTC time"},
        {with([](auto& e) { e.erase("params"); }), 400, "\"params\" is missing"},
        {with([](auto& e) { e["params"]["level_number"] = "1"; }), 400, "\"level_number\" must be a whole number"},
        {with([](auto& e) { e["params"]["level_number"] = 1.5; }), 400, "\"level_number\" must be a whole number"},
        {with([](auto& e) { e["params"]["level_number"] = 4294967296; }), 400, "\"level_number\" must be a whole number"},
        {with([](auto& e) { e["params"]["level_number"] = 0; }), 400, "\"level_number\" must be 1 or more"},
        {with([](auto& e) { e["params"]["progress"] = "full"; }), 400, "\"progress\" must be a number"},
        {with([](auto& e) { e["params"]["level_name"] = 1; }), 400, "\"level_name\" must be a text"},
        {with([](auto& e) { e["params"].erase("continue"); }), 400, "parameter \"continue\" is missing"},
        {with([](auto& e) { e["params"]["result"] = "draw"; }), 400, "\"result\" must be win, lose or leave"},
    };
    for (const auto& c : cases) {
        const ParsedBatch b = ParseBatch(c.body);
        EXPECT_EQ(b.status, c.status) << c.reason;
        EXPECT_NE(b.reason.find(c.reason), std::string::npos) << "got: " << b.reason;
        EXPECT_EQ(b.reason.find('\n'), std::string::npos) << b.reason;
        EXPECT_TRUE(b.events.empty()) << c.reason;
    }
}

TEST(EventBatch, UtcTimesReadToTheMillisecond) {
    struct Case {
        const char* text;
        bool ok;
        int64_t ms;
    };
    for (auto c : {Case{"1970-01-01T00:00:00Z", true, 0}, Case{"2026-01-31T12:00:00.5Z", true, 1769860800500},
                   Case{"2026-01-31T12:00:00.000Z", true, 1769860800000}, Case{"2026-13-01T00:00:00Z", false, 0},
                   Case{"2026-01-31T12:00:00.Z", false, 0}, Case{"2026-01-31 12:00:00Z", false, 0},
                   Case{"2026-01-31T12:00:00.000Zjunk", false, 0}}) {
        int64_t ms = -1;
        EXPECT_EQ(ParseUtcTime(c.text, ms), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ms, c.ms) << c.text;
        }
    }
}
