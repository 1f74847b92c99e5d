#pragma once
// The real editing scene (build index 2) in a headless world, on a library file of the test's
// own in a scratch folder: the session drives the level editor as the panels and quarrow edit do.
#include "app/Game.h"
#include "authoring/EditMode.h"
#include "authoring/EditorHost.h"
#include "authoring/EditorScene.h"
#include "authoring/EditorSession.h"
#include "authoring/LevelEditor.h"
#include "content/LibraryFiles.h"
#include "content/ShippedLibraries.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace authoring_test {

namespace fs = std::filesystem;
using Quarrow::Authoring::EditorHost;
using Quarrow::Authoring::EditorSession;
using Quarrow::Data::BarrelData;
using Quarrow::Data::BlockData;
using Quarrow::Data::BossData;
using Quarrow::Data::CrowdData;
using Quarrow::Data::EnemyData;
using Quarrow::Data::LevelData;
using Quarrow::Level::LevelLibrary;

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// A boss level of `size` road units with the given blocks.
inline LevelData BossLevel(int size, std::vector<BlockData> blocks = {}) {
    LevelData level;
    level.levelSize = size;
    level.blocks = std::move(blocks);
    level.bossData = BossData(30, 2.5f, 3, 0.4f);
    return level;
}

class EditorTest : public ::testing::Test {
protected:
    fs::path dir;
    std::optional<test_support::ScratchDir> scratch_;
    fs::path libraryPath;
    std::unique_ptr<engine::World> world;

    void SetUp() override {
        scratch_.emplace("quarrow-editor");
        dir = scratch_->path();
        fs::create_directories(dir);
        libraryPath = dir / "levels.json";
        engine::Log::SetEchoToStderr(false);
        engine::Application::SetDataPathForTests((dir / "data").string());
        Quarrow::Content::ForgetShippedLibraries();
        Palvane::User::Prefs::UserPrefs::Init();
        Quarrow::User::Data::UserData::Init();
        Quarrow::App::InstallGame();
        EditorHost::Reset();
    }

    void TearDown() override {
        world.reset();
        EditorHost::Reset();
        Quarrow::Authoring::SetEditing(false);
        engine::Log::SetEchoToStderr(true);
        std::error_code ec;
        fs::permissions(libraryPath, fs::perms::owner_all, ec);
        fs::remove_all(dir);
    }

    /// Writes `library` as the test's library file and opens the editing scene on it.
    EditorSession& Open(const LevelLibrary& library) {
        Quarrow::Content::SaveLevelLibrary(library, libraryPath);
        return OpenFile();
    }
    EditorSession& OpenFile() {
        EditorHost::SetLibraryPath(libraryPath);
        world = std::make_unique<engine::World>();
        world->LoadScene(Quarrow::Scenes::kEditorSceneIndex);
        world->Step();
        return *EditorHost::session();
    }

    LevelEditor& editor() { return EditorHost::session()->editor(); }
    LevelLibrary& library() { return *editor().currentLibrary; }
    /// Runs the editor's button with this operation through the session.
    bool Press(void (LevelEditor::*operation)()) {
        const auto buttons = LevelEditor::Buttons();
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].operation == operation) return EditorHost::session()->Press(int(i));
        ADD_FAILURE() << "no such button";
        return false;
    }
};

}
