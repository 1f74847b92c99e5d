#pragma once
// The command line of quarrow-collector.
#include "collector/CollectorServer.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace Quarrow::Collector {

/// A wrong argument: the collector prints it with the usage and exits with 2.
class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CollectorOptions {
    ServerSettings server;
    std::string store = "sqlite:quarrow-events.sqlite";   // in the working folder
    std::string keyFile;
    bool help = false;
};

/// Throws ArgumentError naming the argument and the fix. Reads the key file.
CollectorOptions ParseCollectorOptions(const std::vector<std::string>& args);
const char* CollectorUsage();

/// quarrow-collector's whole life: parse, open the store, serve until SIGTERM or SIGINT.
int CollectorMain(const std::vector<std::string>& args);

}
