#pragma once
// A play session: the bot (or a recording, or a simulated player) plays runs of the run scene
// without a window, with a fixed frame time of 1/60 s, scene after scene as the result panels'
// buttons take it (a win plays the next level, a loss retries).
#include "bot/Recording.h"
#include "bot/SkillProfile.h"
#include "content/PlayableContent.h"
#include "scenes/PlayerTemplates.h"
#include "engine/input/Input.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Engine;
}

namespace Quarrow::App {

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

/// The frames the longest run can take: the longest road the content allows, run at the
/// runner's speed, and ten minutes more for the finale. A run still going after it is stuck.
inline constexpr uint64_t kLongestRunFrames =
    60ull * (uint64_t(float(Content::kMaxLevelSize) / Scenes::PlayerTuning::kFollowSpeed) + 600ull);

struct SessionSettings {
    int runs = 1;
    uint64_t seed = 0;
    int startScene = 0;
    /// Plays this recording's input (from its progress) instead of the bot.
    const Recording* replay = nullptr;
    /// A run that has not ended after this many frames is reported as "timeout" and ends the
    /// session (what the longest road allowed needs, about half an hour of game time).
    uint64_t maxFramesPerRun = kLongestRunFrames;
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

}
