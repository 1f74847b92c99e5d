/*
 * Reads the command line into options and runs the collector from start to stop. CollectorMain
 * parses, blocks the stop signals, opens the store, binds the port and then serves until a signal
 * thread tells the server to stop. It returns 2 for wrong arguments, 1 when the store cannot be
 * opened or the address cannot be bound, and 0 for help or a normal end.
 */
#include "collector/CollectorOptions.h"

#include "collector/TextFile.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace Quarrow::Collector {

const char* CollectorUsage() {
    return "usage: quarrow-collector [--listen HOST:PORT] [--store sqlite:PATH | clickhouse://HOST:PORT/DB]\n"
           "                         [--key-file FILE] [--allow-origin URL ...] [--threads N]\n"
           "  --listen        address to serve on (default 127.0.0.1:8787; port 0 takes a free one)\n"
           "  --store         where events are kept (default sqlite:quarrow-events.sqlite in this folder)\n"
           "  --key-file      a file holding the key devices send as \"Authorization: Bearer KEY\"\n"
           "  --allow-origin  a web page origin (https://host[:port]) whose browser may post events; repeatable\n"
           "  --threads       requests served at once (default 16)\n"
           "Pages: / the dashboard, /v1/funnel the funnel as JSON, /healthz; devices post to /v1/events.\n"
           "SIGTERM or SIGINT stops it after the answers in flight.\n";
}

CollectorOptions ParseCollectorOptions(const std::vector<std::string>& args) {
    CollectorOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Steps `i` onto the value, so the loop goes on with the next option. An option at the
        // end, or before an empty text, is refused.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size() || args[i + 1].empty()) throw ArgumentError(a + " needs a value");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            // Parsing goes on, so a wrong argument after --help is still an error.
            o.help = true;
        } else if (a == "--listen") {
            const std::string& v = value();
            // The last colon splits, so the host may hold colons itself; localhost:8787 is cut at
            // 9 into localhost and 8787.
            const size_t colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0)
                throw ArgumentError("--listen expects HOST:PORT, as in 127.0.0.1:8787, got \"" + v + "\"");
            o.server.host = v.substr(0, colon);
            const std::string port = v.substr(colon + 1);
            auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), o.server.port);
            // from_chars stops at the first character that is no digit: 80x parses as 80, and
            // `end` gives it away.
            if (ec != std::errc() || end != port.data() + port.size() || o.server.port < 0 || o.server.port > 65535)
                throw ArgumentError("--listen: the port must be a number from 0 to 65535, got \"" + port + "\"");
        } else if (a == "--store") {
            o.store = value();
            if (o.store.rfind("sqlite:", 0) != 0 && o.store.rfind("clickhouse://", 0) != 0)
                throw ArgumentError("--store expects sqlite:PATH or clickhouse://HOST:PORT/DB, got \"" + o.store + "\"");
            if (o.store == "sqlite:") throw ArgumentError("--store sqlite: needs a file name, as in sqlite:events.sqlite");
        } else if (a == "--key-file") {
            o.keyFile = value();
        } else if (a == "--allow-origin") {
            const std::string& v = value();
            const bool web = v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0;
            // The server compares this text exactly with the browser's Origin header, which has no
            // path or closing slash. The search for a path starts after the scheme's own two
            // slashes.
            if (v != "*" && (!web || v.back() == '/' || v.find('/', v.find("//") + 2) != std::string::npos))
                throw ArgumentError("--allow-origin expects an origin such as https://play.example.com (no path), got \"" + v +
                                    "\"");
            o.server.allowOrigins.push_back(v);
        } else if (a == "--threads") {
            const std::string& v = value();
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.server.threads);
            if (ec != std::errc() || end != v.data() + v.size() || o.server.threads < 1 || o.server.threads > 1024)
                throw ArgumentError("--threads expects a number from 1 to 1024, got \"" + v + "\"");
        } else {
            throw ArgumentError("unknown argument \"" + a + "\"");
        }
    }
    if (!o.keyFile.empty()) {
        try {
            std::string key = ReadTextFile(o.keyFile, 4096);
            // An editor's closing line break would otherwise become part of the key, and the key a
            // device sends would not match it.
            while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ' || key.back() == '\t'))
                key.pop_back();
            if (key.empty()) throw ArgumentError("--key-file " + o.keyFile + " is empty; put the key on its first line");
            o.server.key = key;
        } catch (const ArgumentError&) {
            // Already worded for the user; the handler below would put a second --key-file in
            // front of it.
            throw;
        } catch (const std::runtime_error& e) {
            throw ArgumentError(std::string("--key-file ") + e.what());
        }
    }
    // Checked after the loop, so the order of the two options does not matter.
    for (const auto& origin : o.server.allowOrigins)
        if (origin == "*" && !o.server.key.empty())
            throw ArgumentError("--allow-origin * cannot go with a key: name the pages that may post");
    return o;
}

int CollectorMain(const std::vector<std::string>& args) {
    CollectorOptions options;
    try {
        options = ParseCollectorOptions(args);
    } catch (const ArgumentError& e) {
        std::fprintf(stderr, "quarrow-collector: %s\n%s", e.what(), CollectorUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(CollectorUsage(), stdout);
        return 0;
    }
    // The stop signals are taken by one thread of ours, not by whichever thread they land on.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    // Threads started later inherit this mask, so it is set before the store and the server are
    // made. A thread with these signals unblocked could take one, and its default action ends the
    // process before sigwait sees it.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // A client that hangs up during an answer then causes a write error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<EventStore> store;
    try {
        store = OpenStore(options.store);
    } catch (const StoreError& e) {
        std::fprintf(stderr, "quarrow-collector: %s\n", e.what());
        return 1;
    }
    CollectorServer server(options.server, *store);
    try {
        server.Bind();
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "quarrow-collector: %s\n", e.what());
        return 1;
    }
    std::printf("quarrow-collector: listening on http://%s:%d, store %s\n", options.server.host.c_str(), server.port(),
                store->Name().c_str());
    // With stdout going to a pipe or a file, the line would otherwise sit in the buffer while the
    // server runs.
    std::fflush(stdout);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        int which = 0;
        sigwait(&stops, &which);
        // Set before Stop, so that main finds it true once Run returns and sends no second signal.
        stopped = true;
        server.Stop();
    });
    server.Run();
    // Serving can end without a signal (the socket failed): the signal thread is woken to end too.
    if (!stopped) ::kill(::getpid(), SIGTERM);
    // The thread uses `stops`, `stopped` and `server` by reference, so it has to end before they
    // do.
    stopper.join();
    std::printf("quarrow-collector: stopped; %lld new event(s) stored while running\n",
                static_cast<long long>(server.acceptedEvents()));
    return 0;
}

}
