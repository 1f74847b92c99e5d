/*
 * Runs shell commands and collects what they print, with one reading loop behind both run
 * functions. RunShell passes on the raw wait status, good for a comparison with 0, while RunStdout
 * decodes it into an exit code.
 */
#include "Shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

namespace test_support {

bool OnPath(const char* tool) {
    std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
    // The shell's own lookup decides: command -v ends with 0 only when it finds the name.
    return std::system(probe.c_str()) == 0;
}

bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

namespace {

std::string Read(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return out;
    }
    // Output is taken in pieces of up to 4096 bytes until the command closes its end.
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    *status = pclose(pipe);
    return out;
}

}

std::string RunShell(const std::string& command, int* status) { return Read(command + " 2>&1", status); }

std::string RunStdout(const std::string& command, int* exitCode) {
    int status = 0;
    std::string out = Read(command, &status);
    *exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}
