#include "engine/analytics/Analytics.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>
#else
#include <curl/curl.h>
#endif

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace engine::analytics {
namespace fs = std::filesystem;
namespace {

std::string NewSessionId() {
    std::random_device device;
    std::mt19937_64 gen((uint64_t(device()) << 32) ^ device());
    char text[37];
    uint64_t a = gen(), b = gen();
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", unsigned(a >> 32), unsigned((a >> 16) & 0xFFFF),
                  unsigned(a & 0xFFF), unsigned(((b >> 48) & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

std::string UtcTimestamp() {
    // Analytics is about when the player played: the wall clock is the right clock here.
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(ms));
    return text;
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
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
        return s;
    }());
    return client;
}

AnalyticsClient::AnalyticsClient(Settings settings) : settings_(std::move(settings)), sessionId_(NewSessionId()) {
    std::error_code ec;
    fs::create_directories(fs::path(settings_.outboxPath).parent_path(), ec);
    // Continue numbering after what an earlier session left in the outbox.
    const auto existing = ReadOutbox();
    outboxLines_ = existing.size();
    for (const auto& line : existing) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("id") && j["id"].is_number_unsigned())
            nextSequence_ = std::max<uint64_t>(nextSequence_, j["id"].get<uint64_t>() + 1);
    }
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
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (uploader_.joinable()) uploader_.join();
}

std::vector<std::string> AnalyticsClient::ReadOutbox() const {
    std::vector<std::string> lines;
    std::ifstream in(settings_.outboxPath);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

void AnalyticsClient::WriteOutbox(const std::vector<std::string>& lines) const {
    // Write beside and rename, so a crash never leaves half an outbox.
    fs::path target(settings_.outboxPath);
    fs::path temp = target;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& l : lines) out << l << '\n';
        if (!out) {
            Log::Warning("[Analytics] cannot write the outbox \"" + temp.string() + "\"");
            return;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) Log::Warning("[Analytics] cannot replace the outbox: " + ec.message());
}

void AnalyticsClient::ReportEvent(const std::string& name, const Parameters& parameters) {
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const auto& [key, value] : parameters.entries())
        std::visit([&, k = key](const auto& v) { params[k] = v; }, value);
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json line;
    line["id"] = nextSequence_++;
    line["event"] = name;
    line["params"] = std::move(params);
    line["time"] = UtcTimestamp();
    line["session"] = sessionId_;
    {
        std::ofstream out(settings_.outboxPath, std::ios::app);
        out << line.dump() << '\n';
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

void AnalyticsClient::SendBuffer() {
    {
        std::lock_guard lock(mutex_);
        if (settings_.url.empty()) return;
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

size_t AnalyticsClient::droppedEvents() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

#ifndef __EMSCRIPTEN__
void AnalyticsClient::UploaderLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (retryDelay_ > 0) {
            wake_.wait_for(lock, std::chrono::duration<double>(retryDelay_), [this] { return stopping_; });
            sendRequested_ = true;  // a failed upload is retried without being asked again
        } else {
            wake_.wait(lock, [this] { return stopping_ || sendRequested_; });
        }
        if (stopping_) return;
        sendRequested_ = false;
        busy_ = true;
        lock.unlock();
        bool ok = true;
        while (ok) {
            size_t before;
            {
                std::lock_guard l(mutex_);
                before = ReadOutbox().size();
            }
            if (before == 0) break;
            ok = UploadOnce();
            if (ok && before <= settings_.batchSize) break;
        }
        lock.lock();
        busy_ = false;
        retryDelay_ = ok ? 0 : (retryDelay_ == 0 ? settings_.firstRetrySeconds : std::min(retryDelay_ * 2, settings_.maxRetrySeconds));
        wake_.notify_all();
    }
}
#endif

std::string AnalyticsClient::NextBatch(std::set<uint64_t>& ids) const {
    std::vector<std::string> batch;
    {
        std::lock_guard lock(mutex_);
        for (const auto& line : ReadOutbox()) {
            if (batch.size() >= settings_.batchSize) break;
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_object() || !j.contains("id") || !j["id"].is_number_unsigned()) continue;  // left for a person to see
            batch.push_back(line);
            ids.insert(j["id"].get<uint64_t>());
        }
    }
    if (batch.empty()) return "";
    std::string body = "{\"events\":[";
    for (size_t i = 0; i < batch.size(); ++i) body += (i ? "," : "") + batch[i];
    body += "]}";
    return body;
}

void AnalyticsClient::RemoveSent(const std::set<uint64_t>& ids) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keep;
    for (const auto& line : ReadOutbox()) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("id") && j["id"].is_number_unsigned() && ids.count(j["id"].get<uint64_t>()))
            continue;
        keep.push_back(line);
    }
    WriteOutbox(keep);
    outboxLines_ = keep.size();
}

#ifndef __EMSCRIPTEN__
bool AnalyticsClient::UploadOnce() {
    std::set<uint64_t> ids;
    const std::string body = NextBatch(ids);
    if (body.empty()) return true;

    CURL* curl = curl_easy_init();
    if (!curl) return false;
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
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK || status < 200 || status >= 300) {
        Log::Warning("[Analytics] upload failed (" + std::string(rc != CURLE_OK ? curl_easy_strerror(rc) : "HTTP status") +
                     " " + std::to_string(status) + "); the events stay in the outbox");
        return false;
    }
    RemoveSent(ids);
    return true;
}
#else
// One batch per fetch, posted from the page's thread; the next batch goes when one arrives, and
// a failed one is tried again after the same doubling back-off as the uploader thread's.
struct FetchInFlight {
    AnalyticsClient* client;
    std::set<uint64_t> ids;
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

void AnalyticsClient::FetchFinished(bool ok, unsigned status, const std::set<uint64_t>& ids) {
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
    RemoveSent(ids);
    if (!ReadOutbox().empty() || sendRequested_) StartFetch();
}
#endif

}
