#pragma once
// Running other programs from a test: the Mono peer of the stored formats, the game's executable.
#include <filesystem>
#include <string>

namespace test_support {

/// Whether `tool` is on the PATH.
bool OnPath(const char* tool);
/// Runs `command` in the shell; returns what it printed (stdout and stderr) and its status.
std::string RunShell(const std::string& command, int* status);
/// Runs `command` in the shell; returns what it printed on stdout alone (the command says where
/// its stderr goes) and its exit code (-1 when it did not exit normally).
std::string RunStdout(const std::string& command, int* exitCode);
/// Whether this is a CI run (CI=true): a tool set-up installs is then a fault when missing, not
/// a reason to skip.
bool InCi();
/// `path` quoted for the shell.
std::string Quote(const std::filesystem::path& path);

}
