#pragma once
// Events as the game's uploader writes them, and the collector run as its own process.
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace collector_test {

/// One event line as the client writes it. `level` is level_number; a finish names its result.
nlohmann::json Event(const std::string& id, const std::string& player, const std::string& name, int level,
                     const std::string& result = "", const std::string& time = "2026-01-31T12:00:00.000Z");
/// {"events":[...]}
std::string Body(const std::vector<nlohmann::json>& events);

/// A fresh folder under the test's temporary folder.
std::filesystem::path FreshFolder(const std::string& name);

/// quarrow-collector started with `args` (plus --listen 127.0.0.1:0 unless they name an
/// address); its port read from the line it prints. Killed with SIGKILL when still running at the end.
class CollectorProcess {
public:
    explicit CollectorProcess(std::vector<std::string> args);
    ~CollectorProcess();
    int port() const { return port_; }
    std::string url(const std::string& path = "/v1/events") const;
    /// Sends `signal` and waits; the exit status as waitpid gives it.
    int Stop(int signal = SIGTERM);
    /// What the process printed so far.
    std::string output() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path log_;
};

/// POSTs `body` to `url`; the HTTP status (0: no answer) and the answer's text.
int Post(const std::string& url, const std::string& body, std::string* answer = nullptr,
         const std::vector<std::pair<std::string, std::string>>& headers = {});
int Get(const std::string& url, std::string* answer = nullptr);

}

namespace collector_test {

/// A ClickHouse server of the test's own (scripts/clickhouse.sh), on a free port, stopped at the
/// end. `available` is false when clickhouse-server is not installed.
class PrivateClickHouse {
public:
    PrivateClickHouse();
    ~PrivateClickHouse();
    static bool available();
    bool running() const { return port_ > 0; }
    /// clickhouse://127.0.0.1:PORT/DB
    std::string store(const std::string& database) const;
    void Kill9();
    /// Starts it again on the same folder and port.
    bool Restart();

private:
    bool Start();
    std::filesystem::path dir_;
    int port_ = 0;
};

}
