/*
 * Keeps events in one SQLite table through a single connection and groups concurrent inserts.
 * Insert queues a batch under queueMutex_; one caller becomes the writer, takes the whole queue
 * and runs WriteGroup, while the others sleep until their batch is marked done. mutex_ guards the
 * connection and insert_, so FunnelRows and Totals take turns with the transactions. The two
 * mutexes are not held together: Insert lets go of the queue before it writes, which is what
 * allows the next group to gather.
 */
#include "collector/SqliteStore.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarrow::Collector {

SqliteStore::SqliteStore(std::string path) : path_(std::move(path)) {
    if (path_.empty()) throw StoreError("sqlite: needs a file name, as in sqlite:events.db");
    // The events are the studio's, not the world's: the file is made readable by its owner only.
    // A link where the file belongs is refused, as everywhere else we write.
    struct stat st;
    // lstat looks at the link itself where stat would follow it. A missing file passes and is
    // created below.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        throw StoreError("sqlite:" + path_ + " is a symbolic link; name the file itself");
    // The umask belongs to the whole process, so it is put back before rc is checked and Fail can
    // throw. It affects only newly created files; an existing one keeps its mode.
    const mode_t before = ::umask(077);
    const int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                                                            SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    ::umask(before);
    if (rc != SQLITE_OK) Fail("cannot open");
    sqlite3_busy_timeout(db_, 10000);   // another collector on the same file holds the write lock briefly
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec("CREATE TABLE IF NOT EXISTS events ("
         " id TEXT PRIMARY KEY NOT NULL,"
         " event TEXT NOT NULL,"
         " player TEXT NOT NULL,"
         " session TEXT NOT NULL,"
         " seq INTEGER NOT NULL,"
         " time TEXT NOT NULL,"
         " time_ms INTEGER NOT NULL,"
         " level_number INTEGER NOT NULL,"
         " result TEXT NOT NULL,"
         " params TEXT NOT NULL) WITHOUT ROWID");
    // Same columns as the ORDER BY in FunnelRows, so SQLite can walk the index in order; change
    // the two together.
    Exec("CREATE INDEX IF NOT EXISTS events_by_player ON events (player, time_ms, session, seq)");
    // Prepared once and reused for every event. OR IGNORE makes an id that is already stored a
    // no-op, so a batch can be sent again. The numbers ?1 to ?10 must match the binds in
    // WriteGroup.
    if (sqlite3_prepare_v2(db_,
                           "INSERT OR IGNORE INTO events (id, event, player, session, seq, time, time_ms, level_number, result,"
                           " params) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                           -1, &insert_, nullptr) != SQLITE_OK)
        Fail("cannot prepare the insert");
}

SqliteStore::~SqliteStore() {
    sqlite3_finalize(insert_);
    sqlite3_close_v2(db_);
}

void SqliteStore::Fail(const std::string& what) {
    // sqlite3_open_v2 leaves a null handle only when it could not allocate one.
    throw StoreError("sqlite:" + path_ + ": " + what + " (" + (db_ ? sqlite3_errmsg(db_) : "out of memory") + ")");
}

void SqliteStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreError("sqlite:" + path_ + ": " + text + " in: " + sql);
    }
}

// Returns how many events were new, which is less than the batch size when ids repeat. The queue
// holds pointers to `me` and the caller's batch, so this must not return before done is set.
size_t SqliteStore::Insert(const std::vector<CollectedEvent>& batch) {
    Waiting me;
    me.batch = &batch;
    std::unique_lock lock(queueMutex_);
    queue_.push_back(&me);
    // The first request to find nobody writing writes every batch queued by then, its own among
    // them; the others wait for the answer of the transaction that held theirs.
    while (!me.done) {
        // Tested again after each wake-up. If B and C queue while A writes, B may wake first and
        // write both; C then finds itself done.
        if (writing_) {
            queueChanged_.wait(lock);
            continue;
        }
        writing_ = true;
        std::vector<Waiting*> group;
        group.swap(queue_);
        lock.unlock();
        WriteGroup(group);
        lock.lock();
        for (Waiting* w : group) w->done = true;
        writing_ = false;
        queueChanged_.notify_all();
    }
    if (me.error) std::rethrow_exception(me.error);
    return me.added;
}

// Failures are stored in each Waiting instead of thrown: a throw would leave Insert's writing_
// true and the other callers waiting.
void SqliteStore::WriteGroup(const std::vector<Waiting*>& group) {
    std::lock_guard lock(mutex_);
    try {
        // BEGIN IMMEDIATE takes the write lock at once, so a busy file waits here and not halfway.
        Exec("BEGIN IMMEDIATE");
        try {
            for (Waiting* w : group)
                for (const auto& e : *w->batch) {
                    auto text = [&](int at, const std::string& s) {
                        // SQLITE_STATIC makes no copy, so the text must outlive the step; the
                        // batch does.
                        sqlite3_bind_text(insert_, at, s.data(), int(s.size()), SQLITE_STATIC);
                    };
                    text(1, e.id);
                    text(2, e.event);
                    text(3, e.player);
                    text(4, e.session);
                    sqlite3_bind_int64(insert_, 5, e.sequence);
                    text(6, e.time);
                    sqlite3_bind_int64(insert_, 7, e.timeMs);
                    sqlite3_bind_int(insert_, 8, e.levelNumber);
                    text(9, e.result);
                    text(10, e.params);
                    const int rc = sqlite3_step(insert_);
                    sqlite3_reset(insert_);
                    sqlite3_clear_bindings(insert_);
                    if (rc != SQLITE_DONE) Fail("cannot store an event");
                    // 1 for a new row, 0 for an ignored one: three events with one already stored
                    // add 2.
                    w->added += size_t(sqlite3_changes(db_));
                }
            Exec("COMMIT");
        } catch (...) {
            // Called directly and not through Exec, so a failing rollback cannot replace the error
            // being rethrown.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        // Nothing of the group is kept: every batch in it is refused and sent again.
        for (Waiting* w : group) {
            w->added = 0;
            w->error = std::current_exception();
        }
    }
}

std::vector<FunnelRow> SqliteStore::FunnelRows() {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "SELECT player, event, result, level_number, time_ms FROM events"
                           " ORDER BY player, time_ms, session, seq",
                           -1, &q, nullptr) != SQLITE_OK)
        Fail("cannot read the events");
    std::vector<FunnelRow> rows;
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        FunnelRow r;
        // SQLite's text pointer lasts only until the next step, so it is copied; the columns are
        // NOT NULL.
        r.player = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        r.event = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
        r.result = reinterpret_cast<const char*>(sqlite3_column_text(q, 2));
        r.levelNumber = sqlite3_column_int(q, 3);
        r.timeMs = sqlite3_column_int64(q, 4);
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(q);
    // Any result but SQLITE_ROW ends the loop, and only SQLITE_DONE means every row was read, so a
    // partial list is not returned.
    if (rc != SQLITE_DONE) Fail("cannot read the events");
    return rows;
}

StoreTotals SqliteStore::Totals() {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT count(*), count(DISTINCT player) FROM events", -1, &q, nullptr) != SQLITE_OK)
        Fail("cannot count the events");
    StoreTotals t;
    if (sqlite3_step(q) == SQLITE_ROW) {
        t.events = sqlite3_column_int64(q, 0);
        t.players = sqlite3_column_int64(q, 1);
    }
    sqlite3_finalize(q);
    return t;
}

}
