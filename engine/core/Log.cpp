#include "engine/core/Log.h"

#include "engine/core/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace engine {
namespace {

// log.txt is rolled over to log.1.txt at this size, so long sessions (a finger held down logs
// every frame) never fill the disk; the last two files are kept. A web page keeps its data
// folder in the browser's storage, copied whole after every save: its log stays small.
#ifdef __EMSCRIPTEN__
constexpr off_t kMaxLogBytes = 64 << 10;
#else
constexpr off_t kMaxLogBytes = 4 << 20;
#endif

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
};

LogState& State() {
    static LogState state;
    return state;
}

void Open(LogState& s) {
    s.file = s.path.empty() ? -1 : files::OpenForAppend(s.path);
    struct stat st;
    s.size = s.file >= 0 && ::fstat(s.file, &st) == 0 ? st.st_size : 0;
}

void Close(LogState& s) {
    if (s.file >= 0) ::close(s.file);
    s.file = -1;
}

void RollOver(LogState& s) {
    Close(s);
    std::string previous = s.path;
    auto dot = previous.rfind('.');
    previous.insert(dot == std::string::npos ? previous.size() : dot, ".1");
    std::rename(s.path.c_str(), previous.c_str());
    Open(s);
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
            if (files::WriteAll(s.file, line.data(), line.size())) s.size += off_t(line.size());
            if (s.size > kMaxLogBytes) RollOver(s);
        }
        listeners = s.listeners;
    }
    for (auto& [id, listener] : *listeners) listener(level, message);
}

void Log::SetFile(const std::string& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    Close(s);
    s.path = path;
    Open(s);
    if (!path.empty() && s.file < 0) std::fprintf(stderr, "Warning: the log file %s cannot be opened; logging to stderr only\n", path.c_str());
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
