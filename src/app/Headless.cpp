#include "app/Headless.h"

#include "bot/Bot.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/ScriptedInput.h"
#include "engine/platform/Drivers.h"
#include "persistence/MetaMuzzleCell.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "persistence/UserData.h"
#include "runscene/GameManager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace Quarrow::App {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using engine::InputEvent;
using Quarrow::Managers::GameManager;
using Quarrow::User::Data::UserData;

constexpr int kRecordingVersion = 1;
constexpr const char* kRecordingFormat = "quarrow-recording";

const char* KindName(InputEvent::Kind kind) {
    switch (kind) {
    case InputEvent::Kind::TouchDown: return "down";
    case InputEvent::Kind::TouchMove: return "move";
    case InputEvent::Kind::TouchUp: return "up";
    case InputEvent::Kind::TouchCancel: return "cancel";
    case InputEvent::Kind::KeyDown: return "keydown";
    case InputEvent::Kind::KeyUp: return "keyup";
    case InputEvent::Kind::Focus: return "focus";
    case InputEvent::Kind::Quit: return "quit";
    }
    return "?";
}

Json EventToJson(const InputEvent& e) {
    switch (e.kind) {
    case InputEvent::Kind::TouchDown:
    case InputEvent::Kind::TouchMove:
    case InputEvent::Kind::TouchUp:
    case InputEvent::Kind::TouchCancel: return Json::array({KindName(e.kind), e.id, e.position.x, e.position.y});
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyUp: return Json::array({KindName(e.kind), int(e.key)});
    case InputEvent::Kind::Focus: return Json::array({KindName(e.kind), e.focused});
    case InputEvent::Kind::Quit: return Json::array({KindName(e.kind)});
    }
    return Json::array();
}

InputEvent EventFromJson(const Json& j, const std::string& where) {
    auto fail = [&](const std::string& what) -> InputEvent { throw RecordingError(where + ": " + what); };
    if (!j.is_array() || j.empty() || !j[0].is_string()) return fail("expected an event [kind, ...]");
    const std::string kind = j[0].get<std::string>();
    InputEvent e;
    if (kind == "down" || kind == "move" || kind == "up" || kind == "cancel") {
        if (j.size() != 4 || !j[1].is_number_integer() || !j[2].is_number() || !j[3].is_number())
            return fail("a touch event is [\"" + kind + "\", finger, x, y]");
        e.kind = kind == "down"   ? InputEvent::Kind::TouchDown
                 : kind == "move" ? InputEvent::Kind::TouchMove
                 : kind == "up"   ? InputEvent::Kind::TouchUp
                                  : InputEvent::Kind::TouchCancel;
        e.id = j[1].get<int>();
        e.position = engine::vec2(j[2].get<float>(), j[3].get<float>());
        if (!std::isfinite(e.position.x) || !std::isfinite(e.position.y)) return fail("a touch position must be finite");
    } else if (kind == "keydown" || kind == "keyup") {
        if (j.size() != 2 || !j[1].is_number_integer()) return fail("a key event is [\"" + kind + "\", key]");
        const int key = j[1].get<int>();
        if (key < 0 || key >= int(engine::KeyCode::Count)) return fail("unknown key code " + std::to_string(key));
        e.kind = kind == "keydown" ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
        e.key = engine::KeyCode(key);
    } else if (kind == "focus") {
        if (j.size() != 2 || !j[1].is_boolean()) return fail("a focus event is [\"focus\", true|false]");
        e.kind = InputEvent::Kind::Focus;
        e.focused = j[1].get<bool>();
    } else if (kind == "quit") {
        e.kind = InputEvent::Kind::Quit;
    } else {
        return fail("unknown event kind \"" + kind + "\"");
    }
    return e;
}

Json ReportToJson(const RunReport& r) {
    Json j;
    j["level"] = r.level;
    j["result"] = r.result;
    j["coins"] = r.coins;
    j["currentLevel"] = r.currentLevel;
    j["seconds"] = r.seconds;
    j["frames"] = r.frames;
    return j;
}

RunReport ReportFromJson(const Json& j, const std::string& where) {
    try {
        RunReport r;
        r.level = j.at("level").get<int>();
        r.result = j.at("result").get<std::string>();
        r.coins = j.at("coins").get<int>();
        r.currentLevel = j.at("currentLevel").get<int>();
        r.seconds = j.at("seconds").get<double>();
        r.frames = j.at("frames").get<uint64_t>();
        return r;
    } catch (const Json::exception& e) {
        throw RecordingError(where + ": " + e.what());
    }
}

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

std::string ToJsonLine(const RunReport& report, std::optional<uint64_t> seed) {
    Json j = ReportToJson(report);
    if (seed) j["seed"] = *seed;
    return j.dump();
}

void SaveRecording(const Recording& recording, const std::string& path) {
    Json j;
    j["format"] = kRecordingFormat;
    j["version"] = kRecordingVersion;
    j["seed"] = recording.seed;
    j["runs"] = recording.runs;
    j["startScene"] = recording.startScene;
    j["progress"] = recording.progress.empty() ? Json() : Json::parse(recording.progress);
    Json frames = Json::array();
    for (const auto& [frame, events] : recording.frames) {
        Json list = Json::array();
        for (const auto& e : events) list.push_back(EventToJson(e));
        frames.push_back(Json::array({frame, list}));
    }
    j["frames"] = frames;
    Json results = Json::array();
    for (const auto& r : recording.results) results.push_back(ReportToJson(r));
    j["results"] = results;

    try {
        engine::files::WriteAtomically(path, j.dump() + "\n");
    } catch (const std::system_error& e) {
        throw RecordingError("cannot write the recording " + path + ": " + e.code().message());
    }
}

Recording LoadRecording(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RecordingError("cannot read the recording " + path + ": no such file or it cannot be opened");
    Json j;
    try {
        j = Json::parse(in);
    } catch (const Json::exception& e) {
        throw RecordingError("the recording " + path + " is not valid JSON: " + e.what());
    }
    auto field = [&](const char* name) -> const Json& {
        if (!j.is_object() || !j.contains(name)) throw RecordingError("the recording " + path + " has no \"" + name + "\"");
        return j[name];
    };
    if (field("format") != kRecordingFormat)
        throw RecordingError("the file " + path + " is not a quarrow recording (its \"format\" is not \"" +
                             std::string(kRecordingFormat) + "\")");
    if (field("version") != kRecordingVersion)
        throw RecordingError("the recording " + path + " has version " + field("version").dump() + "; this build reads " +
                             std::to_string(kRecordingVersion));
    Recording r;
    try {
        r.seed = field("seed").get<uint64_t>();
        r.runs = field("runs").get<int>();
        r.startScene = field("startScene").get<int>();
    } catch (const Json::exception& e) {
        throw RecordingError("the recording " + path + ": " + e.what());
    }
    if (r.runs < 1) throw RecordingError("the recording " + path + ": \"runs\" must be at least 1");
    const Json& progress = field("progress");
    if (!progress.is_object()) throw RecordingError("the recording " + path + ": \"progress\" must be an object");
    r.progress = progress.dump();

    const Json& frames = field("frames");
    if (!frames.is_array()) throw RecordingError("the recording " + path + ": \"frames\" must be a list");
    uint64_t previous = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string where = "the recording " + path + ": frames[" + std::to_string(i) + "]";
        const Json& f = frames[i];
        if (!f.is_array() || f.size() != 2 || !f[0].is_number_unsigned() || !f[1].is_array())
            throw RecordingError(where + ": expected [frame, [events]]");
        const uint64_t frame = f[0].get<uint64_t>();
        if (frame <= previous) throw RecordingError(where + ": frames must be in ascending order from 1");
        previous = frame;
        auto& events = r.frames[frame];
        for (size_t k = 0; k < f[1].size(); ++k)
            events.push_back(EventFromJson(f[1][k], where + "[" + std::to_string(k) + "]"));
    }
    const Json& results = field("results");
    if (!results.is_array()) throw RecordingError("the recording " + path + ": \"results\" must be a list");
    for (size_t i = 0; i < results.size(); ++i)
        r.results.push_back(ReportFromJson(results[i], "the recording " + path + ": results[" + std::to_string(i) + "]"));
    return r;
}

void RestoreProgress(const std::string& progressJson) {
    using Quarrow::User::Data::MetaMuzzleCell;
    using Quarrow::User::Data::MetaMuzzleMainCell;
    int32_t currentLevel = 0, totalPlayed = 0, coins = 0, tutorialStage = 0;
    bool firstTime = true;
    std::shared_ptr<MetaMuzzleMainCell> row;
    std::shared_ptr<MetaMuzzleCell> grid;
    // Everything is read first: a malformed text changes nothing.
    try {
        const Json j = Json::parse(progressJson);
        currentLevel = j.at("CurrentLevel").get<int32_t>();
        totalPlayed = j.at("TotalPlayed").get<int32_t>();
        coins = j.at("Coins").get<int32_t>();
        tutorialStage = j.at("tutorialStage").get<int32_t>();
        firstTime = j.at("FirstTime").get<bool>();
        if (const Json& m = j.at("MetaMuzzles"); !m.is_null()) {
            row = std::make_shared<MetaMuzzleMainCell>();
            row->metaMuzzles = m.at("metaMuzzles").get<std::vector<int32_t>>();
            row->canShoot = m.at("canShoot").get<std::vector<bool>>();
        }
        if (const Json& g = j.at("MetaMuzzleCell"); !g.is_null()) {
            grid = std::make_shared<MetaMuzzleCell>();
            for (const Json& d : g.at("dataList")) grid->dataList.push_back({d.at("modifier").get<int32_t>(), d.at("cellId").get<int32_t>()});
        }
    } catch (const Json::exception& e) {
        throw RecordingError(std::string("the recorded progress is malformed: ") + e.what());
    }
    UserData::CurrentLevel().SetValue(currentLevel);
    UserData::TotalPlayed().SetValue(totalPlayed);
    UserData::Coins().SetValue(coins);
    UserData::tutorialStage().SetValue(tutorialStage);
    if (row) UserData::MetaMuzzles().SetValue(row);
    if (grid) UserData::MetaMuzzleCell().SetValue(grid);
    UserData::FirstTime().SetValue(firstTime);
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
    engine.LoadSceneNow(settings.startScene);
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

int RunSceneHeadless(const Options& options) {
    if (!engine::SceneManager::IsRegistered(options.scene)) {
        std::fprintf(stderr, "quarrow: no scene has the build index %d (see --help)\n", options.scene);
        return 2;
    }
    // Stdout carries the JSON line; warnings and errors still reach the terminal.
    engine::Log::SetEchoToStderr(false);
    const int echo = engine::Log::AddListener([](engine::LogLevel level, std::string_view message) {
        if (level == engine::LogLevel::Info) return;
        std::fprintf(stderr, "%s%.*s\n", level == engine::LogLevel::Error ? "Error: " : "Warning: ", int(message.size()),
                     message.data());
    });
    struct Restore {
        int echo;
        ~Restore() {
            engine::Log::RemoveListener(echo);
            engine::Log::SetEchoToStderr(true);
        }
    } restore{echo};

    if (options.seed) engine::Random::InitState(*options.seed);
    engine::Engine engine;
    engine::DriverOptions driver;
    driver.startScene = options.scene;
    driver.maxFrames = options.frames;
    uint64_t frames = 0;
    driver.afterFrame = [&frames] {
        ++frames;
        return true;
    };
    engine::HeadlessDriver::Run(engine, driver);
    Json line;
    line["scene"] = options.scene;
    line["frames"] = frames;
    line["seconds"] = std::round(engine::Time::timeAsDouble() * 100.0) / 100.0;
    line["activeScene"] = engine.activeScene().buildIndex();
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
    return 0;
}

int RunHeadless(const Options& options) {
    if (options.frames > 0) return RunSceneHeadless(options);
    if (!options.autoplay && options.replayPath.empty()) {
        std::fprintf(stderr, "quarrow: --headless plays with the bot (--autoplay) or a recording (--replay FILE)\n");
        return 2;
    }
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
        std::string pattern = (fs::temp_directory_path() / "quarrow-replay-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "quarrow: cannot make a scratch folder for the replay in %s: %s\n",
                         fs::temp_directory_path().c_str(), std::strerror(errno));
            return 1;
        }
        scratch = pattern;
        try {
            engine::Application::SetupDataFolder(scratch.string());
        } catch (const engine::DataFolderError& e) {
            std::fprintf(stderr, "quarrow: %s\n", e.what());
            return 1;
        }
    }

    SessionSettings settings;
    settings.runs = replaying ? replay.runs : options.levels;
    settings.startScene = replaying ? replay.startScene : options.scene;
    settings.replay = replaying ? &replay : nullptr;
    if (replaying) settings.seed = replay.seed;
    else if (options.seed) settings.seed = *options.seed;
    else settings.seed = (uint64_t(std::random_device{}()) << 32) ^ std::random_device{}();
    const uint64_t seed = settings.seed;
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

    if (!options.recordPath.empty()) {
        try {
            SaveRecording(session.recording, options.recordPath);
        } catch (const RecordingError& e) {
            std::fprintf(stderr, "quarrow: %s\n", e.what());
            code = 1;
        }
    }
    if (replaying) {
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
    if (!scratch.empty()) {
        engine::Log::SetFile("");
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
    if (session.timedOut && code == 0) code = 3;
    return code;
}

}
