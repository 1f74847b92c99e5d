/*
 * Runs the game without a window, either one scene for a fixed number of frames or a session of
 * runs played by the bot or from a recording. RunHeadless is the entry point and hands over to
 * RunSceneHeadless when a frame count is set. Both keep stdout for JSON by turning off the log's
 * echo and adding a listener that passes warnings and errors to stderr, and both undo this once
 * their engine is gone. For a replay, the data folder is set up before the engine exists, and the
 * outcome is compared with the recording afterwards.
 */
#include "app/Headless.h"

#include "bot/PlaySession.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Drivers.h"
#include "persistence/UserData.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace Quarrow::App {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

}

int RunSceneHeadless(const Options& options) {
    if (!engine::SceneManager::IsRegistered(options.scene)) {
        std::fprintf(stderr, "quarrow: no scene has the build index %d (see --help)\n", options.scene);
        return 2;
    }
    // Stdout carries the JSON line; warnings and errors still reach the terminal.
    engine::Log::SetEchoToStderr(false);
    // The message is a string_view, which need not end in a null, so it is printed with an
    // explicit length.
    const int echo = engine::Log::AddListener([](engine::LogLevel level, std::string_view message) {
        if (level == engine::LogLevel::Info) return;
        std::fprintf(stderr, "%s%.*s\n", level == engine::LogLevel::Error ? "Error: " : "Warning: ", int(message.size()),
                     message.data());
    });
    // Undoes the log set-up on each way out, exceptions included. It is declared before the engine
    // and so destroyed after it, which means warnings raised while the engine shuts down still
    // reach stderr.
    struct Restore {
        int echo;
        ~Restore() {
            engine::Log::RemoveListener(echo);
            engine::Log::SetEchoToStderr(true);
        }
    } restore{echo};

    // Without --seed the random state is left as it is.
    if (options.seed) engine::Random::InitState(*options.seed);
    engine::Engine engine;
    engine::DriverOptions driver;
    driver.startScene = options.scene;
    driver.maxFrames = options.frames;
    uint64_t frames = 0;
    // Counts the frames that really ran, so the JSON line reports these and not the number asked
    // for.
    driver.afterFrame = [&frames] {
        ++frames;
        return true;
    };
    engine::HeadlessDriver::Run(engine, driver);
    Json line;
    line["scene"] = options.scene;
    line["frames"] = frames;
    // Rounds to hundredths: 1.6667 s becomes 166.67, then 167, then 1.67.
    line["seconds"] = std::round(engine::Time::timeAsDouble() * 100.0) / 100.0;
    line["activeScene"] = engine.activeScene().buildIndex();
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
    return 0;
}

int RunHeadless(const Options& options) {
    // A frame count above 0 takes precedence, so the check for a bot or a recording does not apply
    // to plain scene runs.
    if (options.frames > 0) return RunSceneHeadless(options);
    if (!options.autoplay && options.replayPath.empty()) {
        std::fprintf(stderr, "quarrow: --headless plays with the bot (--autoplay) or a recording (--replay FILE)\n");
        return 2;
    }
    // Declared at function level because the settings point at it during the session and its
    // results are compared at the end.
    Recording replay;
    const bool replaying = !options.replayPath.empty();
    if (replaying) {
        try {
            replay = LoadRecording(options.replayPath);
        } catch (const RecordingError& e) {
            std::fprintf(stderr, "quarrow: %s\n", e.what());
            return 1;
        }
    }

    // A replay starts from its own progress; unless --data-dir names a folder it plays in a
    // private scratch folder of its own, so that no progress of the player's is overwritten and
    // nothing planted in a guessable temporary folder is written through.
    fs::path scratch;
    if (replaying && options.dataDir.empty()) {
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and the folder's real
        // name is read back from the same string.
        std::string pattern = (fs::temp_directory_path() / "quarrow-replay-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "quarrow: cannot make a scratch folder for the replay in %s: %s\n",
                         fs::temp_directory_path().c_str(), std::strerror(errno));
            return 1;
        }
        // From here a non-empty scratch path also marks that there is a folder to delete at the
        // end.
        scratch = pattern;
        try {
            engine::Application::SetupDataFolder(scratch.string());
        } catch (const engine::DataFolderError& e) {
            std::fprintf(stderr, "quarrow: %s\n", e.what());
            return 1;
        }
    }

    SessionSettings settings;
    // A replay takes its run count, start scene and seed from the recording, so --levels, --scene
    // and --seed have no effect on it.
    settings.runs = replaying ? replay.runs : options.levels;
    settings.startScene = replaying ? replay.startScene : options.scene;
    settings.replay = replaying ? &replay : nullptr;
    if (replaying) settings.seed = replay.seed;
    else if (options.seed) settings.seed = *options.seed;
    else settings.seed = (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    const uint64_t seed = settings.seed;
    // Each line carries the seed, so a session with a randomly drawn one can be repeated through
    // --seed. Flushing after each run lets a reader on a pipe see results as they come.
    settings.onRun = [seed](const RunReport& run) {
        std::printf("%s\n", ToJsonLine(run, seed).c_str());
        std::fflush(stdout);
    };

    // Stdout carries the JSON lines; the per-frame chatter stays in the log file, warnings and
    // errors still reach the terminal.
    engine::Log::SetEchoToStderr(false);
    const int echo = engine::Log::AddListener([](engine::LogLevel level, std::string_view message) {
        if (level == engine::LogLevel::Info) return;
        std::fprintf(stderr, "%s%.*s\n", level == engine::LogLevel::Error ? "Error: " : "Warning: ", int(message.size()),
                     message.data());
    });

    int code = 0;
    SessionResult session;
    // The engine lives inside the try block, so it is destroyed before the listener is removed on
    // both the normal and the throwing path.
    try {
        engine::Engine engine;
        session = PlaySession(engine, settings);
    } catch (...) {
        engine::Log::RemoveListener(echo);
        engine::Log::SetEchoToStderr(true);
        throw;
    }
    engine::Log::RemoveListener(echo);
    engine::Log::SetEchoToStderr(true);

    // A recording that cannot be saved sets the exit code but does not return, so the clean-up
    // below still happens.
    if (!options.recordPath.empty()) {
        try {
            SaveRecording(session.recording, options.recordPath);
        } catch (const RecordingError& e) {
            std::fprintf(stderr, "quarrow: %s\n", e.what());
            code = 1;
        }
    }
    if (replaying) {
        // Goes up to the longer of the two lists, so a missing or an extra run counts as a
        // difference. With three recorded results and two replayed runs, index 2 compares
        // "nothing" with the third result and reports run 3. Only the first difference is printed.
        for (size_t i = 0; i < std::max(session.runs.size(), replay.results.size()); ++i) {
            const std::string got = i < session.runs.size() ? ToJsonLine(session.runs[i]) : "nothing";
            const std::string want = i < replay.results.size() ? ToJsonLine(replay.results[i]) : "nothing";
            if (got != want) {
                std::fprintf(stderr, "quarrow: the replay differs from its recording at run %zu: recorded %s, replayed %s\n",
                             i + 1, want.c_str(), got.c_str());
                code = 1;
                break;
            }
        }
    }
    // The error_code overload keeps a failed deletion from throwing, and its result is ignored, so
    // leftovers do not change the exit code.
    if (!scratch.empty()) {
        engine::Log::SetFile("");
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
    // A timeout is reported only when nothing else failed: a replay that both differs and times
    // out returns 1.
    if (session.timedOut && code == 0) code = 3;
    return code;
}

}
