#pragma once
// The engine's own small preference store: whole numbers under text keys, kept in one file
// "PlayerPrefs.json" in the application's private data folder. Every SetInt writes the file at
// once, through a temporary file renamed over it, so a crash never leaves half a file. The
// store keeps nothing in memory: it reads the file on every call (it holds a handful of keys).
#include <string>

namespace engine {

class PlayerPrefs {
public:
    static constexpr const char* FileName = "PlayerPrefs.json";

    /// The number stored under `key`, or `defaultValue`. A damaged file reads as empty (and
    /// is logged); it is replaced at the next SetInt.
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();

    /// The file's full path in the current data folder.
    static std::string FilePath();
};

}
