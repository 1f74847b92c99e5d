#pragma once
#include <string>
#include <vector>

namespace Quarrow::Collector {

/// quarrow funnel --store STORE [--out DIR] [--balance FILE]: writes DIR/funnel.json,
/// DIR/funnel.svg and DIR/attempts.svg and prints the table. 2 on a wrong argument.
int RunFunnel(const std::vector<std::string>& args);
const char* FunnelUsage();

}
