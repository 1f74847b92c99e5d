#pragma once
// The analytics client: events go to an outbox file in the data folder (one JSON line each,
// parameters in the order given), and an uploader thread posts them in batches to the
// collector named by QUARROW_ANALYTICS_URL. Without that setting events stay in the outbox.
//
// Delivery is at least once. Every event carries an "id" that no other event of any session or
// device has (the session's random UUID, a colon, and the event's number in the session); an
// event leaves the outbox only once the collector has answered its batch with a 2xx status, so
// a batch whose answer is lost is sent again and the collector drops repeats by that id.
// Lines of the outbox that cannot be read as events are moved to "outbox-unreadable.jsonl"
// beside it (and logged) instead of blocking the rest. Quitting never waits on a hung collector
// for more than a fraction of a second: the transfer in flight is abandoned and its events stay.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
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
    std::string unreadablePath() const;
    const Settings& settings() const { return settings_; }
    size_t droppedEvents() const;
    /// Events waiting in the outbox.
    size_t pending() const;

private:
    void UploaderLoop();
    /// One batch; false when it failed. `left` is what waits in the outbox after it.
    bool UploadOnce(size_t& left);
    /// Posts `body`; the HTTP status, 0 when there was none (or the client is stopping).
    long Post(const std::string& body, std::string& failure);
    /// The next request body (empty: nothing to send) and the ids of its events.
    std::string NextBatch(std::set<std::string>& ids);
    /// Takes the delivered events out of the outbox; returns how many still wait.
    size_t RemoveSent(const std::set<std::string>& ids);
    void StartFetch();   // the browser's uploads
    void FetchFinished(bool ok, unsigned status, const std::set<std::string>& ids);
    std::vector<std::string> ReadOutbox() const;
    /// Appends `text` to the outbox, making its folder again if it has gone; false with `error`.
    bool AppendToOutbox(const std::string& text, int& error) const;
    void WriteOutbox(const std::vector<std::string>& lines) const;
    /// Moves the lines that are no event to the side file; returns the events. Holds mutex_.
    std::vector<std::string> SetAsideUnreadable(std::vector<std::string> lines);

    Settings settings_;
    std::string sessionId_;
    uint64_t nextSequence_ = 1;
    mutable std::mutex mutex_;           // guards the outbox file and the fields below
    std::condition_variable wake_;
    bool sendRequested_ = false;
    bool busy_ = false;
    std::atomic<bool> stopping_{false};
    size_t dropped_ = 0;
    bool enabled_ = true;
    size_t outboxLines_ = 0;             // lines in the outbox file, kept so appends need no read
    double retryDelay_ = 0;
    bool retryScheduled_ = false;        // the browser's uploads: a retry waits on a timer
    std::string line_;                   // the event line being written, kept from event to event
    std::thread uploader_;
};

}
