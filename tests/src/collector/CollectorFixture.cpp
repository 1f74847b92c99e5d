#include "CollectorFixture.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace collector_test {

nlohmann::json Event(const std::string& id, const std::string& player, const std::string& name, int level,
                     const std::string& result, const std::string& time) {
    nlohmann::ordered_json params = {{"level_number", level},   {"level_name", std::to_string(level) + "_level"},
                                     {"level_count", 0},        {"level_diff", "normal"},
                                     {"level_loop", 1},         {"level_random", 0},
                                     {"level_type", "normal"},  {"game_mode", "classic"}};
    if (name == "level_finish") {
        params["time"] = 0;
        params["progress"] = 100.0;
        params["continue"] = 0;
        params["result"] = result;
    }
    const std::string session = id.substr(0, id.find(':'));
    return {{"id", id}, {"event", name}, {"params", params}, {"time", time}, {"session", session}, {"player", player}};
}

std::string Body(const std::vector<nlohmann::json>& events) {
    nlohmann::json body = {{"events", events}};
    return body.dump();
}

std::filesystem::path FreshFolder(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto dir = std::filesystem::path(::testing::TempDir()) / ("collector-" + std::string(info->name()) + "-" + name + "-" +
                                                             std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

CollectorProcess::CollectorProcess(std::vector<std::string> args) {
    log_ = FreshFolder("process") / "collector.log";
    if (std::find(args.begin(), args.end(), "--listen") == args.end()) args.insert(args.begin(), {"--listen", "127.0.0.1:0"});
    args.insert(args.begin(), QUARROW_COLLECTOR_PATH);
    pid_ = ::fork();
    if (pid_ == 0) {
        FILE* out = std::freopen(log_.c_str(), "w", stdout);
        if (!out || ::dup2(::fileno(stdout), 2) < 0) ::_exit(127);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = output();
        const auto at = text.find("127.0.0.1:");
        if (at != std::string::npos && text.find(',', at) != std::string::npos) {
            port_ = std::stoi(text.substr(at + 10));
            return;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the collector did not start: " << output();
}

CollectorProcess::~CollectorProcess() {
    if (pid_ > 0) Stop(SIGKILL);
}

std::string CollectorProcess::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

int CollectorProcess::Stop(int signal) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

std::string CollectorProcess::output() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
httplib::Client ClientFor(const std::string& url, std::string& path) {
    const auto slash = url.find('/', 7);
    path = url.substr(slash);
    httplib::Client client(url.substr(0, slash));
    client.set_connection_timeout(5);
    client.set_read_timeout(20);
    return client;
}
}

int Post(const std::string& url, const std::string& body, std::string* answer,
         const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string path;
    auto client = ClientFor(url, path);
    httplib::Headers h;
    for (const auto& [k, v] : headers) h.emplace(k, v);
    auto res = client.Post(path, h, body, "application/json");
    if (!res) return 0;
    if (answer) *answer = res->body;
    return res->status;
}

int Get(const std::string& url, std::string* answer) {
    std::string path;
    auto client = ClientFor(url, path);
    auto res = client.Get(path);
    if (!res) return 0;
    if (answer) *answer = res->body;
    return res->status;
}

}

namespace collector_test {

namespace {
const std::string kScript = std::string(QUARROW_FIXTURE_DIR) + "/../../scripts/clickhouse.sh";
}

bool PrivateClickHouse::available() { return ::system("command -v clickhouse-server > /dev/null 2>&1") == 0; }

PrivateClickHouse::PrivateClickHouse() {
    if (!available()) return;
    dir_ = FreshFolder("clickhouse");
    // Ports apart from other test processes' servers; the script refuses one that answers already.
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 8 && port_ == 0; ++attempt) {
        port_ = 20000 + int(random() % 20000);
        if (!Start()) port_ = 0;
    }
    if (port_ == 0) ADD_FAILURE() << "no private ClickHouse server could be started in " << dir_;
}

PrivateClickHouse::~PrivateClickHouse() {
    if (!dir_.empty()) ::system(("bash " + kScript + " stop '" + dir_.string() + "' > /dev/null 2>&1").c_str());
}

bool PrivateClickHouse::Start() {
    const int status = ::system(("bash " + kScript + " start '" + dir_.string() + "' " + std::to_string(port_) + " > '" +
                                 (dir_ / "start.log").string() + "' 2>&1")
                                    .c_str());
    return status == 0;
}

std::string PrivateClickHouse::store(const std::string& database) const {
    return "clickhouse://127.0.0.1:" + std::to_string(port_) + "/" + database;
}

void PrivateClickHouse::Kill9() {
    std::ifstream in(dir_ / "server.pid");
    pid_t pid = 0;
    in >> pid;
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool PrivateClickHouse::Restart() { return Start(); }

}
