// The collector under load: N simulated devices, each with an outbox and an install id of its
// own (the game's analytics client writes their event lines), post their batches over real HTTP
// on loopback to quarrow-collector processes, as fast as the answers come. Reports, per store and
// device count: events per second accepted, the answer time of a batch (p50, p99), the peak RSS
// of the collector, and that every event was stored once (0 lost, 0 twice).
//
//   bench_collector_load [--devices 1,8,64] [--events N] [--stores sqlite,clickhouse]
//                        [--collectors K] [--cpu C]
//   --events      events per device (default 128000 / devices, at least 2000)
//   --collectors  collector processes behind the devices, round robin (default 1)
//   --cpu         pin each collector to this core and the next ones (taskset); default: unpinned
// ClickHouse runs on a private server started with scripts/clickhouse.sh.
#include "collector/ClickHouseStore.h"
#include "collector/SqliteStore.h"
#include "engine/analytics/Analytics.h"
#include "engine/analytics/InstallId.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Handle to a forked collector. `port` stays 0 until the child's log shows its address, which is
// how StartCollector knows when to stop polling. The struct has no destructor, so whoever holds it
// must call Stop to end and reap the process.
struct Collector {
    pid_t pid = -1;
    int port = 0;
};

// Forks and execs a collector with its output sent to `log`, then polls that file in the parent,
// since the port is known only after the child has bound it. The log's folder must already exist:
// freopen creates the file but not its folder.
Collector StartCollector(const std::string& store, const fs::path& log, int cpu) {
    Collector c;
    // Text still buffered at the fork would be copied into the child, and freopen would flush it
    // there, printing it twice.
    std::fflush(stdout);
    c.pid = ::fork();
    if (c.pid == 0) {
        // _exit ends the child without running the exit handlers or flushing the stdio buffers it
        // inherited from the bench.
        if (!std::freopen(log.c_str(), "w", stdout)) ::_exit(127);
        ::dup2(::fileno(stdout), 2);
        std::vector<std::string> args;
        // taskset execs its command in the same process, so `pid` still names the collector itself
        // for /proc and SIGTERM.
        if (cpu >= 0) args = {"taskset", "-c", std::to_string(cpu)};
        // Port 0 lets the kernel pick a free port, so several collectors can run side by side.
        for (const char* a : {QUARROW_COLLECTOR_PATH, "--listen", "127.0.0.1:0", "--threads", "64", "--store"}) args.push_back(a);
        args.push_back(store);
        std::vector<char*> argv;
        // argv points into the strings of `args`, so nothing may be added to `args` from here on.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // 400 tries of 25 ms give the collector about 10 s to come up.
    for (int i = 0; i < 400 && c.port == 0; ++i) {
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        const std::string text = s.str();
        const auto at = text.find("127.0.0.1:");
        if (at != std::string::npos && text.find(',', at) != std::string::npos) c.port = std::stoi(text.substr(at + 10));
        else std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (c.port == 0) {
        std::fprintf(stderr, "bench: the collector did not start (%s)\n", log.c_str());
        std::exit(1);
    }
    return c;
}

// Peak resident memory of a live process, in MiB.
double PeakRssMiB(pid_t pid) {
    // The kernel gives VmHWM in kB, so 51200 becomes 50 MiB. An ended process has no such line and
    // yields 0, so read this before Stop.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Returns only once the process has ended, so nothing it does to the store can come after this
// call.
void Stop(const Collector& c) {
    ::kill(c.pid, SIGTERM);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
}

// One device's outbox, written by the game's own client (no collector: it only keeps them).
std::vector<std::string> DeviceBatches(const fs::path& folder, int device, int events) {
    engine::analytics::Settings s;
    s.outboxPath = (folder / ("device-" + std::to_string(device)) / "outbox.jsonl").string();
    s.player = engine::analytics::RandomUuid();
    s.maxEvents = size_t(events) + 1;
    {
        // The inner scope destroys the client before its outbox is opened for reading.
        engine::analytics::AnalyticsClient client(s);
        engine::analytics::Parameters p;
        for (int i = 0; i < events; ++i) {
            // Events come in pairs, an even i starting a level and the odd i after it finishing
            // the same one. i = 0 and 1 give level 1, 58 and 59 give level 30, and 60 returns to
            // level 1.
            const int level = 1 + (i / 2) % 30;
            p.Clear();
            p.Add("level_number", i % 2 ? level + 1 : level);
            p.Add("level_name", std::to_string(level) + "_level");
            p.Add("level_count", i / 2);
            p.Add("level_diff", "normal");
            p.Add("level_loop", 1);
            p.Add("level_random", 0);
            p.Add("level_type", "normal");
            p.Add("game_mode", "classic");
            if (i % 2) {
                p.Add("time", 0);
                p.Add("progress", 100.0f);
                p.Add("continue", 0);
                p.Add("result", "win");
            }
            client.ReportEvent(i % 2 ? "level_finish" : "level_start", p);
        }
    }
    std::ifstream in(s.outboxPath);
    std::vector<std::string> batches;
    std::string body;
    int inBatch = 0;
    for (std::string line; std::getline(in, line);) {
        // The first line of a batch opens the JSON object and later ones add a comma; "]}" is
        // added only when the batch is pushed. 120 events make batches of 50, 50 and 20.
        body += (inBatch ? "," : "{\"events\":[") + line;
        if (++inBatch == 50) {
            batches.push_back(body + "]}");
            body.clear();
            inBatch = 0;
        }
    }
    if (inBatch) batches.push_back(body + "]}");
    return batches;
}

// Sorts its own copy, so the caller's order is kept. The index is p times the size, cut to the
// last element: 200 values at 0.99 give index 198.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

struct Result {
    double eventsPerSecond = 0, p50 = 0, p99 = 0, rss = 0;
    int64_t sent = 0, stored = 0;
};

// The order matters: outboxes are written and collectors are up before the clock starts, memory is
// read while the collectors live, and the store is counted after they have stopped.
Result Run(const std::string& store, int devices, int eventsPerDevice, int collectors, int cpu, const fs::path& work) {
    std::vector<std::vector<std::string>> batches{size_t(devices)};
    for (int d = 0; d < devices; ++d) batches[size_t(d)] = DeviceBatches(work / "devices", d, eventsPerDevice);
    std::vector<Collector> running;
    for (int k = 0; k < collectors; ++k)
        running.push_back(StartCollector(store, work / ("collector-" + std::to_string(k) + ".log"), cpu < 0 ? -1 : cpu + k));
    // Each thread appends only to its own device's slot, and the outer vector never grows, so no
    // lock is needed.
    std::vector<std::vector<double>> latencies{size_t(devices)};
    std::atomic<int64_t> failed{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int d = 0; d < devices; ++d)
        threads.emplace_back([&, d] {
            // Device d uses collector d % collectors: with three collectors, device 4 goes to
            // collector 1.
            httplib::Client client("127.0.0.1", running[size_t(d % collectors)].port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(60);
            for (const auto& body : batches[size_t(d)]) {
                // Only a 200 ends this loop. The wait between attempts doubles from 10 ms to 640
                // ms and stays there.
                for (int attempt = 0;; ++attempt) {
                    // The clock restarts with each attempt, so the percentiles hold only accepted
                    // posts. Refusals and waits still lower events per second.
                    const auto t0 = Clock::now();
                    auto res = client.Post("/v1/events", body, "application/json");
                    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                    if (res && res->status == 200) {
                        latencies[size_t(d)].push_back(ms);
                        break;
                    }
                    // Counts refused attempts across all threads, so one batch refused twice adds
                    // two. Only the first three are printed.
                    if (++failed <= 3)
                        std::fprintf(stderr, "bench: a batch was refused (%s)\n",
                                     res ? ("HTTP " + std::to_string(res->status) + " " + res->body).c_str()
                                         : httplib::to_string(res.error()).c_str());
                    // kept and sent again, as the device's outbox does
                    std::this_thread::sleep_for(std::chrono::milliseconds(10 << std::min(attempt, 6)));
                }
            }
        });
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Result r;
    for (const auto& c : running) r.rss = std::max(r.rss, PeakRssMiB(c.pid));
    for (const auto& c : running) Stop(c);
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    // Computed rather than counted: the threads finish only when every batch has been accepted.
    r.sent = int64_t(devices) * eventsPerDevice;
    r.eventsPerSecond = double(r.sent) / seconds;
    r.p50 = Percentile(all, 0.50);
    r.p99 = Percentile(all, 0.99);
    // Totals covers the whole store, so each Run needs a store with no earlier events in it.
    auto events = Quarrow::Collector::OpenStore(store);
    r.stored = events->Totals().events;
    if (failed > 0) std::fprintf(stderr, "bench: %lld batch(es) were refused and sent again\n", static_cast<long long>(failed.load()));
    return r;
}

// "1,8,64" gives {1, 8, 64} and empty text an empty list; a part that doesn't start with a number
// makes stoi throw.
std::vector<int> Numbers(const std::string& text) {
    std::vector<int> out;
    std::stringstream s(text);
    for (std::string part; std::getline(s, part, ',');) out.push_back(std::stoi(part));
    return out;
}

}

int main(int argc, char** argv) {
    std::vector<int> deviceCounts = {1, 8, 64};
    std::vector<std::string> stores = {"sqlite", "clickhouse"};
    // 0 events means a number derived from the device count, and cpu -1 means unpinned.
    int events = 0, collectors = 1, cpu = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const std::string v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--devices") deviceCounts = Numbers(v), ++i;
        else if (a == "--events") events = std::stoi(v), ++i;
        else if (a == "--collectors") collectors = std::max(1, std::stoi(v)), ++i;
        else if (a == "--cpu") cpu = std::stoi(v), ++i;
        else if (a == "--stores") {
            stores.clear();
            std::stringstream s(v);
            for (std::string part; std::getline(s, part, ',');) stores.push_back(part);
            ++i;
        } else {
            std::fprintf(stderr, "usage: bench_collector_load [--devices 1,8,64] [--events N] [--stores sqlite,clickhouse] "
                                 "[--collectors K] [--cpu C]\n");
            return 2;
        }
    }
    const fs::path work = fs::temp_directory_path() / ("quarrow-collector-load-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const std::string script = std::string(QUARROW_SOURCE_DIR) + "/scripts/clickhouse.sh";
    // Derived from the process id to keep concurrent benches apart: pid 45678 gives port 35678.
    const int clickhousePort = 30000 + int(::getpid() % 20000);
    bool clickhouseUp = false;
    std::printf("%-11s %7s %10s %10s %9s %9s %9s %s\n", "store", "devices", "events", "events/s", "p50 ms", "p99 ms",
                "RSS MiB", "stored once");
    for (const auto& kind : stores) {
        // The server starts when ClickHouse is first reached and serves all later runs. If it
        // fails to start, only this store is skipped.
        if (kind == "clickhouse" && !clickhouseUp) {
            const std::string start = "bash " + script + " start " + (work / "clickhouse").string() + " " +
                                      std::to_string(clickhousePort) + " > /dev/null";
            if (std::system(start.c_str()) != 0) {
                std::fprintf(stderr, "bench: no ClickHouse server (scripts/clickhouse.sh)\n");
                continue;
            }
            clickhouseUp = true;
        }
        for (int devices : deviceCounts) {
            // Keeps the total at 128000 up to 64 devices: 8 send 16000 each, 64 send 2000. Beyond
            // that the floor raises it, so 100 devices send 200000.
            const int perDevice = events > 0 ? events : std::max(2000, 128000 / devices);
            const std::string name = kind + "_" + std::to_string(devices) + "_" + std::to_string(::getpid());
            const std::string store = kind == "sqlite" ? "sqlite:" + (work / (name + ".sqlite")).string()
                                                       : "clickhouse://127.0.0.1:" + std::to_string(clickhousePort) + "/b" + name;
            const Result r = Run(store, devices, perDevice, collectors, cpu, work / name);
            std::printf("%-11s %7d %10lld %10.0f %9.2f %9.2f %9.1f %s\n", kind.c_str(), devices, static_cast<long long>(r.sent),
                        r.eventsPerSecond, r.p50, r.p99, r.rss,
                        r.stored == r.sent ? "yes" : ("NO: " + std::to_string(r.stored) + " stored").c_str());
            std::fflush(stdout);
        }
    }
    // The server's data lies under `work`, so it must stop before the folder is removed.
    if (clickhouseUp) std::system(("bash " + script + " stop " + (work / "clickhouse").string()).c_str());
    fs::remove_all(work);
    return 0;
}
