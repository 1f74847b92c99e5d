#pragma once
// The embedded store: one SQLite file, written ahead (WAL) and flushed to the disk on every
// commit (synchronous=FULL), the event id the primary key. A batch is never split over
// transactions; batches that arrive while a commit is on the disk go together in the next
// transaction (one flush for all of them), and each is answered once that one is durable.
// Several collectors may share the file; SQLite serialises their writes.
#include "collector/EventStore.h"

#include <condition_variable>
#include <exception>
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
    struct Waiting {
        const std::vector<CollectedEvent>* batch = nullptr;
        size_t added = 0;
        std::exception_ptr error;
        bool done = false;
    };
    /// One transaction for every batch of `group`.
    void WriteGroup(const std::vector<Waiting*>& group);
    void Exec(const char* sql);
    [[noreturn]] void Fail(const std::string& what);

    std::string path_;
    std::mutex mutex_;   // one connection, used by one request at a time
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::vector<Waiting*> queue_;   // batches waiting for the next transaction
    bool writing_ = false;          // a request is writing a group now
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

}
