/*
 * Takes batches from the outbox, posts each as one JSON object and marks it delivered on a 2xx
 * status; a failure leads to a doubling wait before the next try. Natively a thread of its own
 * does this with libcurl, sleeping on wake_ until a request, a retry or the stop. In a browser
 * build there is no thread, and each finished fetch starts the next one or schedules a retry. Both
 * share requested_, busy_ and retryDelay_, and both send one batch at a time.
 */
#include "engine/analytics/Uploader.h"

#include "engine/core/Log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>
#else
#include <curl/curl.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace engine::analytics {
namespace {

// The lines are JSON already and are put in unparsed: {"id":1} and {"id":2} become
// {"events":[{"id":1},{"id":2}]}.
std::string Body(const std::vector<std::string>& batch) {
    std::string body = "{\"events\":[";
    for (size_t i = 0; i < batch.size(); ++i) body += (i ? "," : "") + batch[i];
    body += "]}";
    return body;
}

#ifndef __EMSCRIPTEN__
size_t CollectBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    // libcurl takes any other count as a write error and aborts the transfer.
    return size * count;
}
#endif

}

Uploader::Uploader(UploadSettings settings, Outbox& outbox) : settings_(std::move(settings)), outbox_(outbox) {
#ifndef __EMSCRIPTEN__
    static std::once_flag curlInit;
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Started last, when the settings and the outbox reference that Loop uses are in place.
    thread_ = std::thread([this] { Loop(); });
#endif
}

Uploader::~Uploader() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the thread cannot check the flag, miss the notify and then go to
        // sleep.
        stopping_ = true;
    }
    wake_.notify_all();
#ifndef __EMSCRIPTEN__
    // The thread uses the outbox until it ends, so the outbox must outlive this object;
    // AnalyticsClient declares it before the uploader for that order of destruction.
    if (thread_.joinable()) thread_.join();
#endif
}

// A delay of 0 means the last round succeeded. With 2 and 300 seconds the waits run 2, 4, 8 and so
// on to 256, then stay at 300.
double Uploader::NextDelay() const {
    return retryDelay_ == 0 ? settings_.firstRetrySeconds : std::min(retryDelay_ * 2, settings_.maxRetrySeconds);
}

void Uploader::Request() {
    {
        std::lock_guard lock(mutex_);
        // A flag and not a count: several requests before the next round become one.
        requested_ = true;
    }
#ifdef __EMSCRIPTEN__
    if (!busy_ && !retryScheduled_) StartFetch();   // a failed upload waits out its back-off first
#else
    wake_.notify_all();
#endif
}

// True means nothing is being sent or asked for, not that the outbox is empty: events waiting out
// a back-off leave both flags false. The flags are read again at the deadline, in case the work
// ended just then.
bool Uploader::WaitIdle(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::unique_lock lock(mutex_);
    while (busy_ || requested_) {
        if (wake_.wait_until(lock, deadline) == std::cv_status::timeout) return !busy_ && !requested_;
    }
    return true;
}

#ifndef __EMSCRIPTEN__
void Uploader::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (retryDelay_ > 0) {
            // Only a stop cuts the back-off short; a request made meanwhile does not wake the
            // upload early.
            wake_.wait_for(lock, std::chrono::duration<double>(retryDelay_), [this] { return stopping_.load(); });
            requested_ = true;  // a failed upload is retried without being asked again
        } else {
            wake_.wait(lock, [this] { return stopping_ || requested_; });
        }
        if (stopping_) return;
        // Cleared before the upload, so a request that comes in during it causes another round.
        // busy_ is set under the same lock, so WaitIdle never sees both flags false in between.
        requested_ = false;
        busy_ = true;
        // Released for the transfer, or Request would block the game's thread on the network.
        lock.unlock();
        bool ok = true;
        // Batch after batch while events wait; every batch is either taken out of what is
        // offered (sent, or remembered as sent) or fails, so this ends, and a stop ends it at once.
        for (bool left = true; ok && left && !stopping_;) ok = UploadOnce(left);
        lock.lock();
        busy_ = false;
        retryDelay_ = ok ? 0 : NextDelay();
        wake_.notify_all();
    }
}

// Gives the HTTP status, or 0 when no answer came; UploadOnce treats 0 as a failure like any other
// status outside 2xx.
long Uploader::Post(const std::string& body, std::string& failure) {
    CURL* curl = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!curl || !multi) {
        if (curl) curl_easy_cleanup(curl);
        if (multi) curl_multi_cleanup(multi);
        failure = "cannot start a transfer";
        return 0;
    }
    std::string response;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!settings_.apiKey.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + settings_.apiKey).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, settings_.url.c_str());
    // Keeps the configured address from reaching libcurl's other protocols, such as file.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps the pointer and makes no copy, so body has to live until the transfer is over.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
    // Timeouts must not use signals in a process with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Without a write function libcurl would print the answer to standard output.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_multi_add_handle(multi, curl);
    // Driven in short steps, so that a stop is seen within a tenth of a second even while the
    // collector says nothing.
    CURLcode result = CURLE_OK;
    bool done = false;
    for (int running = 1; running > 0 && !stopping_;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        if (message->msg == CURLMSG_DONE) {
            // Copied out here, because the message is gone once the handle is removed.
            result = message->data.result;
            done = true;
        }
    long status = 0;
    if (done) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The easy handle leaves the multi handle before either is freed, and the header list is freed
    // only after the transfer has let go of it.
    curl_multi_remove_handle(multi, curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    curl_multi_cleanup(multi);
    if (!done) failure = "stopped";
    else if (result != CURLE_OK) failure = curl_easy_strerror(result);
    return status;
}

bool Uploader::UploadOnce(bool& left) {
    std::set<std::string> ids;
    const auto batch = outbox_.NextBatch(settings_.batchSize, ids);
    // An empty batch counts as success and ends the round, which also resets the back-off.
    left = false;
    if (batch.empty()) return true;
    std::string failure;
    const long status = Post(Body(batch), failure);
    // A 2xx status is the collector's word that it has the batch, even when the rest of its
    // answer is cut off; anything else sends the batch again later.
    if (status < 200 || status >= 300) {
        if (!stopping_)
            Log::Warning("[Analytics] upload failed (" + (failure.empty() ? std::string("HTTP status") : failure) + " " +
                         std::to_string(status) + "); the events stay in the outbox");
        return false;
    }
    if (!outbox_.MarkDelivered(ids)) {
        // Delivered, but the file still holds them (a full disk): they are not offered again,
        // and the next batch waits out the back-off instead of racing the disk.
        if (!rewriteWarned_)
            Log::Warning("[Analytics] delivered events cannot be taken out of the outbox; they are remembered as sent");
        rewriteWarned_ = true;
        return false;
    }
    rewriteWarned_ = false;
    // Lines that could not be set aside are counted too; the next call then finds an empty batch
    // and ends the loop.
    left = outbox_.pending() > 0;
    return true;
}

#else

// One batch per fetch, posted from the page's thread; the next batch goes when one arrives, and
// a failed one is tried again after the same doubling back-off as the uploader thread's.
struct FetchInFlight {
    Uploader* uploader;
    std::set<std::string> ids;
    std::string body;
    std::vector<std::string> headerText;
    std::vector<const char*> headers;
};

void Uploader::StartFetch() {
    auto flight = std::make_unique<FetchInFlight>();
    flight->uploader = this;
    flight->body = Body(outbox_.NextBatch(settings_.batchSize, flight->ids));
    // Cleared even when there is nothing to send, since the request has then been met.
    requested_ = false;
    if (flight->ids.empty()) return;
    busy_ = true;
    flight->headerText = {"Content-Type", "application/json"};
    if (!settings_.apiKey.empty()) {
        flight->headerText.push_back("Authorization");
        flight->headerText.push_back("Bearer " + settings_.apiKey);
    }
    // Taken only when headerText is complete: a later push_back could move the strings and leave
    // these pointers dangling. The list ends with a null pointer.
    for (const auto& h : flight->headerText) flight->headers.push_back(h.c_str());
    flight->headers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "POST");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestHeaders = flight->headers.data();
    attr.requestData = flight->body.data();
    attr.requestDataSize = flight->body.size();
    attr.timeoutMSecs = unsigned(settings_.timeoutSeconds * 1000);
    attr.userData = flight.get();
    attr.onsuccess = [](emscripten_fetch_t* fetch) {
        // Takes back the ownership released when the fetch started, so the flight is freed once
        // the callback returns.
        std::unique_ptr<FetchInFlight> done(static_cast<FetchInFlight*>(fetch->userData));
        const bool ok = fetch->status >= 200 && fetch->status < 300;
        // Read before the close, which frees the fetch.
        const unsigned short status = fetch->status;
        emscripten_fetch_close(fetch);
        done->uploader->FetchFinished(ok, status, done->ids);
    };
    attr.onerror = [](emscripten_fetch_t* fetch) {
        std::unique_ptr<FetchInFlight> done(static_cast<FetchInFlight*>(fetch->userData));
        const unsigned short status = fetch->status;
        emscripten_fetch_close(fetch);
        done->uploader->FetchFinished(false, status, done->ids);
    };
    const std::string url = settings_.url;
    // Once started, the fetch's callback owns the flight. If it cannot start, the flight is freed
    // here and the failure takes the usual back-off.
    if (emscripten_fetch(&attr, url.c_str())) flight.release();
    else FetchFinished(false, 0, {});
}

void Uploader::FetchFinished(bool ok, unsigned status, const std::set<std::string>& ids) {
    busy_ = false;
    // A batch that arrived but could not be taken out of the file waits out the back-off too,
    // without the upload warning.
    const bool delivered = ok && outbox_.MarkDelivered(ids);
    if (!delivered) {
        if (!ok) Log::Warning("[Analytics] upload failed (HTTP status " + std::to_string(status) + "); the events stay in the outbox");
        retryDelay_ = NextDelay();
        // Keeps Request from starting a second fetch before the timer fires.
        retryScheduled_ = true;
        emscripten_async_call(
            [](void* self) {
                auto* uploader = static_cast<Uploader*>(self);
                uploader->retryScheduled_ = false;
                uploader->StartFetch();
            },
            this, int(retryDelay_ * 1000));
        return;
    }
    retryDelay_ = 0;
    // A request made while the fetch ran was only noted in requested_, and is served here.
    if (outbox_.pending() > 0 || requested_) StartFetch();
}
#endif

}
