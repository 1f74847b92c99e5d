#include "engine/analytics/Analytics.h"

#include "engine/analytics/InstallId.h"
#include "engine/analytics/JsonText.h"

#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>
#else
#include <curl/curl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <type_traits>

namespace engine::analytics {
namespace fs = std::filesystem;
namespace {

// The wall clock's time in `text`, as "2026-01-31T12:00:00.000Z".
std::string_view UtcTimestamp(char (&text)[64]) {
    // Analytics is about when the player played: the wall clock is the right clock here.
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", tm.tm_year + 1900,
                                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(ms));
    return {text, size_t(std::max(length, 0))};
}

// One outbox line, with its line break:
//   {"id":"<session>:<n>","event":...,"params":{...},"time":...,"session":"<session>","player":"<install id>"}
// A key given twice is written once, at its first place, with its last value (as a JSON
// object built key by key keeps it). False when some text was not valid UTF-8.
bool WriteEventLine(std::string& out, std::string_view session, std::string_view player, uint64_t sequence,
                    std::string_view name, const Parameters& parameters, std::string_view time) {
    bool clean = true;
    out.append("{\"id\":\"");
    clean &= AppendJsonEscaped(out, session);
    out.push_back(':');
    AppendJsonNumber(out, int64_t(sequence));
    out.append("\",\"event\":");
    clean &= AppendJsonString(out, name);
    out.append(",\"params\":{");
    const auto entries = parameters.entries();
    bool first = true;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& key = entries[i].first;
        const auto sameKey = [&](const Parameters::Entry& e) { return e.first == key; };
        if (std::any_of(entries.begin(), entries.begin() + long(i), sameKey)) continue;
        const Value& value = std::find_if(entries.rbegin(), entries.rend(), sameKey)->second;
        if (!first) out.push_back(',');
        first = false;
        clean &= AppendJsonString(out, key);
        out.push_back(':');
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::string>) clean &= AppendJsonString(out, v);
                else if constexpr (std::is_same_v<V, float>) AppendJsonNumber(out, double(v));
                else AppendJsonNumber(out, int64_t(v));
            },
            value);
    }
    out.append("},\"time\":");
    clean &= AppendJsonString(out, time);
    out.append(",\"session\":");
    clean &= AppendJsonString(out, session);
    if (!player.empty()) {
        out.append(",\"player\":");
        clean &= AppendJsonString(out, player);
    }
    out.append("}\n");
    return clean;
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// The identity of an event line: its "id" as JSON text, or empty for a line that is no event.
std::string EventId(const std::string& line) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object() || !j.contains("id") || !j.contains("event") || !j["event"].is_string()) return {};
    const auto& id = j["id"];
    if (!(id.is_string() && !id.get_ref<const std::string&>().empty()) && !id.is_number_unsigned()) return {};
    return id.dump();
}

#ifndef __EMSCRIPTEN__
size_t CollectBody(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}
#endif

}

AnalyticsClient& AnalyticsClient::Instance() {
    static AnalyticsClient client([] {
        Settings s;
        s.outboxPath = (fs::path(Application::persistentDataPath()) / "analytics" / "outbox.jsonl").string();
        s.url = EnvOr("QUARROW_ANALYTICS_URL", "");
        s.apiKey = EnvOr("QUARROW_ANALYTICS_KEY", "");
        s.player = LoadOrMakeInstallId((fs::path(Application::persistentDataPath()) / "install-id").string());
        return s;
    }());
    return client;
}

AnalyticsClient::AnalyticsClient(Settings settings) : settings_(std::move(settings)), sessionId_(RandomUuid()) {
    try {
        files::MakeFolders(fs::path(settings_.outboxPath).parent_path().string());
    } catch (const std::system_error& e) {
        Log::Error(std::string("[Analytics] ") + e.what() + "; events cannot be kept");
    }
    outboxLines_ = ReadOutbox().size();
#ifndef __EMSCRIPTEN__
    // In the browser there is no uploader thread: each upload is a fetch the page runs.
    if (!settings_.url.empty()) {
        static std::once_flag curlInit;
        std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        uploader_ = std::thread([this] { UploaderLoop(); });
    }
#endif
}

AnalyticsClient::~AnalyticsClient() {
    // The level's end reported at quit usually goes with this short grace; a collector that does
    // not answer in it gets the events at the next start.
    if (uploader_.joinable() && settings_.quitWaitSeconds > 0) {
        {
            std::lock_guard lock(mutex_);
            if (outboxLines_ > 0 && enabled_) sendRequested_ = true;
        }
        wake_.notify_all();
        WaitIdle(settings_.quitWaitSeconds);
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (uploader_.joinable()) uploader_.join();
}

std::string AnalyticsClient::unreadablePath() const {
    return (fs::path(settings_.outboxPath).parent_path() / "outbox-unreadable.jsonl").string();
}

std::vector<std::string> AnalyticsClient::ReadOutbox() const {
    std::vector<std::string> lines;
    // Only a regular file of our own, never through a link, never waiting on a pipe.
    int fd = ::open(settings_.outboxPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return lines;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return lines;
    }
    std::string text;
    char buffer[1 << 14];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void AnalyticsClient::WriteOutbox(const std::vector<std::string>& lines) const {
    // Written beside and renamed, so a crash never leaves half an outbox.
    std::string text;
    for (const auto& l : lines) text.append(l).append(1, '\n');
    try {
        files::WriteAtomically(settings_.outboxPath, text, ".tmp");
    } catch (const std::system_error& e) {
        Log::Warning(std::string("[Analytics] cannot write the outbox: ") + e.what());
    }
}

std::vector<std::string> AnalyticsClient::SetAsideUnreadable(std::vector<std::string> lines) {
    std::vector<std::string> events, unreadable;
    for (auto& line : lines) (EventId(line).empty() ? unreadable : events).push_back(std::move(line));
    if (unreadable.empty()) return events;
    std::string text;
    for (const auto& l : unreadable) text.append(l).append(1, '\n');
    const std::string side = unreadablePath();
    int fd = files::OpenForAppend(side);
    const bool kept = fd >= 0 && files::WriteAll(fd, text.data(), text.size());
    if (fd >= 0) ::close(fd);
    if (!kept) {
        Log::Error("[Analytics] " + std::to_string(unreadable.size()) + " unreadable outbox line(s) could not be set aside in " +
                   side + " (" + std::strerror(errno) + "); they stay in the outbox");
        // Uploading goes on with the events; the unreadable lines stay where they are.
        return events;
    }
    Log::Warning("[Analytics] " + std::to_string(unreadable.size()) + " outbox line(s) are no event; moved to " + side);
    WriteOutbox(events);
    outboxLines_ = events.size();
    return events;
}

void Parameters::Add(std::string_view key, std::string_view value) {
    Value& slot = Slot(key);
    if (auto* text = std::get_if<std::string>(&slot)) text->assign(value);
    else slot.emplace<std::string>(value);
}

void Parameters::Add(std::string_view key, const Value& value) {
    std::visit([&](const auto& v) { Add(key, v); }, value);
}

Value& Parameters::Slot(std::string_view key) {
    if (size_ == entries_.size()) entries_.emplace_back();
    Entry& entry = entries_[size_++];
    entry.first.assign(key);
    return entry.second;
}

bool AnalyticsClient::AppendToOutbox(const std::string& text, int& error) const {
    for (int attempt = 0;; ++attempt) {
        int fd = files::OpenForAppend(settings_.outboxPath);
        const bool appended = fd >= 0 && files::WriteAll(fd, text.data(), text.size());
        error = errno;
        if (fd >= 0) ::close(fd);
        if (appended || fd >= 0 || error != ENOENT || attempt > 0) return appended;
        // The outbox's folder has gone while the game ran (the data folder was cleared): made
        // again, it keeps the events from here on.
        try {
            files::MakeFolders(fs::path(settings_.outboxPath).parent_path().string());
        } catch (const std::system_error&) {
            return false;
        }
    }
}

void AnalyticsClient::ReportEvent(std::string_view name, const Parameters& parameters) {
    std::lock_guard lock(mutex_);
    char time[64];
    line_.clear();
    if (!enabled_) return;
    if (!WriteEventLine(line_, sessionId_, settings_.player, nextSequence_++, name, parameters, UtcTimestamp(time)))
        Log::Warning("[Analytics] the event \"" + std::string(name) +
                     "\" has text that is not valid UTF-8; its bad bytes are sent as U+FFFD");
    int error = 0;
    if (!AppendToOutbox(line_, error)) {
        ++dropped_;
        Log::Error("[Analytics] cannot add the event \"" + std::string(name) + "\" to the outbox " + settings_.outboxPath + " (" +
                   std::strerror(error) + "); the event is lost");
        return;
    }
    // The outbox is read back only when it has grown past its cap, not for every event.
    if (++outboxLines_ > settings_.maxEvents) {
        auto lines = ReadOutbox();
        size_t drop = lines.size() > settings_.maxEvents ? lines.size() - settings_.maxEvents : 0;
        dropped_ += drop;
        lines.erase(lines.begin(), lines.begin() + long(drop));
        WriteOutbox(lines);
        outboxLines_ = lines.size();
        if (drop > 0)
            Log::Warning("[Analytics] outbox full: dropped " + std::to_string(drop) + " oldest event(s), " +
                         std::to_string(dropped_) + " this session");
    }
}

void AnalyticsClient::SetEnabled(bool on) {
    std::lock_guard lock(mutex_);
    if (enabled_ == on) return;
    enabled_ = on;
    if (on) return;
    // The player said no: what waits is not sent later either. A batch in flight may still arrive.
    WriteOutbox({});
    outboxLines_ = 0;
    Log::Info("[Analytics] switched off; the outbox is emptied");
}

bool AnalyticsClient::enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void AnalyticsClient::SendBuffer() {
    {
        std::lock_guard lock(mutex_);
        if (settings_.url.empty() || !enabled_) return;
        sendRequested_ = true;
    }
#ifdef __EMSCRIPTEN__
    if (!busy_ && !retryScheduled_) StartFetch();   // a failed upload waits out its back-off first
#else
    wake_.notify_all();
#endif
}

bool AnalyticsClient::WaitIdle(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::unique_lock lock(mutex_);
    while (busy_ || sendRequested_) {
        if (settings_.url.empty()) return true;
        if (wake_.wait_until(lock, deadline) == std::cv_status::timeout) return !busy_ && !sendRequested_;
    }
    return true;
}

size_t AnalyticsClient::pending() const {
    std::lock_guard lock(mutex_);
    return outboxLines_;
}

size_t AnalyticsClient::droppedEvents() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::string AnalyticsClient::NextBatch(std::set<std::string>& ids) {
    std::vector<std::string> batch;
    {
        std::lock_guard lock(mutex_);
        auto events = SetAsideUnreadable(ReadOutbox());
        for (const auto& line : events) {
            if (batch.size() >= settings_.batchSize) break;
            batch.push_back(line);
            ids.insert(EventId(line));
        }
    }
    if (batch.empty()) return "";
    std::string body = "{\"events\":[";
    for (size_t i = 0; i < batch.size(); ++i) body += (i ? "," : "") + batch[i];
    body += "]}";
    return body;
}

size_t AnalyticsClient::RemoveSent(const std::set<std::string>& ids) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keep;
    for (auto& line : ReadOutbox())
        if (!ids.count(EventId(line))) keep.push_back(std::move(line));
    WriteOutbox(keep);
    outboxLines_ = keep.size();
    return keep.size();
}

#ifndef __EMSCRIPTEN__
void AnalyticsClient::UploaderLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (retryDelay_ > 0) {
            wake_.wait_for(lock, std::chrono::duration<double>(retryDelay_), [this] { return stopping_.load(); });
            sendRequested_ = true;  // a failed upload is retried without being asked again
        } else {
            wake_.wait(lock, [this] { return stopping_ || sendRequested_; });
        }
        if (stopping_) return;
        sendRequested_ = false;
        busy_ = true;
        lock.unlock();
        bool ok = true;
        // Batch after batch while events wait; every batch takes at least one event out or
        // fails, so this ends, and a stop ends it at once.
        for (size_t left = 1; ok && left > 0 && !stopping_;) ok = UploadOnce(left);
        lock.lock();
        busy_ = false;
        retryDelay_ = ok ? 0 : (retryDelay_ == 0 ? settings_.firstRetrySeconds : std::min(retryDelay_ * 2, settings_.maxRetrySeconds));
        wake_.notify_all();
    }
}

long AnalyticsClient::Post(const std::string& body, std::string& failure) {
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
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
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
            result = message->data.result;
            done = true;
        }
    long status = 0;
    if (done) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi, curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    curl_multi_cleanup(multi);
    if (!done) failure = "stopped";
    else if (result != CURLE_OK) failure = curl_easy_strerror(result);
    return status;
}

bool AnalyticsClient::UploadOnce(size_t& left) {
    std::set<std::string> ids;
    const std::string body = NextBatch(ids);
    left = 0;
    if (body.empty()) return true;
    std::string failure;
    const long status = Post(body, failure);
    // A 2xx status is the collector's word that it has the batch, even when the rest of its
    // answer is cut off; anything else sends the batch again later.
    if (status < 200 || status >= 300) {
        if (!stopping_)
            Log::Warning("[Analytics] upload failed (" + (failure.empty() ? std::string("HTTP status") : failure) + " " +
                         std::to_string(status) + "); the events stay in the outbox");
        return false;
    }
    left = RemoveSent(ids);
    return true;
}
#else
// One batch per fetch, posted from the page's thread; the next batch goes when one arrives, and
// a failed one is tried again after the same doubling back-off as the uploader thread's.
struct FetchInFlight {
    AnalyticsClient* client;
    std::set<std::string> ids;
    std::string body;
    std::vector<std::string> headerText;
    std::vector<const char*> headers;
};

void AnalyticsClient::StartFetch() {
    auto flight = std::make_unique<FetchInFlight>();
    flight->client = this;
    flight->body = NextBatch(flight->ids);
    sendRequested_ = false;
    if (flight->body.empty()) return;
    busy_ = true;
    flight->headerText = {"Content-Type", "application/json"};
    if (!settings_.apiKey.empty()) {
        flight->headerText.push_back("Authorization");
        flight->headerText.push_back("Bearer " + settings_.apiKey);
    }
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
        std::unique_ptr<FetchInFlight> done(static_cast<FetchInFlight*>(fetch->userData));
        const bool ok = fetch->status >= 200 && fetch->status < 300;
        const unsigned short status = fetch->status;
        emscripten_fetch_close(fetch);
        done->client->FetchFinished(ok, status, done->ids);
    };
    attr.onerror = [](emscripten_fetch_t* fetch) {
        std::unique_ptr<FetchInFlight> done(static_cast<FetchInFlight*>(fetch->userData));
        const unsigned short status = fetch->status;
        emscripten_fetch_close(fetch);
        done->client->FetchFinished(false, status, done->ids);
    };
    const std::string url = settings_.url;
    if (emscripten_fetch(&attr, url.c_str())) flight.release();
    else FetchFinished(false, 0, {});
}

void AnalyticsClient::FetchFinished(bool ok, unsigned status, const std::set<std::string>& ids) {
    busy_ = false;
    if (!ok) {
        Log::Warning("[Analytics] upload failed (HTTP status " + std::to_string(status) + "); the events stay in the outbox");
        retryDelay_ = retryDelay_ == 0 ? settings_.firstRetrySeconds : std::min(retryDelay_ * 2, settings_.maxRetrySeconds);
        retryScheduled_ = true;
        emscripten_async_call(
            [](void* self) {
                auto* client = static_cast<AnalyticsClient*>(self);
                client->retryScheduled_ = false;
                client->StartFetch();
            },
            this, int(retryDelay_ * 1000));
        return;
    }
    retryDelay_ = 0;
    if (RemoveSent(ids) > 0 || sendRequested_) StartFetch();
}
#endif

}
