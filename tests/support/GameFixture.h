#pragma once
// The set-up every game test shares: a private data folder of its own (made empty, removed
// after, named for the test and the process), fresh preferences and progress, a seeded random generator and a headless world.
// A fixture sets `seed` and `frameTime` in its constructor and adds its own steps in
// BeforeWorld (content folders, the game's scenes) and AfterWorld.
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

class GameFixture : public ::testing::Test {
protected:
    std::filesystem::path dataDir;
    std::unique_ptr<engine::World> world;
    int seed = 1;
    float frameTime = 1.0f / 60.0f;   // seconds

    void SetUp() override {
        world.reset();  // one engine at a time: a table of cases sets up again for each
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dataDir = std::filesystem::path(::testing::TempDir()) /
                  (std::string("quarrow-") + info->test_suite_name() + "-" + info->name() + "-" +
                   std::to_string(::getpid()));  // two checkouts testing at once keep apart
        std::filesystem::remove_all(dataDir);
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
        std::filesystem::remove_all(dataDir);
    }

    virtual void BeforeWorld() {}
    virtual void AfterWorld() {}
    virtual void AfterTearDown() {}
};
