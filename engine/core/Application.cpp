#include "engine/core/Application.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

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
    int lock = -1;           // the held data folder's lock file
    std::string lockedFolder;
    pid_t lockedBy = 0;      // a fork's child shares the hold but is a game of its own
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
    return folder;
}

// Holds `folder` for this process. The lock belongs to the open file, so the system lets go of
// it however the process ends; a fork's child shares it and never lets go of the parent's.
void HoldFolder(AppState& s, const std::string& folder) {
#ifdef __EMSCRIPTEN__
    // The browser's tabs are held apart by the page (one tab per data folder), not by a file.
    (void)s;
    (void)folder;
#else
    if (s.lock >= 0 && s.lockedFolder == folder && s.lockedBy == ::getpid()) return;
    const std::string path = (fs::path(folder) / "lock").string();
    int fd = files::OpenForAppend(path);
    if (fd < 0) throw DataFolderError("cannot hold the data folder \"" + folder + "\": " + path + ": " + files::Reason(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            throw DataFolderInUse("Quarrow is already running with this data folder (" + folder + ")");
        throw DataFolderError("cannot hold the data folder \"" + folder + "\": " + files::Reason(error));
    }
    if (s.lock >= 0) ::close(s.lock);
    s.lock = fd;
    s.lockedFolder = folder;
    s.lockedBy = ::getpid();
#endif
}

}

void Application::SetupDataFolder(const std::string& dir) {
    std::string folder = Trimmed(dir.empty() ? DefaultDataFolder() : dir);
    try {
        files::MakeFolders(folder);
        files::SetRoot(folder);
    } catch (const std::system_error& e) {
        throw DataFolderError("cannot create the data folder \"" + folder + "\": " + files::Reason(e.code().value()) +
                              " (choose another with --data-dir DIR or QUARROW_DATA_DIR)");
    }
    HoldFolder(State(), folder);
    // A probe write tells an unwritable folder apart before any progress is at stake; a full disk
    // is not the folder's fault, and the saves try again as space comes free.
    const std::string probe = (fs::path(folder) / ".write-test").string();
    try {
        files::WriteAtomically(probe, std::string("ok"));
        files::Remove(probe);
    } catch (const std::system_error& e) {
        const int error = e.code().value();
        if (error != ENOSPC && error != EDQUOT)
            throw DataFolderError("the data folder \"" + folder + "\" is not writable (" + files::Reason(error) +
                                  "; choose another with --data-dir DIR or QUARROW_DATA_DIR)");
        State().dataPath = folder;
        Log::SetFile((fs::path(folder) / "log.txt").string());
        Log::Warning("the data folder \"" + folder + "\" is full (" + files::Reason(error) +
                     "); playing on with progress in memory, saved as soon as space comes free");
        return;
    }
    State().dataPath = folder;
    Log::SetFile((fs::path(folder) / "log.txt").string());
}

void Application::UseDataFolder(const std::string& dir) {
    State().dataPath = Trimmed(dir.empty() ? DefaultDataFolder() : dir);
    // Only looking: a folder that is not there stays so, and nothing below it is reached.
    try {
        files::SetRoot(State().dataPath);
    } catch (const std::system_error&) {
        files::SetRoot("");
    }
}

void Application::SetDataPathForTests(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    State().dataPath = Trimmed(dir);
    try {
        files::SetRoot(State().dataPath);
    } catch (const std::system_error&) {
        files::SetRoot("");
    }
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
