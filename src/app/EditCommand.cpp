/*
 * Applies a batch of level-editor steps to one editing scene without a window, and lets the bot
 * play levels. ParseEditCommand turns the arguments into steps; RunEditCommand runs them in order,
 * changes the library in memory and writes it once at the end, only if every step succeeded.
 * Levels marked for the bot are collected on the way and played after the scene is gone. A batch
 * that plays the bot needs a PrivateDataFolder alive around it, which is what PlaysTheBot is asked
 * for. PlayLevelInChildProcess takes the same path from outside: it starts this program again with
 * `edit` and reads the JSON lines it prints.
 */
#include "app/EditCommand.h"

#include "app/Options.h"
#include "authoring/EditorHost.h"
#include "authoring/EditorScene.h"
#include "authoring/LevelEditor.h"
#include "authoring/PlayTest.h"
#include "bot/PlaySession.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"
#include "scenes/RunScene.h"

#include "content/LibraryFiles.h"
#include "content/PlayableContent.h"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

namespace Quarrow::App {
namespace {

using Authoring::EditorHost;
using Authoring::EditorSession;

int Number(const std::string& flag, const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12x" parses as 12 with `end`
    // before the x; comparing `end` with the end of the text refuses that. Too large a number sets
    // `ec`. A leading minus is accepted, so ranges are left to the callers.
    if (ec != std::errc() || end != text.data() + text.size())
        throw UsageError(flag + " expects a whole number, got \"" + text + "\"");
    return value;
}

// The index of a button of the level editor by its operation.
int ButtonOf(void (LevelEditor::*operation)()) {
    // Looked up by member pointer rather than by a fixed number, so the buttons can be reordered
    // without touching the steps. -1 when no button has the operation.
    const auto buttons = LevelEditor::Buttons();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].operation == operation) return int(i);
    return -1;
}

std::string Describe(const EditStep& s) {
    // These four steps take no value and are stored with 0, which would read as an argument if it
    // were printed.
    return s.flag == "--save" || s.flag == "--decrease-all" || s.flag == "--clear" || s.flag == "--bot-test"
               ? s.flag
               : s.flag + " " + std::to_string(s.value);
}

// A level index of the open library, checked before the step changes anything.
bool InLibrary(EditorSession& session, const EditStep& step) {
    // Counted anew at each step, so an index is held against the library as the steps before have
    // left it. With 3 levels, 0 to 2 pass; an empty library refuses every index and the message
    // leaves the range out.
    const size_t levels = session.library()->Levels.size();
    if (step.value >= 0 && size_t(step.value) < levels) return true;
    session.Report(step.flag + " " + std::to_string(step.value) + " is outside the library of " + std::to_string(levels) +
                       " levels" + (levels > 0 ? " (0 to " + std::to_string(levels - 1) + ")" : ""),
                   true);
    return false;
}

// The level a save would store, held to what the game plays: a library the game would refuse
// is never written by a batch.
bool Playable(EditorSession& session) {
    try {
        // CheckPlayable takes a library, so the level is wrapped in one of its own. The formatted
        // text is thrown away: it is made only to learn whether formatting throws.
        const Level::LevelLibrary one{{Authoring::LevelOfScene(session.editor())}};
        const std::string name = "the scene's level";
        Content::CheckPlayable(one, name);
        (void)Content::FormatLevelLibrary(one, name);
        return true;
    } catch (const std::exception& e) {
        session.Report(std::string("not stored, the game could not play it: ") + e.what(), true);
        return false;
    }
}

// Runs one step as a user of the editor would: set the field, then press the button that reads it.
// False means the step was refused; RunEditCommand then prints the session's status text as the
// reason, so a branch that fails on its own account must Report first.
bool RunStep(EditorSession& session, const EditStep& step, std::vector<Data::LevelData>& botLevels) {
    if (step.flag == "--load") {
        if (!InLibrary(session, step)) return false;
        session.Change("levelToLoad", [&](LevelEditor& e) { e.levelToLoad = step.value; });
        return session.Press(ButtonOf(&LevelEditor::LoadLevel));
    }
    if (step.flag == "--into") {
        if (!InLibrary(session, step)) return false;
        return session.Change("saveIntoLevelId", [&](LevelEditor& e) {
            e.resaveLevel = true;
            e.saveIntoLevelId = step.value;
        });
    }
    // The check comes first: when it fails the button is not pressed, and the failed step ends the
    // batch before anything is written.
    if (step.flag == "--save") return Playable(session) && session.Press(ButtonOf(&LevelEditor::SaveLevel));
    if (step.flag == "--increase") {
        session.Change("valueForIncrease", [&](LevelEditor& e) { e.valueForIncrease = step.value; });
        return session.Press(ButtonOf(&LevelEditor::IncreaseAllCubesValue));
    }
    if (step.flag == "--decrease-all") return session.Press(ButtonOf(&LevelEditor::DecreaseAllCubeHp));
    if (step.flag == "--resize") {
        session.Change("mapSize", [&](LevelEditor& e) { e.mapSize = step.value; });
        return session.Press(ButtonOf(&LevelEditor::ResizeSpline));
    }
    if (step.flag == "--clear") return session.Press(ButtonOf(&LevelEditor::ClearLevel));
    if (step.flag == "--bot-test") {
        // Played once the editing scene is gone: a run needs an engine context of its own.
        try {
            // The level is taken as the scene stands at this step, so a batch with two --bot-test
            // steps plays two levels, in step order.
            botLevels.push_back(Authoring::LevelOfScene(session.editor()));
        } catch (const std::exception& e) {
            session.Report(e.what(), true);
            return false;
        }
        return true;
    }
    session.Report("unknown step " + step.flag, true);
    return false;
}

}

const char* EditUsageText() {
    return "usage: quarrow edit [--library PATH] STEP...\n"
           "steps, run in order on one editing scene:\n"
           "       --load N         load level N (0-based) of the library into the scene\n"
           "       --save [--into M] store the scene as a level: appended, or replacing level M\n"
           "       --into M         later saves replace level M\n"
           "       --increase V     add V to the hit points of every block in the scene\n"
           "       --decrease-all   every block above 340 hit points in every level loses 130\n"
           "       --resize S       make the road S units long (0 to 10000)\n"
           "       --clear          remove everything from the scene\n"
           "       --bot-test       the bot plays the scene's level with the default and a full gun\n"
           "the library file (default the shipped levels.json) is written at the end if a step changed it\n";
}

// Checks what can be known without a library and throws UsageError for the rest of the command
// line to report; level indices wait for InLibrary. --library may stand anywhere among the steps,
// and the last one given counts.
EditCommand ParseEditCommand(const std::vector<std::string>& args) {
    EditCommand c;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves `i` on to the value, so the loop does not read it again as a step. The next
        // argument is taken whatever it looks like: `--load --save` fails in Number, not here.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--library") {
            c.libraryPath = value();
            if (c.libraryPath.empty()) throw UsageError("--library needs a path, got an empty text");
        }
        else if (a == "--load" || a == "--into" || a == "--increase" || a == "--resize") c.steps.push_back({a, Number(a, value())});
        else if (a == "--save" || a == "--decrease-all" || a == "--clear" || a == "--bot-test") c.steps.push_back({a, 0});
        else throw UsageError("edit: unknown step \"" + a + "\"");
    }
    if (c.steps.empty()) throw UsageError("edit: no steps given");
    // `--save --into M` reads as one step: the save goes into M.
    for (size_t i = 0; i + 1 < c.steps.size(); ++i)
        if (c.steps[i].flag == "--save" && c.steps[i + 1].flag == "--into") std::swap(c.steps[i], c.steps[i + 1]);
    // Done before any step runs, so a bad length at the end of a long batch stops it with the
    // scene and the library untouched.
    for (const auto& s : c.steps)
        if (s.flag == "--resize" && (s.value < 0 || s.value > Content::kMaxLevelSize))
            throw UsageError("--resize expects a road's length, 0 to " + std::to_string(Content::kMaxLevelSize) +
                             " units, got " + std::to_string(s.value));
    return c;
}

bool PlaysTheBot(const EditCommand& command) {
    for (const auto& step : command.steps)
        if (step.flag == "--bot-test") return true;
    return false;
}

namespace {
// A folder of our own under the system's temporary folder, 0700, no name to guess.
std::string MakePrivateFolder(const char* prefix) {
    // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a string of
    // our own that can be changed; afterwards it is the folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a private folder like " + pattern + ": " + std::strerror(errno));
    return pattern;
}
}

// Two phases: take a snapshot from the player's folder with writing switched off, then move to a
// new private folder and put the snapshot back there. If either phase throws, the destructor does
// not run, so each catch block undoes its own part.
PrivateDataFolder::PrivateDataFolder(const std::string& playerFolder) {
    using Palvane::User::Prefs::UserPrefs;
    // The player's progress, read as the game reads it at start, without writing a byte there.
    engine::Application::UseDataFolder(playerFolder);
    // The switch is static and outlives this object, so it is turned off on both ways out; left
    // on, it would also hold for the private copy.
    UserPrefs::SetReadOnly(true);
    // Optional only because it is filled inside the try. A failed Take is thrown on, so past this
    // block it holds a value.
    std::optional<Authoring::ProgressSnapshot> progress;
    try {
        engine::Application::RunBeforeSceneLoadHooks();
        progress = Authoring::ProgressSnapshot::Take();
    } catch (...) {
        UserPrefs::SetReadOnly(false);
        throw;
    }
    UserPrefs::SetReadOnly(false);

    path_ = MakePrivateFolder("quarrow-bot-test");
    try {
        // The folder changes before the snapshot goes back, so that the progress is put back with
        // the private folder in use and not the player's.
        engine::Application::SetupDataFolder(path_);
        UserPrefs::Init();
        progress->PutBack();
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        throw;
    }
    // Nothing of a play-test reaches the collector.
    ::unsetenv("QUARROW_ANALYTICS_URL");
    ::unsetenv("QUARROW_ANALYTICS_KEY");
}

PrivateDataFolder::~PrivateDataFolder() {
    engine::Log::SetFile("");
    // The error_code form of remove_all reports a failure instead of throwing it, which a
    // destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// `code` is the gate between the stages: once it is 1, the remaining steps, the save and the bot
// are all skipped. How the bot fares does not change it, so a lost run still returns 0.
int RunEditCommand(const EditCommand& command) {
    engine::Application::RunBeforeSceneLoadHooks();
    EditorHost::Reset();
    EditorHost::SetLibraryPath(command.libraryPath);
    int code = 0;
    std::vector<Data::LevelData> botLevels;
    {
        // The braces end the world before the host is reset and before PlayLevelWithBot makes
        // engines of its own.
        engine::World world;
        world.LoadScene(Scenes::kEditorSceneIndex);
        world.Step();
        EditorSession* session = EditorHost::session();
        if (!session || session->status().error) {
            std::fprintf(stderr, "quarrow edit: %s\n", session ? session->status().text.c_str() : "no editing scene");
            code = 1;
        }
        for (size_t i = 0; code == 0 && i < command.steps.size(); ++i) {
            const EditStep& step = command.steps[i];
            if (!RunStep(*session, step, botLevels)) {
                std::fprintf(stderr, "quarrow edit: %s: %s\n", Describe(step).c_str(), session->status().text.c_str());
                code = 1;
            }
            world.Step();
        }
        if (code == 0) {
            if (session->unsaved()) {
                // Playable looked only at the levels this batch stored; this check covers the
                // whole library, including levels no step touched.
                std::string unplayable;
                try {
                    Content::CheckPlayable(*session->library(), session->libraryPath().string());
                } catch (const std::exception& e) {
                    unplayable = e.what();
                }
                if (!unplayable.empty()) {
                    std::fprintf(stderr, "quarrow edit: the library would not play, so it is not written: %s\n",
                                 unplayable.c_str());
                    code = 1;
                } else if (!session->Save()) {
                    std::fprintf(stderr, "quarrow edit: %s\n", session->status().text.c_str());
                    code = 1;
                } else {
                    std::printf("%s\n", session->status().text.c_str());
                }
            } else {
                std::printf("%s: unchanged\n", session->libraryPath().string().c_str());
            }
        }
    }
    EditorHost::Reset();
    // PlayLevelInChildProcess reads these lines back by the keys gun, result and seconds, one
    // object to a line, so the two must change together.
    if (code == 0) {
        for (const auto& level : botLevels)
            for (const auto& run : PlayLevelWithBot(level))
                std::printf("{\"gun\":\"%s\",\"result\":\"%s\",\"seconds\":%.2f}\n", run.gun.c_str(),
                            run.result.c_str(), run.seconds);
    }
    return code;
}

// Waits until the child has finished. The result is never empty: each failure here comes back as a
// single run whose result starts with "error: ".
std::vector<Authoring::BotRun> PlayLevelInChildProcess(const Data::LevelData& level) {
    std::vector<Authoring::BotRun> runs;
    const auto fail = [&](const std::string& why) {
        runs.push_back({"default", "error: " + why, 0.0});
        return runs;
    };
    char self[4096];
    // readlink adds no terminating zero, so one byte is kept back for the one written below.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return fail("cannot find the quarrow program");
    self[n] = 0;
    // The level goes to the child in a folder of our own; the child plays in another of its
    // own, seeded from the player's progress, so the player's folder only gets read.
    std::string folder;
    try {
        // `folder` is set before the level is saved, so the catch block can tell a folder that
        // needs removing from one that was never made.
        folder = MakePrivateFolder("quarrow-bot-level");
        Content::SaveLevelLibrary({{level}}, std::filesystem::path(folder) / "level.json");
    } catch (const std::exception& e) {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
        return fail(e.what());
    }
    const std::string file = (std::filesystem::path(folder) / "level.json").string();
    // Our own program and a file in our own folder, each quoted as one argument.
    auto quoted = [](const std::string& s) {
        // Inside single quotes the shell takes everything literally except the quote itself, which
        // is written as close, escaped quote, reopen: it's becomes 'it'\''s'.
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    // The file holds just this level, hence --load 0. The child's stderr is dropped, so a child
    // that fails before playing shows up below as no runs at all.
    const std::string command = "QUARROW_DATA_DIR=" + quoted(engine::Application::persistentDataPath()) + " " +
                                quoted(self) + " edit --library " + quoted(file) + " --load 0 --bot-test 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        return fail("cannot start the bot");
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // The child also prints a line about its library file, which is not JSON; the parse throws
        // and the line is passed over.
        try {
            const auto j = nlohmann::json::parse(line);
            if (j.contains("gun")) runs.push_back({j.at("gun"), j.at("result"), j.at("seconds")});
        } catch (const std::exception&) {
        }
    }
    ::pclose(pipe);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (runs.empty()) return fail("the bot reported nothing");
    return runs;
}

// Plays the level once with each gun and returns two runs, default first; a session that throws
// becomes that gun's result and the other is still played. Progress, the play-test override and
// the quit request are shared by the whole process, so they are noted first and restored
// afterwards.
std::vector<Authoring::BotRun> PlayLevelWithBot(const Data::LevelData& level, uint64_t seed) {
    using Quarrow::User::Data::MetaMuzzleMainCell;
    using Quarrow::User::Data::UserData;
    std::vector<Authoring::BotRun> runs;
    const auto progress = Authoring::ProgressSnapshot::Take();
    Scenes::RunSceneOverride previous = Scenes::PlayTestOverride();
    auto library = std::make_shared<Level::LevelLibrary>();
    library->Levels.push_back(level);
    // A quit asked for before the bot started must survive, so only one raised by the sessions
    // themselves is cleared.
    const bool quitAsked = engine::Application::quitRequested();
    for (const char* gun : {"default", "full"}) {
        // A new cell for each gun: the default one stays as constructed, and nothing of one pass
        // carries over to the next.
        auto row = std::make_shared<MetaMuzzleMainCell>();
        if (std::string(gun) == "full") {
            row->metaMuzzles.assign(5, 64);
            row->canShoot.assign(5, true);
        }
        Scenes::PlayTestOverride() = {library, 0, {}};
        Authoring::BotRun run;
        run.gun = gun;
        try {
            engine::Engine engine;
            engine::Application::RunBeforeSceneLoadHooks();
            // Set after the start hooks have run, so the progress they read does not replace the
            // bot's gun.
            UserData::FirstTime().SetValue(false);
            UserData::MetaMuzzles().SetValue(row);
            SessionSettings settings;
            settings.runs = 1;
            settings.seed = seed;
            const SessionResult result = PlaySession(engine, settings);
            if (!result.runs.empty()) {
                run.result = result.runs.front().result;
                run.seconds = result.runs.front().seconds;
            } else {
                run.result = "timeout";
            }
        } catch (const std::exception& e) {
            run.result = std::string("error: ") + e.what();
        }
        runs.push_back(run);
        // A headless session ends by quitting; the editor around it goes on.
        if (!quitAsked) engine::Application::ClearQuit();
    }
    Scenes::PlayTestOverride() = previous;
    progress.PutBack();
    return runs;
}

}
