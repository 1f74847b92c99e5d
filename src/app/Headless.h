#pragma once
// Headless play: the bot (or a recording) plays runs of the run scene without a window, with
// a fixed frame time of 1/60 s, scene after scene as the result panels' buttons take it (a win
// plays the next level, a loss retries). Each finished run is reported as one JSON line:
//   {"level":1,"result":"win","coins":20,"currentLevel":1,"seconds":38.5,"frames":2310,"seed":7}
// `level` is the one-based level played, `coins` and `currentLevel` the stored values after the
// run, `seconds` game time from the scene's load to the result.
//
// A recording holds what a replay needs to play the same session again, frame for frame: the
// seed, the progress it started from, every input event by frame, and the results it gave.
#include "app/Options.h"
#include "bot/SkillProfile.h"
#include "engine/input/Input.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace Quarrow::App {

/// One finished run.
struct RunReport {
    int level = 0;            // one-based level played
    std::string result;       // "win", "lose", or "timeout" when the run did not end in time
    int coins = 0;            // stored coins after the run
    int currentLevel = 0;     // stored CurrentLevel after the run
    double seconds = 0.0;     // game time from the scene's load to the result
    uint64_t frames = 0;      // frames from the scene's load to the result

    friend bool operator==(const RunReport&, const RunReport&) = default;
};

/// Prints the JSON line of every run that ends while the game plays in a window (or a web
/// page, whose test reads it from the console), `seconds` in game time. Call after each frame.
class RunLinePrinter {
public:
    RunLinePrinter();
    ~RunLinePrinter();
    RunLinePrinter(const RunLinePrinter&) = delete;
    RunLinePrinter& operator=(const RunLinePrinter&) = delete;
    void AfterFrame();

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// The JSON line of a run (without the line break); the seed is added when given.
std::string ToJsonLine(const RunReport& report, std::optional<uint64_t> seed = std::nullopt);

/// A recorded session.
struct Recording {
    uint64_t seed = 0;
    int runs = 1;
    int startScene = 0;
    std::string progress;   // the seven progress values at the start, as `quarrow progress` prints them
    std::map<uint64_t, std::vector<engine::InputEvent>> frames;   // 1-based frame -> its events
    std::vector<RunReport> results;
};

/// A recording file that cannot be read or used; the message names the file and the fault.
class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Writes the recording as JSON (replaced in one step); throws RecordingError.
void SaveRecording(const Recording& recording, const std::string& path);
/// Reads a recording written by SaveRecording; throws RecordingError.
Recording LoadRecording(const std::string& path);
/// Assigns the seven progress values from `progressJson` (the form ProgressJson writes);
/// throws RecordingError for a malformed text, before anything is assigned.
void RestoreProgress(const std::string& progressJson);

struct SessionSettings {
    int runs = 1;
    uint64_t seed = 0;
    int startScene = 0;
    /// Plays this recording's input (from its progress) instead of the bot.
    const Recording* replay = nullptr;
    /// A run that has not ended after this many frames is reported as "timeout" and ends the
    /// session (ten minutes of game time).
    uint64_t maxFramesPerRun = 60ull * 60ull * 10ull;
    /// How well the bot plays (its own perfect play unless told).
    SkillProfile profile;
    /// Plays instead of the bot when set (a simulated player that also visits the upgrade scene).
    std::function<void(uint64_t frame, std::vector<engine::InputEvent>& out)> player;
    /// Called with every finished run as it happens.
    std::function<void(const RunReport&)> onRun;
    /// Asked after every finished run; false ends the session before `runs` are played.
    std::function<bool()> keepGoing;
    /// Called after every frame (tools and tests that watch the scene).
    std::function<void()> onFrame;
};

struct SessionResult {
    std::vector<RunReport> runs;
    Recording recording;   // what was played, ready for SaveRecording
    bool timedOut = false;
};

/// Plays a session in `engine` (a fresh engine context): runs the before-scene-load hooks,
/// restores a replay's progress, seeds the shared generator, loads the start scene and steps
/// frames of 1/60 s until the runs are done; then the application quits (the quit callbacks
/// run). The game must be installed (InstallGame) first.
SessionResult PlaySession(engine::Engine& engine, const SessionSettings& settings);

/// `--headless --scene N --frames F`: runs scene N without a window for F frames of 1/60 s, with
/// no bot and no input, then quits (the quit callbacks run) and prints one JSON line:
///   {"scene":3,"frames":600,"seconds":10,"activeScene":3}
/// (`activeScene` is the scene open at the end: a scene may load another). Exit codes: 0 done,
/// 2 no scene is registered under N.
int RunSceneHeadless(const Options& options);

/// The headless mode of the command line: `--autoplay` (the bot) or `--replay FILE`, `--levels`,
/// `--seed`, `--record FILE`, `--scene`. Prints one JSON line per run on stdout; warnings and
/// errors go to stderr, every log line to the data folder's log. A replay without --data-dir
/// plays in a private scratch folder (QUARROW_DATA_DIR does not count: it is where the player's
/// progress lives), so it never overwrites the player's progress. Exit codes: 0 done, 1 a file could not be read or written or a replay differed from
/// its recording, 2 nothing to play with, 3 a run timed out.
int RunHeadless(const Options& options);

}
