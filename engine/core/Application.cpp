/*
 * Keeps the process-wide facts in one AppState reached through State(), and works out where the
 * game's private files live. A startup path goes through SetupDataFolder, which creates and probes
 * the folder before it stores the path and opens the log there. UseDataFolder stores the same
 * choice without touching the disk. Scene hooks are kept in a list with a counter, so repeated
 * runs call just the new ones.
 */
#include "engine/core/Application.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace engine {
namespace fs = std::filesystem;
namespace {

struct AppState {
    std::string dataPath;
    std::string assetPath = QUARROW_ASSET_DIR;
    bool quit = false;
    bool focused = true;
    std::vector<std::function<void()>> hooks;
    size_t hooksRun = 0;
    std::function<void(const std::string&)> dataFileWritten;
};

AppState& State() {
    // Built on first use, so a static initializer in another source file can register a hook
    // whatever the initialization order.
    static AppState state;
    return state;
}

std::string DefaultDataFolder() {
    // A variable that is set but empty counts as unset and falls through to the next choice.
    if (const char* env = std::getenv("QUARROW_DATA_DIR"); env && *env) return env;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/" + Application::productName;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/" + Application::productName;
    return std::string(".") + "/" + Application::productName;
}

}

const std::string& Application::persistentDataPath() {
    auto& s = State();
    // If no folder was chosen yet, the first reader settles the default, and later changes to the
    // environment have no effect.
    if (s.dataPath.empty()) s.dataPath = DefaultDataFolder();
    return s.dataPath;
}

namespace {
std::string Trimmed(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // "/tmp/a//" becomes "/tmp/a", while the root "/" is kept because the loop stops at one
    // character.
    return folder;
}
}

void Application::SetupDataFolder(const std::string& dir) {
    std::string folder = Trimmed(dir.empty() ? DefaultDataFolder() : dir);
    try {
        files::MakeFolders(folder);
    } catch (const std::system_error& e) {
        throw DataFolderError("cannot create the data folder \"" + folder + "\": " + e.code().message() +
                              " (choose another with --data-dir DIR or QUARROW_DATA_DIR)");
    }
    // A probe write tells an unwritable folder apart before any progress is at stake. It is made
    // afresh and never through a link.
    const std::string probe = (fs::path(folder) / ".write-test").string();
    ::unlink(probe.c_str());
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0 && files::WriteAll(fd, "ok", 2);
    if (fd >= 0) ::close(fd);
    ::unlink(probe.c_str());
    if (!written)
        throw DataFolderError("the data folder \"" + folder + "\" is not writable (choose another with --data-dir DIR or QUARROW_DATA_DIR)");
    // Stored only after the probe succeeds, so a throw leaves the earlier path in place.
    State().dataPath = folder;
    Log::SetFile((fs::path(folder) / "log.txt").string());
}

void Application::UseDataFolder(const std::string& dir) {
    State().dataPath = Trimmed(dir.empty() ? DefaultDataFolder() : dir);
}

void Application::SetDataPathForTests(const std::string& dir) {
    std::error_code ec;
    // A failure is swallowed through `ec`, and the path is set either way.
    fs::create_directories(dir, ec);
    State().dataPath = dir;
}

void Application::DataFileWritten(const std::string& path) {
    if (State().dataFileWritten) State().dataFileWritten(path);
}

void Application::SetDataFileWrittenHandler(std::function<void(const std::string&)> handler) {
    State().dataFileWritten = std::move(handler);
}

const std::string& Application::assetPath() { return State().assetPath; }
void Application::SetAssetPath(const std::string& dir) { State().assetPath = dir; }

void Application::Quit() { State().quit = true; }
bool Application::quitRequested() { return State().quit; }
void Application::ClearQuit() { State().quit = false; }

bool Application::isFocused() { return State().focused; }
void Application::SetFocused(bool focused) { State().focused = focused; }

void Application::AddBeforeSceneLoadHook(std::function<void()> hook) { State().hooks.push_back(std::move(hook)); }

void Application::RunBeforeSceneLoadHooks() {
    auto& s = State();
    while (s.hooksRun < s.hooks.size()) {
        // The hook is copied and counted before it runs. It may register more hooks, which can
        // reallocate the vector, and the loop picks those up too; a nested call does not run it
        // again.
        auto hook = s.hooks[s.hooksRun++];
        hook();
    }
}

void Application::ResetHooksForTests() { State().hooksRun = 0; }

}
