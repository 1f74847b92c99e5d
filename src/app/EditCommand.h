#pragma once
// `quarrow edit [--library PATH] STEP...`: the level editor's buttons as a batch command, run
// in order on one editing scene without a window. The library file is written once at the end,
// through the strict writer, and only when a step changed it; a failing step prints its error
// and leaves the file untouched (exit 1). A wrong command line is exit 2.
#include "authoring/PlayTest.h"
#include "content/LevelData.h"

#include <string>
#include <vector>

namespace Quarrow::App {

struct EditStep {
    std::string flag;   // "--load", "--save", "--into", "--increase", "--decrease-all", "--resize", "--clear", "--bot-test"
    int value = 0;
};

struct EditCommand {
    std::string libraryPath;   // empty: the shipped levels.json
    std::vector<EditStep> steps;
};

/// Parses the arguments after "edit"; throws UsageError. `--save --into M` stores into M.
EditCommand ParseEditCommand(const std::vector<std::string>& args);
const char* EditUsageText();

/// Runs the steps; messages go to stdout (results) and stderr (errors). Returns the exit code.
int RunEditCommand(const EditCommand& command);

/// The bot plays `level` headless, once with the default gun and once with a full one (five
/// muzzles of 64), in a fresh engine context; the player's progress is put back afterwards.
/// Only outside any engine context (a run makes its own).
std::vector<Authoring::BotRun> PlayLevelWithBot(const Data::LevelData& level, uint64_t seed = 1);
/// The same in a child process (`quarrow edit ... --bot-test`), for the editor's window.
std::vector<Authoring::BotRun> PlayLevelInChildProcess(const Data::LevelData& level);

}
