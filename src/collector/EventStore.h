#pragma once
// Where the collector keeps events. Each event is kept once, by its id, however often it comes:
// the game's uploader sends a batch again whenever it did not see the answer.
#include "collector/EventBatch.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quarrow::Collector {

/// A store that cannot take or give events (disk, server, schema). The text names the store.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One stored event as the funnel reads it, in the player's order.
struct FunnelRow {
    std::string player;
    std::string event;
    std::string result;
    int32_t levelNumber = 0;
    int64_t timeMs = 0;
};

struct StoreTotals {
    int64_t events = 0;
    int64_t players = 0;
};

class EventStore {
public:
    virtual ~EventStore() = default;
    /// Keeps the batch, whole, and returns once it survives a crash of this process or machine;
    /// events whose id is stored already are left as they are. Returns how many were new (as
    /// far as the store can tell). Throws StoreError; nothing of the batch is then kept.
    virtual size_t Insert(const std::vector<CollectedEvent>& batch) = 0;
    /// Every stored event, each once, ordered by player, then time, then session and number.
    virtual std::vector<FunnelRow> FunnelRows() = 0;
    virtual StoreTotals Totals() = 0;
    /// "sqlite:PATH" or "clickhouse://HOST:PORT/DB", for reports.
    virtual std::string Name() const = 0;
};

/// Opens the store named by `address`: "sqlite:PATH" or "clickhouse://HOST:PORT/DB". Throws
/// StoreError with the fix when the text is neither or the store cannot be opened.
std::unique_ptr<EventStore> OpenStore(const std::string& address);

}
