#include "app/CommandLine.h"

#include "app/Options.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"

#include <cstdio>
#include <string>
#include <vector>

namespace Quarrow::App {

int Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    try {
        options = ParseOptions(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "quarrow: %s\n%s", e.what(), UsageText());
        return 2;
    }
    if (options.mode == Mode::Help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    try {
        engine::Application::SetupDataFolder(options.dataDir);
    } catch (const engine::DataFolderError& e) {
        std::fprintf(stderr, "quarrow: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "quarrow: this mode is not built yet\n");
    return 1;
}

}
