#pragma once
// The outbox: the events of this device not yet delivered, one JSON line each, in a file in the
// data folder, so that they outlive the process. Safe to use from the game's thread and the
// uploader's at once.
//
// What the disk cannot take is not lost at once: on a full disk new events wait in memory (at
// most `maxEvents`) and go into the file when there is room again; a delivered batch that cannot
// be taken out of the file is remembered as delivered (by id) and not offered again.
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace engine::analytics {

class Outbox {
public:
    Outbox(std::string path, size_t maxEvents);

    const std::string& path() const { return path_; }
    /// Where lines that are no event are set aside.
    std::string unreadablePath() const;

    /// Appends one event line (ending in a line break). False when it could not be kept, with
    /// `error` the errno of the failed write; on a full disk it waits in memory and that is a
    /// success.
    bool Append(const std::string& line, int& error);
    /// Up to `count` waiting events, oldest first, as the lines to send, with their ids.
    std::vector<std::string> NextBatch(size_t count, std::set<std::string>& ids);
    /// The collector has the events `ids`: they leave the outbox. False when the file could not
    /// be rewritten without them (they are then remembered as delivered).
    bool MarkDelivered(const std::set<std::string>& ids);
    /// Drops every waiting event (the player switched analytics off).
    void Clear();

    /// Events waiting, in the file and in memory.
    size_t pending() const;
    size_t dropped() const;

private:
    std::vector<std::string> ReadLines() const;
    bool Rewrite(const std::vector<std::string>& lines);
    std::vector<std::string> SetAsideUnreadable(std::vector<std::string> lines);
    bool FlushMemory(int& error);
    void KeepInMemory(const std::string& line);
    void ForgetDelivered(const std::vector<std::string>& fileLines);

    std::string path_;
    size_t maxEvents_;
    mutable std::mutex mutex_;
    size_t fileLines_ = 0;                    // lines in the file, kept so that appends need no read
    std::deque<std::string> memory_;          // events the disk had no room for, oldest first
    std::unordered_set<std::string> delivered_;   // in the file still, but the collector has them
    size_t dropped_ = 0;
    bool sideFileFailed_ = false;             // the side file's error has been logged
};

/// The identity of an event line: its "id" as JSON text, or empty for a line that is no event.
std::string EventId(const std::string& line);

}
