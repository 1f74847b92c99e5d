/*
 * Turns a posted body into checked events, or into a status and one line of reason. ParseBatch
 * tests the size, the JSON and the outer shape, then hands the events one by one to CheckEvent,
 * which fills a CollectedEvent. The checks throw Refusal at the first fault; ParseBatch catches it
 * and empties the batch, so a half-read batch does not get out. The required parameters sit in two
 * tables, so asking for one more takes a new row, not new code.
 */
#include "collector/EventBatch.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <ctime>
#include <limits>

namespace Quarrow::Collector {
namespace {

using nlohmann::json;

enum class Kind { Integer, Float, Text };

struct ParamRule {
    const char* key;
    Kind kind;
};

// Every event carries the first eight; a level's end carries the rest too.
constexpr std::array<ParamRule, 8> kCommon{{{"level_number", Kind::Integer},
                                            {"level_name", Kind::Text},
                                            {"level_count", Kind::Integer},
                                            {"level_diff", Kind::Text},
                                            {"level_loop", Kind::Integer},
                                            {"level_random", Kind::Integer},
                                            {"level_type", Kind::Text},
                                            {"game_mode", Kind::Text}}};
// "time" here is a whole number inside params, apart from the event's own "time" text.
constexpr std::array<ParamRule, 4> kFinish{
    {{"time", Kind::Integer}, {"progress", Kind::Float}, {"continue", Kind::Integer}, {"result", Kind::Text}}};

const char* KindName(Kind k) {
    switch (k) {
        case Kind::Integer: return "a whole number";
        case Kind::Float: return "a number";
        case Kind::Text: return "a text";
    }
    return "";
}

// The JSON library holds whole numbers without a minus sign as unsigned. They are tested first,
// since one above the int64_t range would wrap if read as signed. Whole numbers must fit int32_t,
// which CheckEvent relies on when it reads level_number. A value written 3.0 is a float and fails
// Integer, while Float takes 3 as well as 3.5.
bool IsKind(const json& v, Kind k) {
    switch (k) {
        case Kind::Integer:
            if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max());
            if (v.is_number_integer()) {
                const int64_t n = v.get<int64_t>();
                return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
            }
            return false;
        case Kind::Float: return v.is_number();
        case Kind::Text: return v.is_string();
    }
    return false;
}

// Ids, players and sessions are printable ASCII without quotes or backslashes, so that they
// read the same in every store and every log.
bool IsPlainName(const std::string& s, size_t longest) {
    if (s.empty() || s.size() > longest) return false;
    for (unsigned char c : s)
        if (c < 0x21 || c > 0x7E || c == '"' || c == '\\') return false;
    return true;
}

// Thrown by the checks and caught in ParseBatch, so callers of the header do not see it.
struct Refusal {
    std::string reason;
};

// The reference points into the parsed document and lives as long as that does; CheckEvent copies
// the text at once.
const std::string& TextField(const json& e, const char* key, size_t longest, size_t index) {
    const std::string where = "event " + std::to_string(index) + ": ";
    auto it = e.find(key);
    if (it == e.end()) throw Refusal{where + "\"" + key + "\" is missing"};
    if (!it->is_string()) throw Refusal{where + "\"" + key + "\" must be a text"};
    const auto& s = it->get_ref<const std::string&>();
    if (!IsPlainName(s, longest))
        throw Refusal{where + "\"" + key + "\" must be 1 to " + std::to_string(longest) +
                      " printable characters without quotes or spaces"};
    return s;
}

// Reads the digits after the last colon: "a:b:17" gives 17. No colon, nothing after it, a minus
// sign, trailing letters or a number too big for int64_t give 0, so an odd id does not refuse the
// event.
int64_t SequenceOf(const std::string& id) {
    const size_t colon = id.rfind(':');
    if (colon == std::string::npos) return 0;
    int64_t n = 0;
    auto [end, ec] = std::from_chars(id.data() + colon + 1, id.data() + id.size(), n);
    return ec == std::errc() && end == id.data() + id.size() && n >= 0 ? n : 0;
}

CollectedEvent CheckEvent(const json& e, size_t index) {
    const std::string where = "event " + std::to_string(index) + ": ";
    if (!e.is_object()) throw Refusal{where + "must be an object"};
    CollectedEvent out;
    out.id = TextField(e, "id", 128, index);
    out.event = TextField(e, "event", 64, index);
    const bool finish = out.event == "level_finish";
    if (!finish && out.event != "level_start")
        throw Refusal{where + "unknown event \"" + out.event + "\" (known: level_start, level_finish)"};
    out.player = TextField(e, "player", 64, index);
    out.session = TextField(e, "session", 64, index);
    out.sequence = SequenceOf(out.id);
    out.time = TextField(e, "time", 40, index);
    if (!ParseUtcTime(out.time, out.timeMs))
        throw Refusal{where + "\"time\" must be a UTC time like 2026-01-31T12:00:00.000Z, got \"" + out.time + "\""};
    auto params = e.find("params");
    if (params == e.end()) throw Refusal{where + "\"params\" is missing"};
    if (!params->is_object()) throw Refusal{where + "\"params\" must be an object"};
    auto check = [&](const ParamRule& rule) {
        auto v = params->find(rule.key);
        if (v == params->end()) throw Refusal{where + "parameter \"" + rule.key + "\" is missing"};
        if (!IsKind(*v, rule.kind))
            throw Refusal{where + "parameter \"" + rule.key + "\" must be " + KindName(rule.kind) + ", got " + v->dump()};
    };
    // These checks must come before the reads below: [] on a const document needs a key that
    // exists, and get<int32_t> needs a number already known to fit.
    for (const auto& rule : kCommon) check(rule);
    if (finish) {
        for (const auto& rule : kFinish) check(rule);
        out.result = (*params)["result"].get<std::string>();
        if (out.result != "win" && out.result != "lose" && out.result != "leave")
            throw Refusal{where + "parameter \"result\" must be win, lose or leave, got \"" + out.result + "\""};
    }
    out.levelNumber = (*params)["level_number"].get<int32_t>();
    if (out.levelNumber < 1) throw Refusal{where + "parameter \"level_number\" must be 1 or more"};
    // Parameters the collector does not know are kept with the rest, as the JSON text they came in.
    out.params = params->dump(-1, ' ', false, json::error_handler_t::replace);
    return out;
}

}

// Leaves ms alone unless the text is accepted. digits checks its own bounds, but the single
// characters are indexed directly, so the length test (20 is the shortest form) must come before
// them.
bool ParseUtcTime(std::string_view t, int64_t& ms) {
    // YYYY-MM-DDTHH:MM:SS[.fff]Z
    auto digits = [&](size_t at, size_t count, int& value) {
        if (at + count > t.size()) return false;
        value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            value = value * 10 + (t[i] - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second;
    if (!digits(0, 4, year) || t.size() < 20 || t[4] != '-' || !digits(5, 2, month) || t[7] != '-' || !digits(8, 2, day) ||
        t[10] != 'T' || !digits(11, 2, hour) || t[13] != ':' || !digits(14, 2, minute) || t[16] != ':' ||
        !digits(17, 2, second))
        return false;
    size_t at = 19;
    int fraction = 0;
    if (at < t.size() && t[at] == '.') {
        size_t begin = ++at;
        // The scale runs 100, 10, 1 and then 0, so .25 gives 250 and .1239 gives 123: digits past
        // the milliseconds are cut, not rounded.
        int scale = 100;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
            fraction += (t[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == begin || at - begin > 9) return false;
    }
    if (at + 1 != t.size() || t[at] != 'Z') return false;
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const time_t seconds = timegm(&tm);
    // With years before 1970 turned away above, -1 can only mean that timegm failed, not the last
    // second of 1969.
    if (seconds == time_t(-1)) return false;
    ms = int64_t(seconds) * 1000 + fraction;
    return true;
}

// A win sent with 6 gives 5, and one sent with 1 stays at 1, so the shift does not go below the
// first level. Starts have an empty result and keep their number. LevelOf in Funnel.cpp makes the
// same shift and must change with it.
int32_t PlayedLevel(const CollectedEvent& e) {
    return e.result == "win" && e.levelNumber > 1 ? e.levelNumber - 1 : e.levelNumber;
}

ParsedBatch ParseBatch(std::string_view body, const BatchLimits& limits) {
    ParsedBatch batch;
    auto refuse = [&](int status, std::string reason) {
        batch.status = status;
        batch.reason = std::move(reason);
        batch.events.clear();
        return batch;
    };
    // Tested before parsing, so an oversized body costs no parse; a body of exactly maxBytes is
    // taken.
    if (body.size() > limits.maxBytes)
        return refuse(413, "the body is " + std::to_string(body.size()) + " bytes; at most " + std::to_string(limits.maxBytes) +
                               " are taken");
    json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded()) return refuse(400, "the body is not JSON");
    if (!doc.is_object()) return refuse(400, "the body must be an object {\"events\":[...]}");
    auto events = doc.find("events");
    if (events == doc.end()) return refuse(400, "\"events\" is missing");
    if (!events->is_array()) return refuse(400, "\"events\" must be an array");
    if (events->size() > limits.maxEvents)
        return refuse(413, std::to_string(events->size()) + " events in one batch; at most " + std::to_string(limits.maxEvents) +
                               " are taken");
    try {
        batch.events.reserve(events->size());
        for (size_t i = 0; i < events->size(); ++i) batch.events.push_back(CheckEvent((*events)[i], i));
    } catch (const Refusal& r) {
        return refuse(400, r.reason);
    } catch (const json::exception& e) {
        return refuse(400, std::string("the body cannot be read: ") + e.what());
    }
    return batch;
}

}
