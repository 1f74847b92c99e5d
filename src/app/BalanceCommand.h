#pragma once
// `quarrow balance [--runs N] [--seeds K] [--out DIR] [--library PATH] [--retries R] [--margin M]`:
// the balance lab from the command line.
#include <string>
#include <vector>

namespace Quarrow::App {

/// Runs the balance lab with the arguments after "balance". Exit codes: 0 no stall, 1 stalls
/// were found (or the lab failed), 2 a wrong command line.
int RunBalance(const std::vector<std::string>& args);

/// The usage lines of the balance command.
const char* BalanceUsage();

}
