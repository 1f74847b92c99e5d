/*
 * Serves the collector over HTTP: devices and web pages post batches of events, and browsers read
 * the funnel made from them. The constructor sets the limits and registers the routes; then Bind
 * has to succeed before Run, which blocks until Stop is called from another thread. A posted batch
 * passes the origin check, the key check and ParseBatch before it reaches the store. Handlers run
 * on pool threads and share the settings and the store.
 */
#include "collector/CollectorServer.h"

#include "collector/Funnel.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace Quarrow::Collector {
namespace {

void Answer(httplib::Response& res, int status, const std::string& reason) {
    res.status = status;
    res.set_content(reason + "\n", "text/plain; charset=utf-8");
}

}

// Differences are gathered with OR and no early return, so the time taken does not tell where the
// first wrong byte is. Missing bytes count as 0, and unequal lengths start `diff` at 1: "ab"
// against "ab" plus a zero byte is still refused.
bool SameKey(const std::string& given, const std::string& expected) {
    // Every byte of the longer text is looked at, whatever the first difference.
    const size_t n = std::max(given.size(), expected.size());
    unsigned char diff = given.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        const unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
        diff |= static_cast<unsigned char>(a ^ b);
    }
    return diff == 0;
}

CollectorServer::CollectorServer(ServerSettings settings, EventStore& store)
    : settings_(std::move(settings)), store_(store), http_(std::make_unique<httplib::Server>()) {
    const int threads = std::max(1, settings_.threads);
    // httplib calls this when it starts listening and deletes the pool itself; `threads` is copied
    // because the constructor has returned by then.
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    http_->set_read_timeout(settings_.readTimeoutSeconds, 0);
    http_->set_write_timeout(settings_.readTimeoutSeconds, 0);
    // An open connection holds its pool thread, so this bounds how long a quiet client can keep
    // one.
    http_->set_keep_alive_timeout(settings_.readTimeoutSeconds);
    http_->set_tcp_nodelay(true);
    // A device keeps its connection for its whole outbox: new connections queue on a short
    // listen backlog, and a full one costs a second of retrying.
    http_->set_keep_alive_max_count(100000);   // an answer is one small write: sent at once, not held for more
    // One byte over the limit is enough to tell; the batch check names the size.
    http_->set_payload_max_length(settings_.limits.maxBytes + 1);
    Routes();
}

// Defined here, where httplib::Server is a complete type, as unique_ptr needs to delete it.
CollectorServer::~CollectorServer() = default;

// Port 0 lets the system choose, and port_ then holds the real number. A failure of either call
// ends as -1, so one test covers both.
void CollectorServer::Bind() {
    if (settings_.port == 0) port_ = http_->bind_to_any_port(settings_.host);
    else port_ = http_->bind_to_port(settings_.host, settings_.port) ? settings_.port : -1;
    if (port_ <= 0)
        throw std::runtime_error("cannot listen on " + settings_.host + ":" + std::to_string(settings_.port) +
                                 " (in use, or not an address of this machine)");
}

void CollectorServer::Run() { http_->listen_after_bind(); }

void CollectorServer::Stop() { http_->stop(); }

void CollectorServer::Routes() {
    // A listed origin has to match exactly; "*" counts only while no key is set. The handlers keep
    // copies of this lambda because they run after Routes has returned.
    auto allowed = [this](const std::string& origin) {
        return std::find(settings_.allowOrigins.begin(), settings_.allowOrigins.end(), origin) != settings_.allowOrigins.end() ||
               (settings_.key.empty() &&
                std::find(settings_.allowOrigins.begin(), settings_.allowOrigins.end(), "*") != settings_.allowOrigins.end());
    };

    // A page's browser asks first whether it may post; only the configured origins hear yes.
    http_->Options("/v1/events", [this, allowed](const httplib::Request& req, httplib::Response& res) {
        const std::string origin = req.get_header_value("Origin");
        if (origin.empty() || !allowed(origin)) return Answer(res, 403, "this origin may not post events");
        res.status = 204;
        // The asking origin is echoed, not the whole list, so Vary tells caches that the answer
        // depends on it.
        res.set_header("Access-Control-Allow-Origin", origin);
        res.set_header("Access-Control-Allow-Methods", "POST, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
        res.set_header("Access-Control-Max-Age", "600");
        res.set_header("Vary", "Origin");
    });

    http_->Post("/v1/events", [this, allowed](const httplib::Request& req, httplib::Response& res) {
        const std::string origin = req.get_header_value("Origin");
        if (!origin.empty()) {
            if (!allowed(origin)) return Answer(res, 403, "this origin may not post events");
            // Set before the key and batch checks, so that a page can read the reason of a refusal
            // too. Requests without an Origin skip this part.
            res.set_header("Access-Control-Allow-Origin", origin);
            res.set_header("Vary", "Origin");
        }
        if (!settings_.key.empty()) {
            const std::string auth = req.get_header_value("Authorization");
            const std::string prefix = "Bearer ";
            const bool bearer = auth.compare(0, prefix.size(), prefix) == 0;
            // `bearer` is tested first: substr would throw on a header shorter than the prefix,
            // such as a missing one.
            if (!bearer || !SameKey(auth.substr(prefix.size()), settings_.key)) {
                res.set_header("WWW-Authenticate", "Bearer");
                return Answer(res, 401, "missing or wrong key (send Authorization: Bearer <key>)");
            }
        }
        // Parsed after the key check, so a refused sender costs no parsing.
        ParsedBatch batch = ParseBatch(req.body, settings_.limits);
        if (!batch.ok()) return Answer(res, batch.status, batch.reason);
        try {
            const size_t added = store_.Insert(batch.events);
            // Counts what the store reports as added: if it reports 4 for a batch of 10, the
            // answer says accepted 10 and new 4, and accepted_ grows by 4.
            accepted_ += int64_t(added);
            res.status = 200;
            res.set_content("{\"accepted\":" + std::to_string(batch.events.size()) + ",\"new\":" + std::to_string(added) + "}\n",
                            "application/json");
        } catch (const StoreError& e) {
            // The device keeps the batch and sends it again later.
            std::fprintf(stderr, "quarrow-collector: a batch of %zu event(s) was not stored: %s\n", batch.events.size(), e.what());
            Answer(res, 503, "the store cannot take events now; send them again later");
        }
    });

    // Shared by the three funnel routes, which differ in `render` and the content type. The report
    // is built anew from the store's rows for each request, and no-store keeps browsers from
    // showing an old one.
    auto funnel = [this](httplib::Response& res, auto&& render, const char* type) {
        try {
            const FunnelReport report = BuildFunnel(store_.FunnelRows(), store_.Name());
            res.set_content(render(report), type);
            res.set_header("Cache-Control", "no-store");
        } catch (const StoreError& e) {
            std::fprintf(stderr, "quarrow-collector: the funnel cannot be read: %s\n", e.what());
            Answer(res, 503, "the store cannot be read now");
        }
    };
    http_->Get("/v1/funnel", [funnel](const httplib::Request&, httplib::Response& res) {
        funnel(res, [](const FunnelReport& r) { return FunnelJson(r).dump(2) + "\n"; }, "application/json");
    });
    http_->Get("/v1/funnel.svg", [funnel](const httplib::Request&, httplib::Response& res) {
        funnel(res, [](const FunnelReport& r) { return FunnelSvg(r); }, "image/svg+xml");
    });
    http_->Get("/v1/attempts.svg", [funnel](const httplib::Request&, httplib::Response& res) {
        funnel(res, [](const FunnelReport& r) { return AttemptsSvg(r); }, "image/svg+xml");
    });
    http_->Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(DashboardHtml(), "text/html; charset=utf-8");
        res.set_header("Cache-Control", "no-store");
    });
    // Answers without asking the store, so it tells that the server is running, not that events
    // can be stored.
    http_->Get("/healthz", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok\n", "text/plain"); });

    // httplib's own refusals (a body past the limit, an unknown path) get a reason line too.
    http_->set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        // httplib also calls this for refusals made by the handlers above; their reason is already
        // in the body and has to stay.
        if (!res.body.empty()) return;
        if (res.status == 413)
            res.set_content("the body is over " + std::to_string(settings_.limits.maxBytes) + " bytes\n", "text/plain");
        else if (res.status == 404)
            res.set_content("no such page: " + req.path + " (try /, /v1/events, /v1/funnel, /healthz)\n", "text/plain");
        else
            res.set_content("the request was refused (" + std::to_string(res.status) + ")\n", "text/plain");
    });
}

}
