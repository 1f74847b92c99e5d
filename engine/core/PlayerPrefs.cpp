/*
 * Stores integer preferences in a JSON file. Reads parse the whole file; SetInt and DeleteKey load
 * it, change one key and write everything back, throwing std::runtime_error if the file cannot be
 * written or replaced.
 */
#include "engine/core/PlayerPrefs.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace engine {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

Json ReadAll() {
    std::ifstream in(PlayerPrefs::FilePath(), std::ios::binary);
    if (!in) return Json::object();
    // With exceptions turned off, a syntax error yields a discarded value, which is handled below
    // like JSON that is not an object.
    Json j = Json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::Error(std::string("[PlayerPrefs] ") + PlayerPrefs::FileName + " is damaged; its keys read as unset");
        return Json::object();
    }
    return j;
}

void WriteAll(const Json& j) {
    const std::string path = PlayerPrefs::FilePath();
    const std::string temp = path + ".~tmp";
    {
        // The inner scope closes the stream before the rename, so the finished file is what
        // replaces the old one.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << j.dump(1) << '\n';
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            throw std::runtime_error("[PlayerPrefs] cannot write " + temp);
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        throw std::runtime_error("[PlayerPrefs] cannot replace " + path);
    }
}

}

std::string PlayerPrefs::FilePath() { return (fs::path(Application::persistentDataPath()) / FileName).string(); }

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
    const Json j = ReadAll();
    auto it = j.find(key);
    // A value of another type, such as 1.5 or a string, counts as unset.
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
    // An absent key causes no write, so a damaged file also stays as it is here.
    if (j.erase(key) > 0) WriteAll(j);
}

void PlayerPrefs::DeleteAll() {
    std::error_code ec;
    // The error code overload does not throw; a file that does not exist is no error.
    fs::remove(FilePath(), ec);
}

}
