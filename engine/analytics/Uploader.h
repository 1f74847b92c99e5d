#pragma once
// The uploader: takes batches from the outbox and posts them to the collector, one at a time, and
// takes a batch out of the outbox only once the collector has answered it with a 2xx status. A
// failure (no answer, another status, an outbox that cannot be rewritten) waits a doubling
// back-off before the next try. On the desktop it is a thread of its own; in the browser every
// batch is a fetch the page runs.
#include "engine/analytics/Outbox.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace engine::analytics {

struct UploadSettings {
    std::string url;
    std::string apiKey;             // sent as a bearer token, never logged
    size_t batchSize = 50;
    double firstRetrySeconds = 2;
    double maxRetrySeconds = 300;
    long timeoutSeconds = 10;
};

class Uploader {
public:
    Uploader(UploadSettings settings, Outbox& outbox);
    /// Stops at once: a transfer in flight is abandoned and its events stay in the outbox.
    ~Uploader();
    Uploader(const Uploader&) = delete;
    Uploader& operator=(const Uploader&) = delete;

    /// Asks for the outbox to be sent; returns at once.
    void Request();
    /// Waits up to `seconds` (real time) until nothing is in flight or asked for.
    bool WaitIdle(double seconds);

private:
#ifdef __EMSCRIPTEN__
    void StartFetch();
    void FetchFinished(bool ok, unsigned status, const std::set<std::string>& ids);
#else
    void Loop();
    /// One batch; false when it failed. `left` tells whether more wait after it.
    bool UploadOnce(bool& left);
    /// Posts `body`; the HTTP status, 0 when there was none (or the uploader is stopping).
    long Post(const std::string& body, std::string& failure);
#endif
    double NextDelay() const;

    UploadSettings settings_;
    Outbox& outbox_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool busy_ = false;
    std::atomic<bool> stopping_{false};
    double retryDelay_ = 0;
#ifdef __EMSCRIPTEN__
    bool retryScheduled_ = false;   // a retry waits on a timer
#else
    bool rewriteWarned_ = false;    // the outbox that cannot be rewritten has been logged
    std::thread thread_;
#endif
};

}
