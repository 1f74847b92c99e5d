#pragma once

namespace Quarrow::App {

/// Parses the command line and runs the chosen mode; returns the process exit code.
int Main(int argc, char** argv);

}
