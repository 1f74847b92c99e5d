#pragma once
// The real run scene on a fresh private data folder, with the small level library of
// tests/fixtures/runscene (three levels: a wall with one breakable block and a boss, a short
// crowd level, a short boss level). Frames are stepped by hand, touches go in through the
// world's scripted input, analytics events are read back from the client's outbox.
#include "app/Game.h"
#include "content/ShippedLibraries.h"
#include "engine/analytics/Analytics.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"
#include "player/PlayerMain.h"
#include "runscene/GameManager.h"
#include "runscene/ScreenHolder.h"
#include "support/GameFixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace runscene_test {

namespace fs = std::filesystem;
using engine::vec2;
using Quarrow::Managers::GameManager;
using Quarrow::User::Data::UserData;

/// Levels in the fixture library.
inline constexpr int kFixtureLevels = 3;

class RunSceneTest : public GameFixture {
protected:
    RunSceneTest() { seed = 11; }

    void BeforeWorld() override {
        engine::Application::SetAssetPath(std::string(QUARROW_FIXTURE_DIR) + "/runscene");
        Quarrow::Content::ForgetShippedLibraries();
        Quarrow::App::InstallGame();
        ClearOutbox();
    }
    void AfterTearDown() override {
        engine::Application::SetAssetPath(QUARROW_ASSET_DIR);
        Quarrow::Content::ForgetShippedLibraries();
    }

    /// Loads the run scene (build index 0) and runs its first frame (the starts).
    GameManager& LoadRun() {
        world->LoadScene(0);
        world->Step();
        return *GameManager::instance;
    }

    /// Past the opening fade: the touch reader is on.
    void PassFade() { world->StepSeconds(1.1f); }

    /// A tap: down, then up a frame later.
    void Tap(vec2 p) {
        world->TouchDown(p);
        world->Step();
        world->TouchUp(p);
        world->Step();
    }

    engine::Scene& scene() { return world->scene(); }

    ScreenHolder& Panel(ScreenType type) {
        for (ScreenHolder* holder : scene().FindObjectsOfType<ScreenHolder>(true))
            if (holder->myScreen == type) return *holder;
        throw std::logic_error("no panel");
    }

    /// The button called `name` on the panel of `type`.
    engine::Button& ButtonOn(ScreenType type, const std::string& name) {
        for (engine::Button* button : Panel(type).GetComponentsInChildren<engine::Button>(true))
            if (button->gameObject().name == name) return *button;
        throw std::logic_error("no button " + name);
    }

    vec2 Centre(const engine::Button& button) {
        return button.graphic()->screenRect().center();
    }

    // ---- the analytics outbox (the client keeps the first folder it was made for) ----
    static std::string OutboxPath() { return engine::analytics::AnalyticsClient::Instance().settings().outboxPath; }
    static void ClearOutbox() {
        fs::create_directories(fs::path(OutboxPath()).parent_path());
        std::ofstream(OutboxPath(), std::ios::trunc);
    }
    /// The events in the outbox, in order.
    static std::vector<nlohmann::ordered_json> Events() {
        std::vector<nlohmann::ordered_json> out;
        std::ifstream in(OutboxPath());
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(nlohmann::ordered_json::parse(line));
        return out;
    }
};

}
