/*
 * Turns the command line into an Options value and reports each mistake as a UsageError.
 * ParseOptions works in two passes: a loop reads the flags and checks each value alone, then the
 * rules between flags are checked once all are known, so their order on the command line does not
 * matter. CheckOptionPaths is a separate step because it looks at the file system, which the
 * parser never touches. ContentFolder settles the content path from the option or the environment.
 */
#include "app/Options.h"

#include "app/BalanceCommand.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace Quarrow::App {
namespace {

// Accepts the text only if all of it is one number that fits T. from_chars skips no spaces and
// takes no plus sign, so " 5" and "+5" fail; "12x" stops at the x and fails the end test; a value
// too large for T sets ec. An unsigned T also refuses "-1".
template <class T>
T ParseNumber(const std::string& flag, const std::string& text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw UsageError(flag + " expects a number, got \"" + text + "\"");
    return value;
}

// stof throws when there is no number or it is out of range, and the checks here throw as well, so
// a single catch turns each failure into the same UsageError. "1.5s" fails because only 3 of its 4
// characters are used; "inf" and "nan" do parse, hence the isfinite test.
float ParseSeconds(const std::string& flag, const std::string& text) {
    try {
        size_t used = 0;
        float v = std::stof(text, &used);
        if (used != text.size() || !std::isfinite(v) || v < 0.0f) throw std::invalid_argument(text);
        return v;
    } catch (const std::exception&) {
        throw UsageError(flag + " expects a non-negative number of seconds, got \"" + text + "\"");
    }
}

// An empty path would quietly mean "the default", which is not what was asked for.
const std::string& PathValue(const std::string& flag, const std::string& text) {
    if (text.empty()) throw UsageError(flag + " needs a path, got an empty text");
    return text;
}

// `--frames F`: any scene runs headless for F frames (F at least 1), without the bot.
void ParseFramesOption(Options& o, const std::string& flag, const std::string& text) {
    // Zero is the field's default and means that the flag was not given, so it cannot be accepted
    // as a value.
    o.frames = ParseNumber<uint64_t>(flag, text);
    if (o.frames < 1) throw UsageError("--frames expects at least 1 frame");
}

// Called after the loop, when the other flags are known. --seed is allowed here, as the scene run
// uses it to set the random state.
void CheckFramesOption(const Options& o, bool headless) {
    if (o.frames == 0) return;
    if (!headless) throw UsageError("--frames runs a scene headless: add --headless");
    if (o.autoplay || !o.replayPath.empty() || !o.recordPath.empty())
        throw UsageError("--frames runs the scene by itself; it excludes --autoplay, --record and --replay");
}

}

void ParseWindowSize(const std::string& text, int& width, int& height) {
    // Big enough to hold a button, small enough for any texture a GL driver makes.
    constexpr int kSmallest = 64, kLargest = 8192;
    // Splits at the first x: "1080x2340" gives "1080" and "2340". In "10x20x30" the second part is
    // "20x30", which is not wholly a number and is refused.
    const auto x = text.find_first_of("xX");
    int w = 0, h = 0;
    auto number = [](const std::string& part, int& out) {
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
        return !part.empty() && ec == std::errc() && end == part.data() + part.size();
    };
    // The npos test has to come first: npos + 1 wraps to 0, so without it a text with no x would
    // be read whole as both width and height.
    if (x == std::string::npos || !number(text.substr(0, x), w) || !number(text.substr(x + 1), h))
        throw UsageError("--window expects WIDTHxHEIGHT in pixels (e.g. 1080x2340), got \"" + text + "\"");
    if (w < kSmallest || h < kSmallest || w > kLargest || h > kLargest)
        throw UsageError("--window expects each side from " + std::to_string(kSmallest) + " to " +
                         std::to_string(kLargest) + " pixels, got \"" + text + "\"");
    // The outputs are written only after every check has passed, so a refused text leaves the
    // caller's size unchanged.
    width = w;
    height = h;
}

void CheckOptionPaths(const Options& options) {
    namespace fs = std::filesystem;
    // Passing an error_code keeps is_directory from throwing; a path that cannot be examined
    // simply counts as not a folder. A missing --replay file therefore passes here and fails
    // later, when the recording is loaded.
    std::error_code ec;
    if (!options.recordPath.empty()) {
        if (fs::is_directory(options.recordPath, ec))
            throw UsageError("--record expects a file to write, but \"" + options.recordPath + "\" is a folder");
        // A bare name such as "run.json" has an empty parent, meaning the current folder, and
        // needs no check. For "out/run.json" the folder "out" must already exist, since it is not
        // created here.
        const fs::path parent = fs::path(options.recordPath).parent_path();
        if (!parent.empty() && !fs::is_directory(parent, ec))
            throw UsageError("--record: the folder \"" + parent.string() + "\" of \"" + options.recordPath + "\" does not exist");
    }
    if (!options.replayPath.empty() && fs::is_directory(options.replayPath, ec))
        throw UsageError("--replay expects a recording file, but \"" + options.replayPath + "\" is a folder");
    // Only the command line's folder is checked; one taken from QUARROW_CONTENT_DIR is not looked
    // at here.
    if (!options.contentDir.empty() && !fs::is_directory(options.contentDir, ec))
        throw UsageError("--content expects a folder, but \"" + options.contentDir + "\" is not one");
}

std::string ContentFolder(const Options& options) {
    if (!options.contentDir.empty()) return options.contentDir;
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("QUARROW_CONTENT_DIR"); env && *env) return env;
    return {};
}

// The text is a function-local static, built on the first call, so the returned pointer stays
// valid for later callers.
const char* UsageText() {
    // The balance lab's lines are its own usage text, so that both list every option it takes.
    static const std::string text = std::string(
           "usage: quarrow [options]                 play in a window (the mouse acts as a finger)\n"
           "       quarrow --autoplay                 the bot plays in the window\n"
           "       quarrow --headless --autoplay [--levels N] [--seed S] [--record FILE | --replay FILE]\n"
           "                                          the bot plays N runs without a window, one JSON line each\n"
           "       quarrow --headless --scene N --frames F\n"
           "                                          runs scene N without a window for F frames\n"
           "       quarrow --screenshot FILE --after SECONDS\n"
           "                                          window; writes a PNG of the frame at that game time, then exits\n"
           "       quarrow --editor [--library PATH] [--level N]\n"
           "                                          the level editor (N: a level loaded at start)\n"
           "       quarrow edit [--library PATH] STEP...  the editor's buttons as a batch command (quarrow edit --help)\n"
           "       quarrow progress                   prints the seven progress values as one JSON object\n") +
           BalanceUsage() +
           "options for every mode:\n"
           "       --scene N                          start in the scene with build index N (0 run, 1 upgrade, 2 editor, 3 kit)\n"
           "       --window WxH                       the window's size in pixels (default 540x960; e.g. 1080x2340)\n"
           "       --data-dir DIR                     the private data folder (default $XDG_DATA_HOME/Quarrow;\n"
           "                                          QUARROW_DATA_DIR does the same)\n"
           "       --content DIR                      the folder of levels.json, guns.json, colors.json and the\n"
           "                                          fonts (default the installed data/; QUARROW_CONTENT_DIR)\n"
           "       --help                             this text\n";
    return text.c_str();
}

// A flag given twice keeps its last value. The word "progress" is recognised only as the first
// argument; anywhere else it is an unknown argument.
Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    bool headless = false, editor = false, progress = false, help = false, sawAfter = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Fetches the current flag's value and moves i past it, so each branch must call this at
        // most once. A following argument that starts with "--" and has more characters counts as
        // a missing value: "--record --replay f" reports that --record needs one. "-1" does get
        // through, so the branches do their own range checks.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size() || (args[i + 1].rfind("--", 0) == 0 && args[i + 1].size() > 2))
                throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--headless") headless = true;
        else if (a == "--autoplay") o.autoplay = true;
        else if (a == "--levels") {
            o.levels = ParseNumber<int>(a, value());
            if (o.levels < 1) throw UsageError("--levels expects at least 1, got " + std::to_string(o.levels));
        } else if (a == "--seed") o.seed = ParseNumber<unsigned long long>(a, value());
        else if (a == "--editor") editor = true;
        else if (a == "--library") o.libraryPath = PathValue(a, value());
        else if (a == "--level") {
            // The default of -1 means no level was asked for, and refusing negative values lets
            // the later check tell whether the flag was given.
            o.editorLevel = ParseNumber<int>(a, value());
            if (o.editorLevel < 0) throw UsageError("--level expects a level index of 0 or more");
        }
        else if (a == "--screenshot") o.screenshotPath = value();
        else if (a == "--after") {
            o.screenshotAfter = ParseSeconds(a, value());
            // Zero seconds is both the default and a valid request, so the value alone cannot show
            // that --after was present.
            sawAfter = true;
        } else if (a == "--scene") {
            o.scene = ParseNumber<int>(a, value());
            if (o.scene < 0) throw UsageError("--scene expects a build index of 0 or more");
        } else if (a == "--data-dir") o.dataDir = PathValue(a, value());
        else if (a == "--content") o.contentDir = PathValue(a, value());
        else if (a == "--record") o.recordPath = PathValue(a, value());
        else if (a == "--window") {
            ParseWindowSize(value(), o.windowWidth, o.windowHeight);
            // Records that the size was asked for, which the numbers cannot show when they equal
            // the defaults.
            o.windowGiven = true;
        }
        else if (a == "--replay") o.replayPath = PathValue(a, value());
        else if (a == "--frames") ParseFramesOption(o, a, value());
        else if (a == "--help" || a == "-h") help = true;
        else if (a == "progress" && i == 0) progress = true;
        else throw UsageError("unknown argument \"" + a + "\"");
    }
    // Help wins over the conflicts checked below, but an unknown flag or malformed value has
    // already thrown in the loop.
    if (help) {
        o.mode = Mode::Help;
        return o;
    }
    // Each bool counts as 0 or 1, so a sum above 1 means two modes were named. --autoplay is not
    // one of them, as it also works in the window.
    if (int(headless) + int(editor) + int(progress) > 1)
        throw UsageError("choose one of --headless, --editor and progress");
    // The editor is not excluded, since it has a window too.
    if (!o.screenshotPath.empty() && (headless || progress))
        throw UsageError("--screenshot needs the window mode");
    // Together with the next check, this makes the two flags valid only as a pair.
    if (sawAfter && o.screenshotPath.empty()) throw UsageError("--after goes with --screenshot FILE");
    if (!o.screenshotPath.empty() && !sawAfter) throw UsageError("--screenshot FILE needs --after SECONDS");
    if (!o.recordPath.empty() && !o.replayPath.empty()) throw UsageError("--record and --replay exclude each other");
    if (!o.replayPath.empty() && !headless) throw UsageError("--replay plays headless: add --headless");
    if (!o.libraryPath.empty() && !editor) throw UsageError("--library goes with --editor");
    if (o.editorLevel >= 0 && !editor) throw UsageError("--level goes with --editor");
    CheckFramesOption(o, headless);
    // At most one of the three flags is set by now, so the order of the tests does not matter;
    // with none set the game plays in the window.
    o.mode = headless ? Mode::Headless : editor ? Mode::Editor : progress ? Mode::Progress : Mode::Play;
    return o;
}

}
