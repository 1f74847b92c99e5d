#include "app/CommandLine.h"

#include "app/BalanceCommand.h"
#include "app/EditCommand.h"
#include "app/Game.h"
#include "app/Headless.h"
#include "app/Options.h"
#include "authoring/EditorHost.h"
#include "authoring/EditorPanels.h"
#include "authoring/EditorScene.h"
#include "authoring/PlayTest.h"
#include "bot/Bot.h"
#include "bot/PlaySession.h"
#ifndef __EMSCRIPTEN__
#include "collector/FunnelCommand.h"
#endif
#include "content/ShippedLibraries.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/Drivers.h"
#include "persistence/PendingSaves.h"
#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Quarrow::App {
namespace {

// Makes the data folder ready as `open` does. 0 when it is; otherwise the process's exit status,
// its cause on stderr: 2 when another game holds the folder (a second game would damage the first
// one's files, so it stops at once), 1 when the folder cannot be used.
int OpenDataFolder(const std::function<void()>& open) {
    try {
        open();
        return 0;
    } catch (const engine::DataFolderInUse& e) {
        std::fprintf(stderr, "quarrow: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarrow: %s\n", e.what());
        return 1;
    }
}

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
    // this call has been left (see the end of the try below).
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
        if (engine::WindowDriver::loopOutlivesRun()) {
            // Run leaves by unwinding this stack, destructors and all, while the page's frame
            // loop goes on using these: they are kept for as long as the page lives.
            botInput.release();
            results.release();
            return window.release()->Run(*engine.release(), driver);
        }
        return window->Run(*engine, driver);
    } catch (const engine::DisplayUnavailable& e) {
        if (!engine::WindowDriver::fallsBackToHeadless()) {
            std::fprintf(stderr, "quarrow: no display (%s)\n", e.what());
            return 1;
        }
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
    driver.width = options.windowGiven ? options.windowWidth : 1280;
    driver.height = options.windowGiven ? options.windowHeight : 800;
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
    driver.gameArea = &Authoring::EditorHost::WindowArea;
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
    InstallGame();
    // A bot play-test plays in a private copy of the player's progress, never in their folder.
    std::unique_ptr<PrivateDataFolder> privateFolder;
    if (const int status = OpenDataFolder([&] {
            if (PlaysTheBot(command)) privateFolder = std::make_unique<PrivateDataFolder>();
            else engine::Application::SetupDataFolder("");
        }))
        return status;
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

// A support tool that only looks: nothing in the folder is made, moved or written, and what is
// wrong with a value goes to stderr while stdout carries the JSON.
int PrintProgress() {
    engine::Log::SetEchoToStderr(false);
    const int echo = engine::Log::AddListener([](engine::LogLevel level, std::string_view message) {
        if (level != engine::LogLevel::Info)
            std::fprintf(stderr, "%s%.*s\n", level == engine::LogLevel::Error ? "Error: " : "Warning: ", int(message.size()),
                         message.data());
    });
    Palvane::User::Prefs::UserPrefs::SetReadOnly(true);
    engine::Application::RunBeforeSceneLoadHooks();
    engine::Log::RemoveListener(echo);
    std::puts(Quarrow::User::Data::ProgressJson().c_str());
    return 0;
}

// The run scene and the upgrade scene read the three libraries: a bad file is found before any
// scene opens, not when the player first reaches the scene that needs it.
void LoadContent(const Options& options) {
    if (std::string folder = ContentFolder(options); !folder.empty()) engine::Application::SetAssetPath(folder);
    Quarrow::Content::ShippedLevelLibrary();
    Quarrow::Content::ShippedGunLibrary();
    Quarrow::Content::ShippedColorLibrary();
}

// Choices that only the installed game can check.
void CheckOptionsAgainstGame(const Options& options) {
    if (!engine::SceneManager::IsRegistered(options.scene))
        throw UsageError("--scene " + std::to_string(options.scene) + ": no scene has the build index " +
                         std::to_string(options.scene));
}

int RunMode(const Options& options) {
    switch (options.mode) {
        case Mode::Progress: return PrintProgress();
        case Mode::Headless: return RunHeadless(options);
        case Mode::Play: return RunWindow(options);
        case Mode::Editor: return RunEditor(options);
        case Mode::Help: break;
    }
    return 0;
}

// Saves that failed during play get a last try before the process ends.
void RetryFailedSaves() {
    if (Quarrow::Data::Reactives::PendingSaves::count() == 0) return;
    if (size_t left = Quarrow::Data::Reactives::PendingSaves::RetryAll(); left > 0)
        engine::Log::Error("quarrow: " + std::to_string(left) + " progress value(s) could not be saved before quitting");
}

}

int PageMain(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    try {
        options = ParseOptions(args);
        if (options.mode != Mode::Play && options.mode != Mode::Progress)
            throw UsageError("the page plays the game or prints the stored progress, nothing else");
        CheckOptionPaths(options);
        InstallPlayableGame();
        CheckOptionsAgainstGame(options);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "quarrow: %s\n", e.what());
        return 2;
    }
    if (const int status = OpenDataFolder([&] {
            if (options.mode == Mode::Progress) engine::Application::UseDataFolder(options.dataDir);
            else engine::Application::SetupDataFolder(options.dataDir);
        }))
        return status;
    int code = 0;
    try {
        if (options.mode == Mode::Progress) {
            code = PrintProgress();
        } else {
            LoadContent(options);
            code = RunWindow(options);
        }
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("quarrow: ") + e.what());
        code = 1;
    }
    RetryFailedSaves();
    return code;
}

int Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "edit") return RunEdit(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!args.empty() && args.front() == "balance") return RunBalanceMode(args);
#ifndef __EMSCRIPTEN__
    // The funnel reads the collector's store; it needs no game, no data folder.
    if (!args.empty() && args.front() == "funnel") return Collector::RunFunnel(std::vector<std::string>(args.begin() + 1, args.end()));
#endif
    Options options;
    try {
        options = ParseOptions(args);
        CheckOptionPaths(options);
        InstallGame();
        CheckOptionsAgainstGame(options);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "quarrow: %s\n%s", e.what(), UsageText());
        return 2;
    }
    if (options.mode == Mode::Help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    // `progress` only looks; a replay without --data-dir plays in a scratch folder of its own and
    // touches nothing of the default one.
    if (const int status = OpenDataFolder([&] {
            if (options.mode == Mode::Progress) engine::Application::UseDataFolder(options.dataDir);
            else if (options.replayPath.empty() || !options.dataDir.empty()) engine::Application::SetupDataFolder(options.dataDir);
        }))
        return status;
    int code = 0;
    try {
        // The modes that play; the editor opens whatever state its library is in, to mend it.
        if (options.mode == Mode::Play || options.mode == Mode::Headless) LoadContent(options);
        else if (std::string folder = ContentFolder(options); !folder.empty()) engine::Application::SetAssetPath(folder);
        code = RunMode(options);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("quarrow: ") + e.what());
        code = 1;
    }
    RetryFailedSaves();
    return code;
}

}
