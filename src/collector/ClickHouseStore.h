#pragma once
// The store at scale: a ClickHouse server, spoken to over its HTTP interface. Events go in with
// INSERT ... FORMAT JSONEachRow into a ReplacingMergeTree ordered by id, so a repeated id is one
// event once parts merge, and every read counts with FINAL. Any number of collectors may write
// to the same table.
#include "collector/EventStore.h"

namespace Quarrow::Collector {

struct ClickHouseAddress {
    std::string host;
    int port = 8123;
    std::string database;
};

/// "clickhouse://HOST:PORT/DB"; throws StoreError naming what is wrong.
ClickHouseAddress ParseClickHouseUrl(const std::string& url);

class ClickHouseStore : public EventStore {
public:
    /// Makes the database and the table when missing; throws StoreError when the server does
    /// not answer or refuses.
    explicit ClickHouseStore(ClickHouseAddress address, long timeoutSeconds = 30);

    size_t Insert(const std::vector<CollectedEvent>& batch) override;
    std::vector<FunnelRow> FunnelRows() override;
    StoreTotals Totals() override;
    std::string Name() const override;

    /// Runs one statement; `body` is sent after it (the data of an INSERT). Returns the answer.
    std::string Query(const std::string& sql, const std::string& body = "");

private:
    ClickHouseAddress address_;
    std::string base_;   // http://host:port/
    long timeoutSeconds_;
};

}
