#include "kit/SaveSystem.h"

#include "persistence/UserPrefs.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Engine.h"
#include "engine/serial/Serializer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

engine::Ref<SaveSystem> SaveSystem::instance;

SaveSystem& SaveSystem::Instance() {
    if (!instance) instance = engine::SceneManager::GetActiveScene().FindObjectOfType<SaveSystem>();
    if (!instance) instance = engine::GameObject::Create("SaveSystem").AddComponent<SaveSystem>();
    // One found in a scene that is still waking may not have read its file yet.
    instance->Prepare();
    return *instance;
}

std::string SaveSystem::DataFolder() { return engine::Application::persistentDataPath(); }

void SaveSystem::Awake() { Prepare(); }

void SaveSystem::Prepare() {
    if (prepared_) return;
    prepared_ = true;
    fileName = std::string("zindoLark") + engine::Application::productName;
    savePath = (fs::path(DataFolder()) / (fileName + fileExtension)).string();
    data = SaveData{};
    try {
        LoadGame();
    } catch (const std::exception& e) {
        // A damaged save is kept beside the new one for whoever wants to look at it; the game
        // goes on from a new record rather than stopping at every start.
        const std::string aside = savePath + ".damaged";
        std::error_code ec;
        fs::rename(savePath, aside, ec);
        engine::Log::Error(std::string(e.what()) + "; kept as " + fs::path(aside).filename().string() +
                           ", starting from a new record");
        data = SaveData{};
        LoadGame();
    }
}

void SaveSystem::OnApplicationFocus(bool focused) {
    if (!focused) SaveGame();
}

void SaveSystem::WriteRecord() { Palvane::User::Prefs::UserPrefs::ReplaceFile(savePath, engine::serial::Serialize(data)); }

void SaveSystem::LoadGame() {
    std::ifstream in(savePath, std::ios::binary);
    if (!in) {
        data = SaveData{};
        WriteRecord();
        return;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string context = "[SaveSystem] " + fs::path(savePath).filename().string() + ": ";
    try {
        data = engine::serial::Deserialize<SaveData>(bytes);
    } catch (const engine::serial::FormatError& e) {
        throw e.WithContext(context);
    } catch (const engine::serial::CastError& e) {
        throw e.WithContext(context);
    }
}

void SaveSystem::SaveGame() {
    if (!fs::exists(savePath)) {
        engine::Log::Warning("No file save was found!");
        return;
    }
    WriteRecord();
}

std::vector<std::string> SaveSystem::GetSaveNames() const {
    // The folder's listing, taken in name order so that it is the same on every file system.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(DataFolder())) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() >= fileExtension.size() &&
            name.compare(name.size() - fileExtension.size(), fileExtension.size(), fileExtension) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::reverse(names.begin(), names.end());
    return names;
}

void SaveSystem::DeleteSaveFile(std::optional<std::string> saveName) {
    if (!saveName) {
        std::error_code ec;
        fs::remove(savePath, ec);
        return;
    }
    const std::string& name = *saveName;
    // The name comes from outside: it may name a file of the data folder and nothing else.
    auto refuse = [&](const char* why) {
        throw std::invalid_argument("[SaveSystem] DeleteSaveFile refuses \"" + name + "\": " + why);
    };
    if (name.empty() || name == ".") refuse("it names no file");
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) refuse("a save name has no path separator or NUL");
    if (name.find("..") != std::string::npos) refuse("a save name has no \"..\"");
    const fs::path folder = fs::weakly_canonical(DataFolder());
    const fs::path target = fs::weakly_canonical(folder / name);
    if (target.parent_path() != folder) refuse("it resolves outside the data folder");
    const fs::path file = folder / name;
    if (fs::is_directory(fs::symlink_status(file))) refuse("it is a folder");
    std::error_code ec;
    fs::remove(file, ec);
}
