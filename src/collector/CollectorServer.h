#pragma once
// The collector's HTTP face: the game posts its batches to /v1/events; designers open / (the
// dashboard) and /v1/funnel. Nothing here assumes it is the only collector on its store.
#include "collector/EventBatch.h"
#include "collector/EventStore.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace Quarrow::Collector {

struct ServerSettings {
    std::string host = "127.0.0.1";
    int port = 8787;                        // 0: any free port (see CollectorServer::port)
    std::string key;                        // empty: no key asked; else the bearer token devices send
    std::vector<std::string> allowOrigins;  // pages that may post from a browser
    int threads = 16;                       // requests served at once
    int readTimeoutSeconds = 5;             // a request that sends nothing for this long is dropped
    BatchLimits limits;
};

class CollectorServer {
public:
    CollectorServer(ServerSettings settings, EventStore& store);
    ~CollectorServer();

    /// Takes the address; throws std::runtime_error naming it when it cannot.
    void Bind();
    int port() const { return port_; }
    /// Serves until Stop; answers in flight are finished before it returns.
    void Run();
    /// Safe from any thread.
    void Stop();

    int64_t acceptedEvents() const { return accepted_; }

private:
    void Routes();

    ServerSettings settings_;
    EventStore& store_;
    std::unique_ptr<httplib::Server> http_;
    int port_ = 0;
    std::atomic<int64_t> accepted_{0};
};

/// True when `given` equals `expected`, in a time that does not depend on where they differ.
bool SameKey(const std::string& given, const std::string& expected);

/// The dashboard page.
const char* DashboardHtml();

}
