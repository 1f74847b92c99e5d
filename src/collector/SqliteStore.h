#pragma once
// The embedded store: one SQLite file, written ahead (WAL) and flushed to the disk on every
// commit (synchronous=FULL), one transaction a batch, the event id the primary key. Several
// collectors may share the file; SQLite serialises their writes.
#include "collector/EventStore.h"

#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace Quarrow::Collector {

class SqliteStore : public EventStore {
public:
    explicit SqliteStore(std::string path);
    ~SqliteStore() override;

    size_t Insert(const std::vector<CollectedEvent>& batch) override;
    std::vector<FunnelRow> FunnelRows() override;
    StoreTotals Totals() override;
    std::string Name() const override { return "sqlite:" + path_; }

private:
    void Exec(const char* sql);
    [[noreturn]] void Fail(const std::string& what);

    std::string path_;
    std::mutex mutex_;   // one connection, used by one request at a time
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

}
