#pragma once
// The device log: info, warning and error lines to stderr and to log.txt in the data folder.
// Every line is kept; lines reach the file together, at least once a second, at once for a
// warning or an error, at exit and when the process crashes. While a save has failed for lack
// of space the file is left alone (the last lines wait in memory), so that the player's progress
// gets what space comes free first.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Write(LogLevel level, std::string_view message);

    /// Lines also go to this file (appended). Empty path: stderr only. The lines waiting for the
    /// previous file are written to it first.
    static void SetFile(const std::string& path);
    /// Writes the waiting lines to the file now.
    static void Flush();
    /// Silences stderr (tests and headless runs that print JSON keep the file).
    static void SetEchoToStderr(bool echo);

    /// Every line written, in order, for tests and tools. Returns an id for RemoveListener.
    using Listener = std::function<void(LogLevel, std::string_view)>;
    static int AddListener(Listener listener);
    static void RemoveListener(int id);
};

/// Captures log lines while alive; tests read `lines`.
class LogCapture {
public:
    struct Line { LogLevel level; std::string text; };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines;
    bool Contains(std::string_view text) const;
    std::vector<std::string> Texts() const;

private:
    int id_;
};

}
