#pragma once
// The analytics client: events go to an outbox file in the data folder (one JSON line each,
// parameters in the order given; Outbox.h), and an uploader posts them in batches to the
// collector named by QUARROW_ANALYTICS_URL (Uploader.h). Without that setting events stay in the
// outbox.
//
// Delivery is at least once. Every event carries an "id" that no other event of any session or
// device has (the session's random UUID, a colon, and the event's number in the session); an
// event leaves the outbox only once the collector has answered its batch with a 2xx status, so
// a batch whose answer is lost is sent again and the collector drops repeats by that id.
// Lines of the outbox that cannot be read as events are moved to "outbox-unreadable.jsonl"
// beside it (and logged) instead of blocking the rest. Quitting never waits on a hung collector
// for more than a fraction of a second: the transfer in flight is abandoned and its events stay.
#include "engine/analytics/Outbox.h"
#include "engine/analytics/Uploader.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine::analytics {

using Value = std::variant<int, float, std::string>;

/// Named parameters in insertion order. `Clear` keeps the storage of the entries (their keys
/// and texts too), so a map made again for every event asks nothing of the heap once it has
/// held as many entries as the event has.
class Parameters {
public:
    using Entry = std::pair<std::string, Value>;

    void Add(std::string_view key, int value) { Slot(key) = value; }
    void Add(std::string_view key, float value) { Slot(key) = value; }
    void Add(std::string_view key, std::string_view value);
    void Add(std::string_view key, const std::string& value) { Add(key, std::string_view(value)); }
    void Add(std::string_view key, const char* value) { Add(key, std::string_view(value)); }
    void Add(std::string_view key, const Value& value);
    /// Empties the map and keeps its storage for the next entries.
    void Clear() { size_ = 0; }

    std::span<const Entry> entries() const { return {entries_.data(), size_}; }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }

private:
    // The value of a new last entry named `key`, made in a slot kept from before when there is one.
    Value& Slot(std::string_view key);

    std::vector<Entry> entries_;   // the first `size_` are the map; the rest wait to be reused
    size_t size_ = 0;
};

struct Settings {
    std::string outboxPath;         // default: <data folder>/analytics/outbox.jsonl
    std::string url;                // default: $QUARROW_ANALYTICS_URL; empty: keep events
    std::string apiKey;             // default: $QUARROW_ANALYTICS_KEY; sent as a bearer token, never logged
    std::string player;             // the install id, sent with every event as "player"; default: the data folder's
    size_t maxEvents = 5000;        // the outbox keeps at most this many (oldest dropped first)
    size_t batchSize = 50;          // events per request
    double firstRetrySeconds = 2;   // back-off after a failed upload, doubling
    double maxRetrySeconds = 300;
    long timeoutSeconds = 10;       // per request
    double quitWaitSeconds = 0.5;   // real time the end of the process gives the uploader for what waits
};

class AnalyticsClient {
public:
    /// The process's client, configured from the data folder and the environment on first use.
    static AnalyticsClient& Instance();

    explicit AnalyticsClient(Settings settings);
    ~AnalyticsClient();
    AnalyticsClient(const AnalyticsClient&) = delete;
    AnalyticsClient& operator=(const AnalyticsClient&) = delete;

    /// Appends the event to the outbox (with its id, a timestamp and the session id). Never
    /// blocks on the network. An append that fails is logged as an error, with the event's name.
    /// A text that is not valid UTF-8 goes with its bad bytes replaced, and a warning says so.
    /// A parameter named twice keeps its first place and its last value.
    void ReportEvent(std::string_view name, const Parameters& parameters);
    /// Hands the outbox to the uploader; returns at once.
    void SendBuffer();
    /// The player's switch: off, no event is kept or sent and the outbox is emptied at once.
    void SetEnabled(bool on);
    bool enabled() const;
    /// Waits up to `seconds` (real time) until the uploader has nothing in flight (tests, quit).
    bool WaitIdle(double seconds);

    const std::string& sessionId() const { return sessionId_; }
    const std::string& player() const { return settings_.player; }
    /// Where unreadable outbox lines are set aside.
    std::string unreadablePath() const { return outbox_.unreadablePath(); }
    const Settings& settings() const { return settings_; }
    size_t droppedEvents() const { return outbox_.dropped(); }
    /// Events waiting to be delivered.
    size_t pending() const { return outbox_.pending(); }

private:
    Settings settings_;
    std::string sessionId_;
    Outbox outbox_;
    mutable std::mutex mutex_;           // guards the fields below
    uint64_t nextSequence_ = 1;
    bool enabled_ = true;
    std::string line_;                   // the event line being written, kept from event to event
    std::unique_ptr<Uploader> uploader_; // none without a collector
};

}
