#pragma once
// The body the game's uploader posts, {"events":[...]}, checked event by event before anything
// of it is stored. A batch is taken whole or not at all: the first fault names the event and the
// field, and the answer carries that one line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Quarrow::Collector {

/// One event as the collector keeps it.
struct CollectedEvent {
    std::string id;          // unique over every device and session; a repeat is the same event
    std::string event;       // "level_start" or "level_finish"
    std::string player;      // the install id
    std::string session;
    int64_t sequence = 0;    // the event's number in its session (after the last ':' of the id)
    std::string time;        // as sent, "2026-01-31T12:00:00.000Z"
    int64_t timeMs = 0;      // the same, milliseconds since 1970 (UTC)
    int32_t levelNumber = 0; // "level_number" as the game counts it
    std::string result;      // "win", "lose" or "leave" for a finish; empty for a start
    std::string params;      // every parameter as JSON text, unknown ones included
};

struct BatchLimits {
    size_t maxBytes = 1 << 20;   // a bigger body is refused with 413
    size_t maxEvents = 500;
};

struct ParsedBatch {
    int status = 200;            // 200, or the 4xx that refuses the whole batch
    std::string reason;          // one line when refused
    std::vector<CollectedEvent> events;
    bool ok() const { return status == 200; }
};

/// Checks the body; never throws, whatever the bytes.
ParsedBatch ParseBatch(std::string_view body, const BatchLimits& limits = {});

/// "2026-01-31T12:00:00.000Z" (fraction optional, Z required) as milliseconds since 1970;
/// false when it is no such time.
bool ParseUtcTime(std::string_view text, int64_t& ms);

/// The level an event is about: a win is reported after the game has moved on to the next
/// level, so its "level_number" is one past the level that was won.
int32_t PlayedLevel(const CollectedEvent& e);

}
