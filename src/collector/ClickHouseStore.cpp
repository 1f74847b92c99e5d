/*
 * Turns the event store's calls into HTTP requests to a ClickHouse server. Insert sends a batch as
 * lines of JSON, while FunnelRows and Totals cut tab-separated answers into fields. They go
 * through Query, which uses the calling thread's own curl handle and turns a failed transfer or a
 * status other than 200 into a StoreError.
 */
#include "collector/ClickHouseStore.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <mutex>

namespace Quarrow::Collector {
namespace {

// curl may deliver one answer in several calls, so the pieces are appended; returning less than
// the given size would abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One connection per serving thread, kept open from request to request.
struct ThreadHandle {
    CURL* curl = nullptr;
    ~ThreadHandle() {
        if (curl) curl_easy_cleanup(curl);
    }
};

// Resetting a used handle drops the last request's options but keeps its open connection. The
// result is null when curl cannot make a handle, which Query checks.
CURL* HandleOfThisThread() {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    thread_local ThreadHandle handle;
    if (!handle.curl) handle.curl = curl_easy_init();
    else curl_easy_reset(handle.curl);
    return handle.curl;
}

// The database name goes into the SQL unquoted, so this lets through nothing but 1 to 64 letters,
// digits or underscores.
bool IsName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// Keeps empty pieces, so an empty text gives one. The pieces are views: the text behind `line` has
// to outlive them.
std::vector<std::string_view> Split(std::string_view line, char by) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t at; (at = line.find(by, start)) != std::string_view::npos; start = at + 1) out.push_back(line.substr(start, at - start));
    out.push_back(line.substr(start));
    return out;
}

// from_chars leaves `v` alone when it finds no number or one too large for T, so such text gives
// 0.
template <typename T>
T Whole(std::string_view s) {
    T v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

}

ClickHouseAddress ParseClickHouseUrl(const std::string& url) {
    const std::string scheme = "clickhouse://";
    const std::string fix = " (give clickhouse://HOST:PORT/DB, as in clickhouse://127.0.0.1:8123/quarrow)";
    if (url.rfind(scheme, 0) != 0) throw StoreError("\"" + url + "\" is no ClickHouse address" + fix);
    const std::string rest = url.substr(scheme.size());
    // With db1:9000/quarrow in `rest`, the slash is at 8 and the colon at 3: host db1, port 9000,
    // database quarrow. A second slash would land in the database name, which IsName refuses.
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) throw StoreError("\"" + url + "\" names no database" + fix);
    ClickHouseAddress a;
    std::string hostPort = rest.substr(0, slash);
    a.database = rest.substr(slash + 1);
    const size_t colon = hostPort.rfind(':');
    // Without a colon the port keeps its default, 8123.
    if (colon != std::string::npos) {
        const std::string port = hostPort.substr(colon + 1);
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), a.port);
        if (ec != std::errc() || end != port.data() + port.size() || a.port < 1 || a.port > 65535)
            throw StoreError("\"" + url + "\": the port must be a number from 1 to 65535" + fix);
        hostPort.resize(colon);
    }
    a.host = hostPort;
    if (a.host.empty()) throw StoreError("\"" + url + "\" names no host" + fix);
    for (char c : a.host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'))
            throw StoreError("\"" + url + "\": the host may hold letters, digits, dots and dashes only" + fix);
    if (!IsName(a.database)) throw StoreError("\"" + url + "\": the database name may hold letters, digits and _ only" + fix);
    return a;
}

// base_ is built from address_, since the parameter has been moved from by then. The database has
// to exist before the table in it; both statements leave alone what is already there.
ClickHouseStore::ClickHouseStore(ClickHouseAddress address, long timeoutSeconds)
    : address_(std::move(address)), base_("http://" + address_.host + ":" + std::to_string(address_.port) + "/"),
      timeoutSeconds_(timeoutSeconds) {
    Query("CREATE DATABASE IF NOT EXISTS " + address_.database);
    Query("CREATE TABLE IF NOT EXISTS " + address_.database +
          ".events (id String, event String, player String, session String, seq Int64, time String, time_ms Int64,"
          " level_number Int32, result String, params String) ENGINE = ReplacingMergeTree() ORDER BY id");
}

std::string ClickHouseStore::Name() const {
    return "clickhouse://" + address_.host + ":" + std::to_string(address_.port) + "/" + address_.database;
}

// The statement travels escaped in the URL and `body` as the POST data. POST is used even with an
// empty body, because ClickHouse treats a GET as read-only.
std::string ClickHouseStore::Query(const std::string& sql, const std::string& body) {
    CURL* curl = HandleOfThisThread();
    if (!curl) throw StoreError(Name() + ": cannot start a transfer");
    char* escaped = curl_easy_escape(curl, sql.c_str(), int(sql.size()));
    const std::string url = base_ + "?query=" + (escaped ? escaped : "");
    curl_free(escaped);
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // curl does not copy this data, so `body` has to stay alive until curl_easy_perform returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds_);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK) throw StoreError(Name() + ": " + curl_easy_strerror(rc));
    if (status != 200) {
        std::string first = answer.substr(0, answer.find('\n'));
        throw StoreError(Name() + ": the server answered " + std::to_string(status) + ": " + first.substr(0, 300));
    }
    return answer;
}

size_t ClickHouseStore::Insert(const std::vector<CollectedEvent>& batch) {
    if (batch.empty()) return 0;
    std::string rows;
    for (const auto& e : batch) {
        // The keys have to match the table's columns. dump escapes line breaks inside strings, so
        // one line is one row; the replace handler substitutes invalid UTF-8, where the default
        // would throw and lose the whole batch.
        const nlohmann::json row = {{"id", e.id},       {"event", e.event},     {"player", e.player},
                                    {"session", e.session}, {"seq", e.sequence},    {"time", e.time},
                                    {"time_ms", e.timeMs},  {"level_number", e.levelNumber}, {"result", e.result},
                                    {"params", e.params}};
        rows += row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        rows += '\n';
    }
    // The answer comes once the server has written the batch's part; a batch is one part, whole.
    Query("INSERT INTO " + address_.database + ".events FORMAT JSONEachRow", rows);
    return batch.size();
}

std::vector<FunnelRow> ClickHouseStore::FunnelRows() {
    // The column order here is the order of f[0] to f[4] below. TabSeparated escapes tabs and line
    // breaks inside values, so cutting at them finds the real borders.
    const std::string text = Query("SELECT player, event, result, level_number, time_ms FROM " + address_.database +
                                   ".events FINAL ORDER BY player, time_ms, session, seq FORMAT TabSeparated");
    std::vector<FunnelRow> rows;
    for (std::string_view line : Split(text, '\n')) {
        // The text ends with a line break, so Split gives an empty last piece; an empty table
        // gives nothing else, and so no rows.
        if (line.empty()) continue;
        const auto f = Split(line, '\t');
        if (f.size() != 5) throw StoreError(Name() + ": an event row of " + std::to_string(f.size()) + " fields, not 5");
        FunnelRow r;
        r.player = f[0];
        r.event = f[1];
        r.result = f[2];
        r.levelNumber = Whole<int32_t>(f[3]);
        r.timeMs = Whole<int64_t>(f[4]);
        rows.push_back(std::move(r));
    }
    return rows;
}

StoreTotals ClickHouseStore::Totals() {
    const std::string text =
        Query("SELECT count(), uniqExact(player) FROM " + address_.database + ".events FINAL FORMAT TabSeparated");
    const std::string first = text.substr(0, text.find('\n'));   // the views below look into it
    const auto f = Split(first, '\t');
    StoreTotals t;
    if (f.size() == 2) {
        t.events = Whole<int64_t>(f[0]);
        t.players = Whole<int64_t>(f[1]);
    }
    return t;
}

}
