// The bot's skill profiles: a player who sees a row of whole blocks late, or whose thumb
// slides slowly, runs into it.
#include "app/Game.h"
#include "bot/PlaySession.h"
#include "bot/SkillProfile.h"
#include "content/ShippedLibraries.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using Quarrow::App::SkillProfile;

class SkillProfileTest : public ::testing::Test {
protected:
    fs::path dataDir;
    std::optional<test_support::ScratchDir> scratch_;

    void SetUp() override {
        scratch_.emplace("quarrow-skill");
        dataDir = scratch_->path();
        engine::Log::SetEchoToStderr(false);
        engine::Application::SetDataPathForTests(dataDir.string());
        Quarrow::App::InstallGame();
        engine::Application::ResetHooksForTests();
        // One level: four unbreakable blocks across the road 60 units from the start, the edge
        // lane at +2.4 open, and a boss that falls to the first bullet.
        engine::Application::SetAssetPath(std::string(QUARROW_FIXTURE_DIR) + "/bot");
        Quarrow::Content::ForgetShippedLibraries();
    }

    void TearDown() override {
        engine::Application::SetAssetPath(QUARROW_ASSET_DIR);
        Quarrow::Content::ForgetShippedLibraries();
        engine::Log::SetEchoToStderr(true);
        fs::remove_all(dataDir);
    }

    std::string Play(const SkillProfile& profile) {
        Quarrow::App::SessionSettings settings;
        settings.seed = 3;
        settings.profile = profile;
        engine::Engine engine;
        const auto session = Quarrow::App::PlaySession(engine, settings);
        engine::Application::ResetHooksForTests();
        return session.runs.empty() ? "none" : session.runs.front().result;
    }
};

TEST_F(SkillProfileTest, ARowSeenLateOrReachedSlowlyIsRunInto) {
    // The character runs 8 units a second and must slide 2.4 units to the open lane. The row
    // comes into view `readAhead` units away; the bot acts on it `reactionDelay` later.
    struct Case { float delay; float readAhead; float fingerSpeed; const char* result; };
    for (auto c : {Case{0.0f, 4.0f, 0.0f, "win"},     // half a second to slide: time enough
                   Case{0.3f, 4.0f, 0.0f, "lose"},    // the reaction eats 2.4 of the 4 units
                   Case{0.3f, 5.0f, 0.0f, "win"},     // one unit more and the same reaction will do
                   Case{0.5f, 6.0f, 0.0f, "lose"},    // a slow reaction needs the row seen earlier still
                   Case{0.0f, 12.0f, 0.1f, "lose"},   // seen in time, but the thumb is too slow to get there
                   Case{0.0f, 12.0f, 0.2f, "win"}})
    {
        SkillProfile p;
        p.name = "test";
        p.reactionDelay = c.delay;
        p.readAhead = c.readAhead;
        p.fingerSpeed = c.fingerSpeed;
        EXPECT_EQ(Play(p), c.result) << "delay " << c.delay << " s, row seen " << c.readAhead << " units ahead, finger "
                                     << c.fingerSpeed << " widths/s";
    }
}

}
