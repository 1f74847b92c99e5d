#pragma once
// A headless world on a fresh private data folder, with the progress store and empty scenes
// registered under build indices 0 to 3 (the kit's scene flow moves between them), and helpers
// for the legacy save file.
#include "kit/SaveSystem.h"

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/serial/Serializer.h"
#include "persistence/UserPrefs.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit_test {
namespace fs = std::filesystem;
using engine::vec2;
using engine::vec3;

class KitTest : public ::testing::Test {
protected:
    fs::path dataDir;
    std::optional<test_support::ScratchDir> scratch_;
    std::unique_ptr<engine::World> world;

    static constexpr int kScenes = 4;

    void SetUp() override {
        scratch_.emplace("quarrow-kit");
        dataDir = scratch_->path();
        engine::Application::SetDataPathForTests(dataDir.string());
        engine::Log::SetEchoToStderr(false);
        Palvane::User::Prefs::UserPrefs::Init();
        for (int i = 0; i < kScenes; ++i) engine::SceneManager::Register(i, "Scene " + std::to_string(i), [] {});
        engine::Screen::SetSize(engine::Screen::kDefaultWidth, engine::Screen::kDefaultHeight);
        engine::Time::SetTimeScale(1.0f);
        world = std::make_unique<engine::World>(frameTime);
    }
    void TearDown() override {
        world.reset();
        engine::Time::SetTimeScale(1.0f);
        engine::Log::SetEchoToStderr(true);
        fs::remove_all(dataDir);
    }

    float frameTime = 1.0f / 60.0f;

    /// The process starts again: a new world (nothing of the old scene survives).
    void Restart() {
        world.reset();
        world = std::make_unique<engine::World>(frameTime);
    }
    void Step(int frames = 1) { world->Step(frames); }
    int ActiveScene() { return world->scene().buildIndex(); }

    fs::path SavePath() const { return dataDir / "zindoLarkQuarrow.zlk"; }
    std::vector<uint8_t> Bytes(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Put(const fs::path& path, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    /// Writes a save file holding `record`, as the game would.
    void PutRecord(const SaveData& record) const { Put(SavePath(), engine::serial::Serialize(record)); }
    SaveData StoredRecord() const { return engine::serial::Deserialize<SaveData>(Bytes(SavePath())); }
};

}
