#include "engine/core/Log.h"

#include "engine/core/Files.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace engine {
namespace {
using Clock = std::chrono::steady_clock;

// log.txt is rolled over to log.1.txt at this size, so long sessions (a finger held down logs
// every frame) never fill the disk; the last two files are kept. A web page keeps its data
// folder in the browser's storage, copied whole after every save: its log stays small.
#ifdef __EMSCRIPTEN__
constexpr off_t kMaxLogBytes = 64 << 10;
#else
constexpr off_t kMaxLogBytes = 4 << 20;
#endif
// Lines gather here and reach the file together: at least once a second, at once for a warning
// or an error, and at exit or a crash. The store is fixed, so that a crash can write it out
// without asking anything of the heap.
constexpr size_t kBufferBytes = 64 << 10;
constexpr auto kFlushEvery = std::chrono::seconds(1);
// While the disk is short of space the progress saves come first: the log writes nothing and
// keeps only its last lines, this many bytes of them.
constexpr size_t kHeldBytes = 64 << 10;

struct LogState {
    std::mutex mutex;
    int file = -1;       // opened without following a link, created 0600
    std::string line;    // the line being written, kept from line to line
    off_t size = 0;
    std::string path;
    bool echo = true;
    int nextId = 1;
    // Replaced as a whole on every change, so that a line only takes a snapshot, never a copy.
    std::shared_ptr<const std::map<int, Log::Listener>> listeners = std::make_shared<std::map<int, Log::Listener>>();

    std::array<char, kBufferBytes> buffer{};
    std::atomic<size_t> used{0};
    std::atomic<pid_t> owner{0};   // the process whose lines are in the buffer (a fork's child has its parent's)
    Clock::time_point lastFlush = Clock::now();
    std::string held;              // the last lines while the disk is short of space
    size_t dropped = 0;            // lines held and let go since then
    std::condition_variable wake;
    pid_t flusher = 0;             // the process the flushing thread runs in
};

// Never destroyed: lines come until the very end, from threads and from a crash.
LogState& State() {
    static auto* state = new LogState();
    return *state;
}

void Open(LogState& s) {
    s.file = s.path.empty() ? -1 : files::OpenForAppend(s.path);
    struct stat st;
    // The length of an existing file counts toward the limit, since the file is appended to and
    // not emptied; without an open file the size is 0.
    s.size = s.file >= 0 && ::fstat(s.file, &st) == 0 ? st.st_size : 0;
}

void Close(LogState& s) {
    if (s.file >= 0) ::close(s.file);
    s.file = -1;
}

void WriteOut(LogState& s, const char* bytes, size_t size);

void RollOver(LogState& s) {
    std::string previous = s.path;
    auto dot = previous.rfind('.');
    previous.insert(dot == std::string::npos ? previous.size() : dot, ".1");
    if (files::Rename(s.path, previous) || (files::Remove(previous) && files::Rename(s.path, previous))) {
        Close(s);
        Open(s);
        return;
    }
    // Without log.1.txt the log still keeps to its size: it starts again from empty.
    const std::string why = files::Reason(errno);
    if (s.file >= 0 && ::ftruncate(s.file, 0) == 0) {
        s.size = 0;
        const std::string note = "Warning: [Log] " + previous + " cannot be made (" + why + "); the log starts again here\n";
        WriteOut(s, note.data(), note.size());
    } else {
        Close(s);
    }
}

void Hold(LogState& s, const char* bytes, size_t size) {
    s.held.append(bytes, size);
    if (s.held.size() <= kHeldBytes) return;
    // Only whole lines go, the oldest first.
    size_t cut = s.held.find('\n', s.held.size() - kHeldBytes);
    cut = cut == std::string::npos ? s.held.size() : cut + 1;
    for (size_t i = 0; i < cut; ++i)
        if (s.held[i] == '\n') ++s.dropped;
    s.held.erase(0, cut);
}

void WriteOut(LogState& s, const char* bytes, size_t size) {
    if (s.file < 0 || size == 0) return;
    if (!files::WriteAll(s.file, bytes, size)) {
        if (files::ShortOfSpace()) Hold(s, bytes, size);
        return;
    }
    s.size += off_t(size);
    if (s.size > kMaxLogBytes) RollOver(s);
}

// Writes what the buffer holds; the caller holds the mutex.
void FlushLines(LogState& s) {
    const size_t used = s.used;
    s.lastFlush = Clock::now();
    if (used == 0) return;
    if (s.owner != ::getpid()) {
        s.used = 0;  // the lines of the process this one was forked from: that one writes them
        return;
    }
    if (s.file < 0) {
        s.used = 0;
        return;
    }
    if (files::ShortOfSpace()) {
        Hold(s, s.buffer.data(), used);
        s.used = 0;
        return;
    }
    if (!s.held.empty()) {
        std::string held = std::move(s.held);
        s.held.clear();
        if (s.dropped > 0) {
            const std::string note = "Warning: [Log] " + std::to_string(s.dropped) + " line(s) were not written while the disk was full\n";
            s.dropped = 0;
            WriteOut(s, note.data(), note.size());
        }
        WriteOut(s, held.data(), held.size());
    }
    WriteOut(s, s.buffer.data(), used);
    s.used = 0;
}

void Append(LogState& s, const std::string& line) {
    if (s.used + line.size() > s.buffer.size()) FlushLines(s);
    if (line.size() > s.buffer.size()) {
        if (files::ShortOfSpace()) Hold(s, line.data(), line.size());
        else WriteOut(s, line.data(), line.size());
        return;
    }
    if (s.used == 0) s.owner = ::getpid();
    std::memcpy(s.buffer.data() + s.used, line.data(), line.size());
    s.used += line.size();
}

#ifndef __EMSCRIPTEN__
// A crash writes out the buffered lines with nothing but write(), then lets the signal go on to
// whoever handled it before (the default, or a sanitizer's report).
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousActions[kCrashSignals.size()];

extern "C" void OnCrash(int signal) {
    LogState& s = State();
    const size_t used = s.used;
    if (s.file >= 0 && used > 0 && s.owner == ::getpid()) {
        size_t done = 0;
        while (done < used) {
            ssize_t n = ::write(s.file, s.buffer.data() + done, used - done);
            if (n <= 0) break;
            done += size_t(n);
        }
    }
    for (size_t i = 0; i < kCrashSignals.size(); ++i)
        if (kCrashSignals[i] == signal) ::sigaction(signal, &previousActions[i], nullptr);
    ::raise(signal);
}

void FlushAtExit() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    FlushLines(s);
}

#endif

// Once per process that writes a file: the crash handlers, the last flush at exit, a fork that
// never finds the mutex held, and the thread that flushes at least once a second.
void StartFlushing(LogState& s) {
#ifdef __EMSCRIPTEN__
    // The page has neither threads nor crash signals; each line flushes what a second holds.
    (void)s;
#else
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = OnCrash;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < kCrashSignals.size(); ++i) ::sigaction(kCrashSignals[i], &action, &previousActions[i]);
        std::atexit(FlushAtExit);
        ::pthread_atfork([] { State().mutex.lock(); }, [] { State().mutex.unlock(); }, [] { State().mutex.unlock(); });
    });
    if (s.flusher == ::getpid()) return;
    s.flusher = ::getpid();
    std::thread([] {
        LogState& state = State();
        std::unique_lock lock(state.mutex);
        for (;;) {
            state.wake.wait_for(lock, kFlushEvery);
            if (state.used > 0 && Clock::now() - state.lastFlush >= kFlushEvery) FlushLines(state);
        }
    }).detach();
#endif
}

const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "";
        case LogLevel::Warning: return "Warning: ";
        case LogLevel::Error: return "Error: ";
    }
    return "";
}

}

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }

void Log::Write(LogLevel level, std::string_view message) {
    auto& s = State();
    std::shared_ptr<const std::map<int, Listener>> listeners;
    {
        std::lock_guard lock(s.mutex);
        if (s.echo) std::fprintf(stderr, "%s%.*s\n", Prefix(level), int(message.size()), message.data());
        if (s.file >= 0) {
            std::string& line = s.line;  // kept: a line written asks nothing of the heap once warm
            line.assign(Prefix(level)).append(message).append(1, '\n');
            Append(s, line);
            if (level != LogLevel::Info || Clock::now() - s.lastFlush >= kFlushEvery) FlushLines(s);
        }
        listeners = s.listeners;
    }
    for (auto& [id, listener] : *listeners) listener(level, message);
}

void Log::Flush() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    FlushLines(s);
}

void Log::SetFile(const std::string& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    FlushLines(s);
    s.held.clear();
    s.dropped = 0;
    Close(s);
    s.path = path;
    Open(s);
    if (!path.empty() && s.file < 0) {
        std::fprintf(stderr, "Warning: the log file %s cannot be opened (%s); logging to stderr only\n", path.c_str(),
                     errno == EINVAL ? "it is not a regular file" : files::Reason(errno).c_str());
    }
    if (s.file >= 0) StartFlushing(s);
}

void Log::SetEchoToStderr(bool echo) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.echo = echo;
}

int Log::AddListener(Listener listener) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    // Changes a copy and swaps it in, so a Write still walking the old map is undisturbed.
    auto next = std::make_shared<std::map<int, Listener>>(*s.listeners);
    next->emplace(id, std::move(listener));
    s.listeners = std::move(next);
    return id;
}

void Log::RemoveListener(int id) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    auto next = std::make_shared<std::map<int, Listener>>(*s.listeners);
    next->erase(id);
    s.listeners = std::move(next);
}

LogCapture::LogCapture()
    : id_(Log::AddListener([this](LogLevel level, std::string_view text) { lines.push_back({level, std::string(text)}); })) {}

LogCapture::~LogCapture() { Log::RemoveListener(id_); }

bool LogCapture::Contains(std::string_view text) const {
    for (auto& line : lines)
        if (line.text.find(text) != std::string::npos) return true;
    return false;
}

std::vector<std::string> LogCapture::Texts() const {
    std::vector<std::string> out;
    for (auto& line : lines) out.push_back(line.text);
    return out;
}

}
