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

/// Where a command with a bot play-test keeps its data: a private folder (mkdtemp, 0700) made
/// for the command and seeded with a copy of the player's progress, read from the player's
/// folder without writing there. It becomes the data folder, so the bot's runs change nothing
/// of the player's (not even when the command is killed) and report no analytics (their
/// outbox goes with the folder). Removed when this ends. Call before the game's start-up hooks
/// run; throws std::runtime_error when the folder cannot be made.
class PrivateDataFolder {
public:
    explicit PrivateDataFolder(const std::string& playerFolder = "");
    ~PrivateDataFolder();
    PrivateDataFolder(const PrivateDataFolder&) = delete;
    PrivateDataFolder& operator=(const PrivateDataFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
/// True when the command plays the bot (and so runs in a PrivateDataFolder).
bool PlaysTheBot(const EditCommand& command);

/// The bot plays `level` headless, once with the default gun and once with a full one (five
/// muzzles of 64), in a fresh engine context; the progress is put back afterwards.
/// Only outside any engine context (a run makes its own).
std::vector<Authoring::BotRun> PlayLevelWithBot(const Data::LevelData& level, uint64_t seed = 1);
/// The same in a child process (`quarrow edit ... --bot-test`, so in a private folder), for the
/// editor's window. The level goes to the child in a file of a private folder of its own.
std::vector<Authoring::BotRun> PlayLevelInChildProcess(const Data::LevelData& level);

}
