#pragma once
#include "app/Options.h"

namespace Quarrow::App {

/// The headless mode: the bot plays `options.levels` runs without a window and prints one JSON
/// line per finished run. Returns the process exit code.
int RunHeadless(const Options& options);

}
