#pragma once
// The upgrade scene on a fresh private data folder, driven through scripted touches.
#include "scenes/UpgradeScene.h"
#include "upgrade/CellHolder.h"
#include "upgrade/CellObjectHolder.h"
#include "upgrade/GridManager.h"
#include "upgrade/MainCellHolder.h"
#include "upgrade/MetaTutorial.h"
#include "upgrade/MetaUpgradeManager.h"
#include "upgrade/PreviewBulletHolder.h"

#include <set>

#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"

#include "engine/core/Application.h"
#include "engine/core/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

#include <gtest/gtest.h>

#include "support/GameFixture.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace upgrade_test {

namespace fs = std::filesystem;
using Quarrow::MetaUpgrade::CellHolder;
using Quarrow::MetaUpgrade::GridManager;
using Quarrow::User::Data::MetaMuzzleCell;
using Quarrow::User::Data::MetaMuzzleMainCell;
using Quarrow::User::Data::UserData;

/// Grid contents by cell number; 0 is an empty cell.
using Values = std::vector<int>;

/// A grid with these (cell, value) blocks and every other cell empty.
inline Values With(std::initializer_list<std::pair<int, int>> blocks) {
    Values v(15, 0);
    for (auto [k, value] : blocks) v[size_t(k)] = value;
    return v;
}

inline constexpr int kEmptyScene = 98;  // a scene to leave the upgrade scene for

class UpgradeTest : public GameFixture {
protected:
    UpgradeTest() { seed = 1234; }

    void BeforeWorld() override {
        // A player who has run before: the grid holds only what a test stores. (A fresh
        // install is seeded as the scene opens, see UpgradeScreenTest.)
        UserData::FirstTime().SetValue(false);
        Quarrow::Scenes::RegisterUpgradeScene();
        engine::SceneManager::Register(kEmptyScene, "Empty", [] {});
    }

    /// Stores a grid (15 values, or fewer for a short record) as the player's progress.
    static void StoreGrid(const Values& values) {
        auto record = std::make_shared<MetaMuzzleCell>();
        for (size_t k = 0; k < values.size(); ++k) record->dataList.push_back({values[k], int32_t(k)});
        UserData::MetaMuzzleCell().SetValue(record);
    }
    static void StoreFlags(std::vector<bool> flags) {
        auto record = std::make_shared<MetaMuzzleMainCell>();
        record->canShoot = std::move(flags);
        UserData::MetaMuzzles().SetValue(record);
    }

    /// Loads the scene and runs its first frame (every component has started).
    void Load() {
        world->LoadScene(Quarrow::Scenes::kUpgradeSceneIndex);
        world->Step();
    }

    engine::Scene& scene() { return world->scene(); }
    GridManager& grid() { return *scene().FindObjectOfType<GridManager>(); }
    MetaUpgradeManager& screen() { return *scene().FindObjectOfType<MetaUpgradeManager>(); }
    CellHolder& cell(int k) { return *grid().allCells.at(size_t(k)); }
    /// Preview shots per main position: those of the first frame and of `frames` more.
    std::vector<int> CountShots(int frames) {
        std::vector<int> shots(5, 0);
        std::set<uint64_t> counted;
        auto countNew = [&] {
            const engine::ShotPool& pool = engine::ShotPool::Active();
            for (uint32_t slot : pool.live()) {
                const engine::Shot b = pool.ShotAt(slot);
                if (!pool.Flying(b) || !counted.insert(b.id).second) continue;
                for (int p = 0; p < 5; ++p)
                    if (pool.user(b) == cell(10 + p).gameObject().GetInstanceID()) ++shots[size_t(p)];
            }
        };
        countNew();
        for (int f = 0; f < frames; ++f) {
            world->Step();
            countNew();
        }
        return shots;
    }
    MainCellHolder& muzzle(int p) { return *grid().mainCells.at(size_t(p))->GetComponent<MainCellHolder>(); }

    /// The value of each cell's block, 0 for an empty cell.
    Values GridValues() {
        Values out;
        for (auto& c : grid().allCells) {
            CellObjectHolder* block = c->MyObject();
            out.push_back(block ? block->Value() : 0);
        }
        return out;
    }
    int BlockCount() {
        int n = 0;
        for (auto* b : scene().FindObjectsOfType<CellObjectHolder>())
            if (!b->destroyRequested()) ++n;
        return n;
    }

    /// Where a cell shows on screen, in pixels.
    engine::vec2 ScreenOf(int k) {
        return engine::vec2(engine::Camera::main()->WorldToScreenPoint(cell(k).transform().position()));
    }

    /// Presses cell `from`, slides the finger over `frames` frames to `to` and lifts it there.
    void Drag(engine::vec2 from, engine::vec2 to, int frames = 6) {
        world->TouchDown(from);
        world->Step();
        for (int i = 1; i <= frames; ++i) {
            world->TouchMove(from + (to - from) * (float(i) / float(frames)));
            world->Step();
        }
        world->TouchUp(to);
        world->Step();
    }
    void Drag(int from, int to, int frames = 6) { Drag(ScreenOf(from), ScreenOf(to), frames); }

    /// Taps the button called `name` at the centre of where it is drawn (hidden ones are looked
    /// for too when `includeHidden`, for panels that open on the way).
    void Tap(const char* name, bool includeHidden = false) {
        engine::Button* button = nullptr;
        for (auto* b : scene().FindObjectsOfType<engine::Button>(includeHidden))
            if (b->gameObject().name == name) button = b;
        ASSERT_TRUE(button) << name;
        const engine::vec2 at = button->graphic()->screenRect().center();
        world->TouchDown(at);
        world->Step();
        world->TouchUp(at);
        world->Step();
    }

    /// Every block sits at its own cell's spawn point, as a child of that cell.
    void ExpectBlocksSeated() {
        for (size_t k = 0; k < grid().allCells.size(); ++k) {
            CellHolder& c = *grid().allCells[k];
            CellObjectHolder* block = c.MyObject();
            if (!block) continue;
            EXPECT_EQ(block->transform().parent(), &c.transform()) << "block of cell " << k;
            EXPECT_LT(glm::distance(block->transform().position(), c.SpawnPoint()), 1e-4f) << "block of cell " << k;
        }
    }
};

}
