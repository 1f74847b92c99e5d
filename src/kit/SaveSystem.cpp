#include "kit/SaveSystem.h"

#include "persistence/UserPrefs.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Engine.h"
#include "engine/core/Files.h"
#include "engine/serial/Serializer.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <span>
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
    // A damaged save is kept beside the new one for whoever wants to look at it (an earlier copy
    // is never replaced); the game goes on from a new record rather than stopping.
    auto setAside = [&](const std::string& why) {
        data = SaveData{};
        std::string aside = savePath + ".damaged";
        for (int n = 2; engine::files::KindOf(aside) != engine::files::Kind::Missing; ++n)
            aside = savePath + ".damaged." + std::to_string(n);
        if (engine::files::Rename(savePath, aside)) {
            engine::Log::Error(why + "; kept as " + fs::path(aside).filename().string() + ", starting from a new record");
            WriteRecord();
        } else {
            inMemoryOnly_ = true;
            engine::Log::Error(why + "; it cannot be moved aside (" + engine::files::Reason(errno) +
                               "), so it is left as it is and play goes on from a new record kept in memory");
        }
    };
    try {
        LoadGame();
    } catch (const engine::files::Unreadable& e) {
        if (e.error() == EFBIG) {
            setAside(std::string("[SaveSystem] ") + e.what());
            return;
        }
        // Only a missing file is "no file": one that is there but cannot be read (no permission,
        // a link, a folder, a pipe) may still hold the player's cash, so it is left as it is and
        // the game plays on from a new record that is never written over it.
        inMemoryOnly_ = true;
        data = SaveData{};
        engine::Log::Error("[SaveSystem] " + std::string(e.what()) +
                           "; the file is left as it is and play goes on from a new record kept in memory");
    } catch (const std::exception& e) {
        setAside(e.what());
    }
}

void SaveSystem::OnApplicationFocus(bool focused) {
    if (!focused) SaveGame();
}

void SaveSystem::WriteRecord() {
    if (inMemoryOnly_) return;
    try {
        Palvane::User::Prefs::UserPrefs::ReplaceFile(savePath, engine::serial::Serialize(data));
        writeFailing_ = false;
    } catch (const std::exception& e) {
        // The record stays in memory and the next save tries again; one line per failing spell.
        if (!writeFailing_)
            engine::Log::Error(std::string("[SaveSystem] the save cannot be written (") + e.what() +
                               "); the record is kept in memory and saved again at the next save");
        writeFailing_ = true;
    }
}

void SaveSystem::LoadGame() {
    const std::optional<std::string> bytes = engine::files::ReadWhole(savePath, kMaxFileBytes);
    if (!bytes) {
        data = SaveData{};
        WriteRecord();
        return;
    }
    const std::string context = "[SaveSystem] " + fs::path(savePath).filename().string() + ": ";
    try {
        data = engine::serial::Deserialize<SaveData>(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    } catch (const engine::serial::FormatError& e) {
        throw e.WithContext(context);
    } catch (const engine::serial::CastError& e) {
        throw e.WithContext(context);
    }
}

void SaveSystem::SaveGame() {
    if (inMemoryOnly_) return;  // said once, at the start
    if (engine::files::KindOf(savePath) == engine::files::Kind::Missing) {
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
        engine::files::Remove(savePath);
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
    engine::files::Remove(file.string());
}
