/*
 * Turns reported events into JSON lines, appends them to an outbox kept at a file path, and asks
 * an uploader to send them. ReportEvent serializes a Parameters list and appends the line;
 * SendBuffer is a separate step that requests an upload. The uploader exists only when a URL is
 * set, so without one events still collect in the outbox. One mutex covers the enabled flag, the
 * sequence number and the line buffer shared by reports.
 */
#include "engine/analytics/Analytics.h"

#include "engine/analytics/InstallId.h"
#include "engine/analytics/JsonText.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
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
    // The view points into the caller's buffer and lives no longer than it; a failed format gives
    // an empty view.
    return {text, size_t(std::max(length, 0))};
}

// One outbox line, with its line break:
//   {"id":"<session>:<n>","event":...,"params":{...},"time":...,"session":"<session>","player":"<install id>"}
// A key given twice is written once, at its first place, with its last value (as a JSON
// object built key by key keeps it). False when some text was not valid UTF-8.
bool WriteEventLine(std::string& out, std::string_view session, std::string_view player, uint64_t sequence,
                    std::string_view name, const Parameters& parameters, std::string_view time) {
    // The &= below doesn't short-circuit, so every append still runs after bad text and the line
    // stays complete.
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
        // For a=1, b=2, a=3, the first a finds 3 by searching from the back, b writes 2, and the
        // second a is skipped here: {"a":3,"b":2}. The cost grows with the square of the entry
        // count.
        if (std::any_of(entries.begin(), entries.begin() + long(i), sameKey)) continue;
        const Value& value = std::find_if(entries.rbegin(), entries.rend(), sameKey)->second;
        if (!first) out.push_back(',');
        first = false;
        clean &= AppendJsonString(out, key);
        out.push_back(':');
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                // Whatever is neither string nor float is cast to int64_t, so a new fractional
                // alternative would need its own branch to keep its fraction.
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
    // A variable that is set but empty counts as unset.
    return v && *v ? std::string(v) : fallback;
}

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

// The outbox is built from settings_, not from the moved-from parameter, so settings_ must be
// declared before outbox_ in the class.
AnalyticsClient::AnalyticsClient(Settings settings)
    : settings_(std::move(settings)), sessionId_(RandomUuid()), outbox_(settings_.outboxPath, settings_.maxEvents) {
    if (!settings_.url.empty()) {
        UploadSettings upload;
        upload.url = settings_.url;
        upload.apiKey = settings_.apiKey;
        upload.batchSize = settings_.batchSize;
        upload.firstRetrySeconds = settings_.firstRetrySeconds;
        upload.maxRetrySeconds = settings_.maxRetrySeconds;
        upload.timeoutSeconds = settings_.timeoutSeconds;
        uploader_ = std::make_unique<Uploader>(std::move(upload), outbox_);
    }
}

AnalyticsClient::~AnalyticsClient() {
    // The level's end reported at quit usually goes with this short grace; a collector that does
    // not answer in it gets the events at the next start.
    if (uploader_ && settings_.quitWaitSeconds > 0 && enabled() && outbox_.pending() > 0) {
        uploader_->Request();
        uploader_->WaitIdle(settings_.quitWaitSeconds);
    }
    // Ends the uploader while the outbox it was given still exists, whatever the order of the
    // members.
    uploader_.reset();
}

void Parameters::Add(std::string_view key, std::string_view value) {
    // The slot may hold a value from earlier use; if that is a string, assigning to it can reuse
    // its buffer.
    Value& slot = Slot(key);
    if (auto* text = std::get_if<std::string>(&slot)) text->assign(value);
    else slot.emplace<std::string>(value);
}

void Parameters::Add(std::string_view key, const Value& value) {
    std::visit([&](const auto& v) { Add(key, v); }, value);
}

// Hands out the next entry without looking for an equal key, so repeats take separate entries
// until WriteEventLine merges them. The returned value may be stale and must be overwritten before
// another call, which can grow the list.
Value& Parameters::Slot(std::string_view key) {
    if (size_ == entries_.size()) entries_.emplace_back();
    Entry& entry = entries_[size_++];
    entry.first.assign(key);
    return entry.second;
}

void AnalyticsClient::ReportEvent(std::string_view name, const Parameters& parameters) {
    std::lock_guard lock(mutex_);
    // Returning before nextSequence_ advances means events dropped while disabled leave no gap in
    // the ids.
    if (!enabled_) return;
    char time[64];
    line_.clear();
    if (!WriteEventLine(line_, sessionId_, settings_.player, nextSequence_++, name, parameters, UtcTimestamp(time)))
        Log::Warning("[Analytics] the event \"" + std::string(name) +
                     "\" has text that is not valid UTF-8; its bad bytes are sent as U+FFFD");
    int error = 0;
    if (!outbox_.Append(line_, error))
        Log::Error("[Analytics] cannot add the event \"" + std::string(name) + "\" to the outbox " + settings_.outboxPath + " (" +
                   std::strerror(error) + "); the event is lost");
}

void AnalyticsClient::SendBuffer() {
    {
        // The lock covers just the check and is released before the uploader is called.
        std::lock_guard lock(mutex_);
        if (!uploader_ || !enabled_) return;
    }
    uploader_->Request();
}

void AnalyticsClient::SetEnabled(bool on) {
    std::lock_guard lock(mutex_);
    if (enabled_ == on) return;
    // Changed under the lock ReportEvent holds while appending, so no report can slip a line in
    // after the outbox is cleared.
    enabled_ = on;
    if (on) return;
    // The player said no: what waits is not sent later either. A batch in flight may still arrive.
    outbox_.Clear();
    Log::Info("[Analytics] switched off; the outbox is emptied");
}

bool AnalyticsClient::enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

// Without an uploader this returns true at once, even if events are waiting in the outbox.
bool AnalyticsClient::WaitIdle(double seconds) { return !uploader_ || uploader_->WaitIdle(seconds); }

}
