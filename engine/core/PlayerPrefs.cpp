/*
 * Keeps integers in one JSON object on disk; a change reads the whole object, edits it and writes
 * it all back. Read failures are logged and give an empty object, while a failed write throws to
 * the caller.
 */
#include "engine/core/PlayerPrefs.h"

#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace engine {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

// The store holds a handful of keys; a file past this is not one of ours.
constexpr size_t kMaxFileBytes = 1 << 20;

Json ReadAll() {
    std::optional<std::string> text;
    try {
        text = files::ReadWhole(PlayerPrefs::FilePath(), kMaxFileBytes);
    } catch (const files::Unreadable& e) {
        Log::Error(std::string("[PlayerPrefs] ") + e.what() + "; its keys read as unset");
        return Json::object();
    }
    if (!text) return Json::object();
    // With exceptions turned off, bad text yields a discarded value, tested next. Valid JSON that
    // is not an object, such as a list, is refused too, because the callers look up by key.
    Json j = Json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::Error(std::string("[PlayerPrefs] ") + PlayerPrefs::FileName + " is damaged; its keys read as unset");
        return Json::object();
    }
    return j;
}

void WriteAll(const Json& j) {
    const std::string path = PlayerPrefs::FilePath();
    try {
        files::WriteAtomically(path, j.dump(1) + "\n", ".~tmp");
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("[PlayerPrefs] ") + e.what());
    }
    // Reached only after a successful write, since the handler above throws.
    Application::DataFileWritten(path);
}

}

std::string PlayerPrefs::FilePath() { return (fs::path(Application::persistentDataPath()) / FileName).string(); }

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
    const Json j = ReadAll();
    auto it = j.find(key);
    // A value of another type, such as text or 1.5, gives the default, though HasKey still reports
    // the key.
    if (it == j.end() || !it->is_number_integer()) return defaultValue;
    return it->get<int>();
}

void PlayerPrefs::SetInt(const std::string& key, int value) {
    Json j = ReadAll();
    j[key] = value;
    WriteAll(j);
}

bool PlayerPrefs::HasKey(const std::string& key) { return ReadAll().contains(key); }

void PlayerPrefs::DeleteKey(const std::string& key) {
    Json j = ReadAll();
    // An absent key leaves the file untouched.
    if (j.erase(key) > 0) WriteAll(j);
}

void PlayerPrefs::DeleteAll() { files::Remove(FilePath()); }

}
