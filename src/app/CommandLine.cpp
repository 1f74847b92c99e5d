#include "app/CommandLine.h"

#include "app/BalanceCommand.h"
#include "app/Bot.h"
#include "app/EditCommand.h"
#include "app/Game.h"
#include "app/Headless.h"
#include "app/Options.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/Drivers.h"
#include "persistence/UserData.h"
#include "authoring/EditorHost.h"
#include "authoring/EditorPanels.h"
#include "authoring/PlayTest.h"
#include "scenes/EditorScene.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace Quarrow::App {
namespace {

int RunWindow(const Options& options) {
    if (options.seed) engine::Random::InitState(*options.seed);
    engine::DriverOptions driver;
    driver.startScene = options.scene;
    driver.width = options.windowWidth;
    driver.height = options.windowHeight;
    driver.screenshotPath = options.screenshotPath;
    driver.screenshotAfter = options.screenshotAfter;
    // With --autoplay the bot plays in the window, through the same touches as a finger.
    struct BotInput : engine::InputSource {
        Bot bot;
        void Poll(uint64_t frame, std::vector<engine::InputEvent>& out) override { bot.Poll(frame, out); }
    };
    // Nothing the frame loop uses lives on this stack: in a web page the loop goes on after
    // this call has been left.
    auto botInput = std::make_unique<BotInput>();
    auto results = std::make_unique<RunLinePrinter>();
    if (options.autoplay) driver.extraInput = botInput.get();
    driver.afterFrame = [printer = results.get()] {
        printer->AfterFrame();
        return true;
    };
    try {
        auto engine = std::make_unique<engine::Engine>();
        auto window = std::make_unique<engine::WindowDriver>();
        window->Open(driver);
        return window->Run(*engine, driver);
    } catch (const engine::DisplayUnavailable& e) {
        std::fprintf(stderr, "quarrow: no display (%s); playing one headless run instead\n", e.what());
        if (!options.screenshotPath.empty()) return 1;  // a screenshot was asked for and cannot be made
        Options headless = options;
        headless.mode = Mode::Headless;
        headless.autoplay = true;
        headless.levels = 1;
        return RunHeadless(headless);
    }
}

int RunEditor(const Options& options) {
    Authoring::EditorHost::SetLibraryPath(options.libraryPath);
    Authoring::EditorHost::SetStartLevel(options.editorLevel);
    Authoring::SetBotPlayer([](const Data::LevelData& level) { return PlayLevelInChildProcess(level); });
    engine::DriverOptions driver;
    driver.width = 1280;
    driver.height = 800;
    driver.startScene = options.scene != 0 ? options.scene : Scenes::kEditorSceneIndex;
    driver.screenshotPath = options.screenshotPath;
    driver.screenshotAfter = options.screenshotAfter;
    driver.gui.enabled = true;
    driver.gui.fontPath = engine::Application::assetPath() + "/fonts/DejaVuSans.ttf";
    driver.gui.fontSize = 17.0f;
    driver.gui.cyrillic = true;
    // A bot play-test runs between frames, in an engine context of its own.
    driver.afterFrame = [] {
        Authoring::RunPendingBotTest();
        return true;
    };
    driver.confirmQuit = [] { return EditorPanels::ConfirmQuit(); };
    try {
        engine::Engine engine;
        engine::WindowDriver window;
        window.Open(driver);
        const int code = window.Run(engine, driver);
        Authoring::EditorHost::Reset();
        return code;
    } catch (const engine::DisplayUnavailable& e) {
        std::fprintf(stderr, "quarrow: the level editor needs a display (%s); quarrow edit runs its steps without one\n",
                     e.what());
        return 1;
    }
}

int RunEdit(const std::vector<std::string>& args) {
    EditCommand command;
    try {
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            std::fputs(EditUsageText(), stdout);
            return 0;
        }
        command = ParseEditCommand(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "quarrow: %s\n%s", e.what(), EditUsageText());
        return 2;
    }
    try {
        engine::Application::SetupDataFolder("");
    } catch (const engine::DataFolderError& e) {
        std::fprintf(stderr, "quarrow: %s\n", e.what());
        return 1;
    }
    InstallGame();
    try {
        return RunEditCommand(command);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarrow edit: %s\n", e.what());
        return 1;
    }
}

// The balance lab takes its own arguments after the word; --data-dir does not apply (every
// simulated player starts in a fresh folder of its own).
int RunBalanceMode(const std::vector<std::string>& args) {
    InstallGame();
    return RunBalance(std::vector<std::string>(args.begin() + 1, args.end()));
}

int PrintProgress() {
    engine::Log::SetEchoToStderr(false);  // stdout carries the JSON; the log file keeps the lines
    engine::Application::RunBeforeSceneLoadHooks();
    std::puts(Quarrow::User::Data::ProgressJson().c_str());
    return 0;
}

}

int Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "edit") return RunEdit(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!args.empty() && args.front() == "balance") return RunBalanceMode(args);
    Options options;
    try {
        options = ParseOptions(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "quarrow: %s\n%s", e.what(), UsageText());
        return 2;
    }
    if (options.mode == Mode::Help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    try {
        engine::Application::SetupDataFolder(options.dataDir);
    } catch (const engine::DataFolderError& e) {
        std::fprintf(stderr, "quarrow: %s\n", e.what());
        return 1;
    }
    InstallGame();
    try {
        switch (options.mode) {
            case Mode::Progress: return PrintProgress();
            case Mode::Headless: return RunHeadless(options);
            case Mode::Play: return RunWindow(options);
            case Mode::Editor: return RunEditor(options);
            case Mode::Help: break;
        }
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("quarrow: ") + e.what());
        return 1;
    }
    return 0;
}

}
