#pragma once
// The set-up every game test shares: a private data folder of its own (a ScratchDir: made
// empty, removed after), fresh preferences and progress, a seeded random generator and a
// headless world.
// A fixture sets `seed` and `frameTime` in its constructor and adds its own steps in
// BeforeWorld (content folders, the game's scenes) and AfterWorld.
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

class GameFixture : public ::testing::Test {
protected:
    std::filesystem::path dataDir;
    std::unique_ptr<engine::World> world;
    int seed = 1;
    float frameTime = 1.0f / 60.0f;   // seconds

    void SetUp() override {
        world.reset();  // one engine at a time: a table of cases sets up again for each
        scratch_.reset();
        scratch_.emplace(std::string("quarrow-") + ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name());
        dataDir = scratch_->path();
        engine::Log::SetEchoToStderr(false);
        engine::Application::SetDataPathForTests(dataDir.string());
        Palvane::User::Prefs::UserPrefs::Init();
        Quarrow::User::Data::UserData::Init();
        engine::Random::InitState(uint64_t(seed));
        BeforeWorld();
        world = std::make_unique<engine::World>(frameTime);
        AfterWorld();
    }
    void TearDown() override {
        world.reset();
        AfterTearDown();
        engine::Log::SetEchoToStderr(true);
        scratch_.reset();
    }

    virtual void BeforeWorld() {}
    virtual void AfterWorld() {}
    virtual void AfterTearDown() {}

private:
    std::optional<test_support::ScratchDir> scratch_;
};
