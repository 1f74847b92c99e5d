#include "bot/PlaySession.h"

#include "bot/Bot.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/EngineDriver.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/ScriptedInput.h"
#include "engine/platform/Drivers.h"
#include "persistence/UserData.h"
#include "runscene/GameManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace Quarrow::App {
namespace {

using engine::InputEvent;
using Quarrow::Managers::GameManager;
using Quarrow::User::Data::UserData;

// Seconds of game time for a number of headless frames, to the hundredth.
double SecondsOf(uint64_t frames) {
    return std::round(double(frames) * double(engine::HeadlessDriver::kFrameTime) * 100.0) / 100.0;
}

// Watches the run scenes as the frames go by and notes every run that ends. A loss is heard
// on the lose signal (raised only by a loss); a run that ends without it was won.
class RunWatcher {
public:
    RunWatcher() { GameManager::OnPlayerLose.Subscribe(this, &kTag, [this] { lost_ = true; }); }
    ~RunWatcher() { GameManager::OnPlayerLose.Unsubscribe(this, &kTag); }
    RunWatcher(const RunWatcher&) = delete;
    RunWatcher& operator=(const RunWatcher&) = delete;

    // Call when a run scene may have been loaded (before the first frame, after every frame).
    void See() {
        GameManager* flow = GameManager::instance.get();
        if (flow && flow != current_.get()) {
            current_ = flow;
            startFrame_ = engine::Time::frameCount();
            startTime_ = engine::Time::time();
            reported_ = false;
            lost_ = false;
        }
    }

    // The run that ended in the frame just run, if any.
    std::optional<RunReport> Finished() {
        GameManager* flow = current_.get();
        if (!flow || reported_ || !flow->gameEnded()) return std::nullopt;
        reported_ = true;
        lastResultFrame_ = engine::Time::frameCount();
        return Report(lost_ ? "lose" : "win");
    }

    // Nothing has ended for more than `maxFrames` frames.
    bool Overdue(uint64_t maxFrames) const {
        const uint64_t since = std::max(startFrame_, lastResultFrame_);
        return engine::Time::frameCount() - since > maxFrames;
    }

    RunReport Report(const std::string& result) const {
        RunReport r;
        r.result = result;
        r.coins = UserData::Coins().Value();
        r.currentLevel = UserData::CurrentLevel().Value();
        // A win has moved the stored level on; a loss keeps it.
        r.level = result == "win" ? r.currentLevel : r.currentLevel + 1;
        r.frames = engine::Time::frameCount() - startFrame_;
        r.seconds = SecondsOf(r.frames);
        return r;
    }

    // Game time since the run scene loaded (frames of any length, as in a window).
    double GameSeconds() const { return std::round((engine::Time::time() - startTime_) * 100.0) / 100.0; }

private:
    static inline const int kTag = 0;
    engine::Ref<GameManager> current_;
    uint64_t startFrame_ = 0;
    double startTime_ = 0.0;
    uint64_t lastResultFrame_ = 0;
    bool reported_ = false;
    bool lost_ = false;
};

}

struct RunLinePrinter::State {
    RunWatcher watcher;
};

RunLinePrinter::RunLinePrinter() : state_(std::make_unique<State>()) {}
RunLinePrinter::~RunLinePrinter() = default;

void RunLinePrinter::AfterFrame() {
    state_->watcher.See();
    if (auto run = state_->watcher.Finished()) {
        run->seconds = state_->watcher.GameSeconds();
        std::printf("%s\n", ToJsonLine(*run).c_str());
        std::fflush(stdout);
    }
}

SessionResult PlaySession(engine::Engine& engine, const SessionSettings& settings) {
    SessionResult session;
    engine::Application::RunBeforeSceneLoadHooks();
    if (settings.replay) RestoreProgress(settings.replay->progress);
    session.recording.seed = settings.seed;
    session.recording.runs = settings.runs;
    session.recording.startScene = settings.startScene;
    session.recording.progress = Quarrow::User::Data::ProgressJson();

    engine::ScriptedInput script;
    Bot bot;
    bot.profile = settings.profile;
    bot.noiseSeed = settings.seed;
    if (settings.replay) {
        for (const auto& [frame, events] : settings.replay->frames)
            for (const auto& e : events) script.At(frame, e);
    } else if (settings.player) {
        script.live = settings.player;
    } else {
        script.live = [&bot](uint64_t frame, std::vector<InputEvent>& out) { bot.Poll(frame, out); };
    }
    engine::RecordingInput recorder(script);
    engine.SetInputSource(&recorder);

    engine::Random::InitState(settings.seed);
    engine::EngineDriver::LoadSceneNow(engine, settings.startScene);
    RunWatcher watcher;
    watcher.See();

    engine::DriverOptions driver;
    driver.startScene = -1;  // loaded above
    driver.afterFrame = [&]() -> bool {
        if (settings.onFrame) settings.onFrame();
        if (auto run = watcher.Finished()) {
            session.runs.push_back(*run);
            if (settings.onRun) settings.onRun(*run);
            if (int(session.runs.size()) >= settings.runs) return false;
            if (settings.keepGoing && !settings.keepGoing()) return false;
        } else if (watcher.Overdue(settings.maxFramesPerRun)) {
            RunReport late = watcher.Report("timeout");
            session.runs.push_back(late);
            if (settings.onRun) settings.onRun(late);
            session.timedOut = true;
            return false;
        }
        watcher.See();
        return true;
    };
    bot.goOn = [&] { return int(session.runs.size()) < settings.runs; };
    engine::HeadlessDriver::Run(engine, driver);
    engine.SetInputSource(nullptr);

    session.recording.frames = recorder.recorded();
    session.recording.results = session.runs;
    return session;
}

}
