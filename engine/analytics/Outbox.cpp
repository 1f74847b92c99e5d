/*
 * Keeps event lines in a file, with a queue in memory behind it for a full disk and a set of ids
 * for events that were sent but are still in the file. Append adds at the young end; NextBatch
 * reads from the old end without removing anything, and MarkDelivered removes by id once the batch
 * has arrived. One mutex covers the file and all three pieces of state. The private helpers take
 * no lock themselves and rely on the caller holding it, so they must not call a public method that
 * locks.
 */
#include "engine/analytics/Outbox.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace engine::analytics {
namespace fs = std::filesystem;
namespace {

bool ShortOfRoom(int error) { return error == ENOSPC || error == EDQUOT; }

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text.append(l).append(1, '\n');
    return text;
}

}

// Parsing without exceptions gives a discarded value for broken JSON, which is no object and so
// ends as an empty id. The id is dumped as JSON text, which keeps the number 7 (7) apart from the
// string "7" (with its quotes).
std::string EventId(const std::string& line) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object() || !j.contains("id") || !j.contains("event") || !j["event"].is_string()) return {};
    const auto& id = j["id"];
    if (!(id.is_string() && !id.get_ref<const std::string&>().empty()) && !id.is_number_unsigned()) return {};
    return id.dump();
}

Outbox::Outbox(std::string path, size_t maxEvents) : path_(std::move(path)), maxEvents_(maxEvents) {
    try {
        files::MakeFolders(fs::path(path_).parent_path().string());
    } catch (const std::system_error& e) {
        Log::Error(std::string("[Analytics] ") + e.what() + "; events cannot be kept");
    }
    // Counts what earlier runs left, so that the cap and pending() hold from the first append on.
    fileLines_ = ReadLines().size();
}

std::string Outbox::unreadablePath() const { return (fs::path(path_).parent_path() / "outbox-unreadable.jsonl").string(); }

std::vector<std::string> Outbox::ReadLines() const {
    std::vector<std::string> lines;
    std::string text;
    try {
        // Only a regular file of our own, never through a link, never waiting on a pipe.
        text = files::ReadWhole(path_, size_t(64) << 20).value_or("");
    } catch (const files::Unreadable& e) {
        Log::Warning(std::string("[Analytics] ") + e.what() + "; the events in it wait");
        return lines;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Blank lines are skipped and a last line without a break still counts: "a\n\nb" gives a
        // and b.
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool Outbox::Rewrite(const std::vector<std::string>& lines) {
    // Written beside and renamed, so a crash never leaves half an outbox.
    try {
        files::WriteAtomically(path_, Joined(lines), ".tmp");
        // The count changes only after the file has, so a failed rewrite leaves it describing the
        // old content.
        fileLines_ = lines.size();
        return true;
    } catch (const std::system_error& e) {
        Log::Warning(std::string("[Analytics] cannot rewrite the outbox: ") + e.what());
        return false;
    }
}

std::vector<std::string> Outbox::SetAsideUnreadable(std::vector<std::string> lines) {
    std::vector<std::string> events, unreadable;
    for (auto& line : lines) (EventId(line).empty() ? unreadable : events).push_back(std::move(line));
    if (unreadable.empty()) return events;
    const std::string text = Joined(unreadable);
    const std::string side = unreadablePath();
    // The side file is written before the outbox is rewritten: a crash between the two leaves a
    // line in both places instead of in neither.
    int fd = files::OpenForAppend(side);
    const bool kept = fd >= 0 && files::WriteAll(fd, text.data(), text.size());
    // Taken before close, which may set errno itself.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (!kept) {
        // Uploading goes on with the events; the unreadable lines stay where they are, and the
        // log says so once, not at every batch.
        if (!sideFileFailed_)
            Log::Error("[Analytics] " + std::to_string(unreadable.size()) + " unreadable outbox line(s) could not be set aside in " +
                       side + " (" + std::strerror(error) + "); they stay in the outbox");
        sideFileFailed_ = true;
        return events;
    }
    sideFileFailed_ = false;
    Log::Warning("[Analytics] " + std::to_string(unreadable.size()) + " outbox line(s) are no event; moved to " + side);
    Rewrite(events);
    return events;
}

// Lines in memory still end in their line break, so they are joined as they are. The queue is
// emptied only after the whole text was written; `error` means something only when this returns
// false.
bool Outbox::FlushMemory(int& error) {
    if (memory_.empty()) return true;
    std::string text;
    for (const auto& l : memory_) text.append(l);
    int fd = files::OpenForAppend(path_);
    const bool appended = fd >= 0 && files::WriteAll(fd, text.data(), text.size());
    error = errno;
    if (fd >= 0) ::close(fd);
    if (!appended) return false;
    fileLines_ += memory_.size();
    memory_.clear();
    return true;
}

void Outbox::KeepInMemory(const std::string& line) {
    memory_.push_back(line);
    // At the cap the oldest event gives way to the new one: with a cap of 3, a b c and then d
    // leaves b c d, and one more is counted as dropped.
    if (memory_.size() > maxEvents_) {
        memory_.pop_front();
        ++dropped_;
    }
}

bool Outbox::Append(const std::string& line, int& error) {
    std::lock_guard lock(mutex_);
    error = 0;
    // What waited in memory goes first, so the file keeps the order of the events.
    if (!memory_.empty() && !FlushMemory(error)) {
        // While older events still wait for room, the new one queues behind them; writing it
        // straight to the file would put it ahead of them.
        if (!ShortOfRoom(error)) return ++dropped_, false;
        KeepInMemory(line);
        return true;
    }
    for (int attempt = 0;; ++attempt) {
        int fd = files::OpenForAppend(path_);
        const bool appended = fd >= 0 && files::WriteAll(fd, line.data(), line.size());
        error = errno;
        if (fd >= 0) ::close(fd);
        if (appended) break;
        if (ShortOfRoom(error)) {
            KeepInMemory(line);
            return true;
        }
        // Only a failed open with ENOENT is tried again, and only once; a write that failed on an
        // open file, or a second miss, drops the event.
        if (fd >= 0 || error != ENOENT || attempt > 0) return ++dropped_, false;
        // The outbox's folder has gone while the game ran (the data folder was cleared): made
        // again, it keeps the events from here on.
        try {
            files::MakeFolders(fs::path(path_).parent_path().string());
        } catch (const std::system_error&) {
            return ++dropped_, false;
        }
    }
    // The file is read back only when it has grown past its cap, not for every event.
    if (++fileLines_ > maxEvents_) {
        auto lines = ReadLines();
        // With a cap of 5000 and 5001 lines read, drop is 1 and the first line, the oldest, goes.
        // The drop is counted only when the rewrite succeeds.
        const size_t drop = lines.size() > maxEvents_ ? lines.size() - maxEvents_ : 0;
        lines.erase(lines.begin(), lines.begin() + long(drop));
        if (Rewrite(lines) && drop > 0) {
            dropped_ += drop;
            Log::Warning("[Analytics] outbox full: dropped " + std::to_string(drop) + " oldest event(s), " +
                         std::to_string(dropped_) + " this session");
        }
    }
    return true;
}

std::vector<std::string> Outbox::NextBatch(size_t count, std::set<std::string>& ids) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> batch;
    const auto offer = [&](const std::string& line) {
        if (batch.size() >= count) return;
        std::string id = EventId(line);
        // Skips what the collector already has, and a second line with an id this batch already
        // holds.
        if (id.empty() || delivered_.count(id) || ids.count(id)) return;
        batch.push_back(line);
        ids.insert(std::move(id));
    };
    // The file comes before memory because its events are older.
    for (const auto& line : SetAsideUnreadable(ReadLines())) offer(line);
    for (const auto& line : memory_) offer(line.substr(0, line.size() - 1));   // without its line break
    return batch;
}

// Keeps delivered_ down to ids the file really contains; pending() subtracts its size from the
// file's line count.
void Outbox::ForgetDelivered(const std::vector<std::string>& fileLines) {
    // What the file no longer holds needs no remembering.
    std::unordered_set<std::string> still;
    for (const auto& line : fileLines)
        if (std::string id = EventId(line); delivered_.count(id)) still.insert(std::move(id));
    delivered_.swap(still);
}

bool Outbox::MarkDelivered(const std::set<std::string>& ids) {
    std::lock_guard lock(mutex_);
    std::erase_if(memory_, [&](const std::string& l) { return ids.count(EventId(l.substr(0, l.size() - 1))) > 0; });
    // Joined with ids left from earlier failed rewrites, so one rewrite that works removes all of
    // them. A line that is no event has an empty id, which NextBatch never hands out, so it is
    // kept.
    delivered_.insert(ids.begin(), ids.end());
    std::vector<std::string> keep;
    const auto lines = ReadLines();
    for (const auto& line : lines)
        if (!delivered_.count(EventId(line))) keep.push_back(line);
    int error = 0;
    if (!Rewrite(keep)) {
        ForgetDelivered(lines);
        return false;
    }
    delivered_.clear();
    // The shorter file may have made room for what waits in memory. If not, the events stay there
    // and the next append tries again.
    FlushMemory(error);
    return true;
}

void Outbox::Clear() {
    std::lock_guard lock(mutex_);
    memory_.clear();
    delivered_.clear();
    Rewrite({});
}

size_t Outbox::pending() const {
    std::lock_guard lock(mutex_);
    // With 120 lines in the file, 50 of them delivered, and 3 in memory, 73 wait. The min keeps
    // the unsigned subtraction from wrapping below zero.
    return fileLines_ + memory_.size() - std::min(fileLines_, delivered_.size());
}

size_t Outbox::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}
