#pragma once
// Running other programs from a test: the Mono peer of the stored formats, the game's executable.
#include <filesystem>
#include <string>

namespace test_support {

/// Whether `tool` is on the PATH.
bool OnPath(const char* tool);
/// Runs `command` in the shell; returns what it printed (stdout and stderr) and its status.
std::string RunShell(const std::string& command, int* status);
/// `path` quoted for the shell.
std::string Quote(const std::filesystem::path& path);

}
