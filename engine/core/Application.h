#pragma once
// Process-wide application facts: the private data folder, the product name, quit and focus.
#include <functional>
#include <stdexcept>
#include <string>

namespace engine {

/// Raised when the data folder cannot be created or written.
class DataFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Raised when another process holds the data folder (the game started twice on one folder).
class DataFolderInUse : public DataFolderError {
public:
    using DataFolderError::DataFolderError;
};

class Application {
public:
    static constexpr const char* productName = "Quarrow";

    /// The application's private data folder (absolute or relative path, no trailing slash).
    static const std::string& persistentDataPath();
    /// Chooses the data folder: `dir` when given, else $QUARROW_DATA_DIR, else
    /// $XDG_DATA_HOME/Quarrow, else ~/.local/share/Quarrow. Creates it, holds it for this
    /// process (a lock on its file "lock", let go by the system when the process ends) and checks
    /// that it can be written; throws DataFolderInUse when another process holds it and
    /// DataFolderError naming the folder when it cannot be made or refuses writes. A full disk
    /// is only a warning: play goes on with progress in memory. Opens log.txt there.
    static void SetupDataFolder(const std::string& dir = "");
    /// Chooses the data folder as SetupDataFolder does but changes nothing on disk: no folder
    /// made, no probe, no log file (tools that only look at the folder).
    static void UseDataFolder(const std::string& dir = "");
    /// Uses `dir` as it is (tests): created if missing, no lock, no log file.
    static void SetDataPathForTests(const std::string& dir);

    /// Says that a file in the data folder has just been written or replaced. Where stored
    /// files need a step of their own to last (the browser keeps them in IndexedDB), the
    /// platform's handler takes that step; elsewhere nothing happens.
    static void DataFileWritten(const std::string& path);
    static void SetDataFileWrittenHandler(std::function<void(const std::string& path)> handler);

    /// Folder of the shipped assets (levels.json, fonts). Default: the source tree's data/.
    static const std::string& assetPath();
    static void SetAssetPath(const std::string& dir);

    /// Asks the driver to end the main loop after this frame; quit callbacks run then.
    static void Quit();
    static bool quitRequested();
    static void ClearQuit();

    static bool isFocused();
    static void SetFocused(bool focused);

    /// Hooks run once before the first scene of any mode loads (in order of registration).
    static void AddBeforeSceneLoadHook(std::function<void()> hook);
    /// Runs the hooks that have not run yet.
    static void RunBeforeSceneLoadHooks();
    /// Forgets that the hooks ran (tests that start the process state again).
    static void ResetHooksForTests();
};

}
