#pragma once
// The command line of quarrow, parsed into the mode to run. Only the platform side (this
// folder) reads the command line; the game never does.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quarrow::App {

enum class Mode { Play, Headless, Editor, Progress, Help };

struct Options {
    Mode mode = Mode::Play;
    bool autoplay = false;         // the bot plays (headless)
    int levels = 1;                // runs to play headless
    std::optional<unsigned long long> seed;
    std::string libraryPath;       // editor: level library to edit
    int editorLevel = -1;          // editor: level of the library loaded at start (-1: none)
    std::string screenshotPath;    // window: write a PNG of the frame at `screenshotAfter`
    float screenshotAfter = 0.0f;  // seconds of game time
    int scene = 0;                 // build index to start in
    std::string dataDir;           // empty: the default folder
    std::string contentDir;        // empty: $QUARROW_CONTENT_DIR, else the installed data/
    std::string recordPath;        // write the run's input timeline and seed here
    std::string replayPath;        // play a recorded run back
    uint64_t frames = 0;           // headless: run the start scene for this many frames, no bot
    int windowWidth = 540;         // window size in pixels (--window WxH)
    int windowHeight = 960;
    bool windowGiven = false;      // --window was on the command line (the editor opens 1280x800 without)
};

/// Reads "WxH" (e.g. "1080x2340") into a window size; throws UsageError naming the text.
void ParseWindowSize(const std::string& text, int& width, int& height);

/// A wrong command line: the message names the argument; the caller prints the usage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Parses argv[1..]; throws UsageError on an unknown flag, a missing or malformed value.
Options ParseOptions(const std::vector<std::string>& args);

/// Checks what the parser cannot see: that --record and --replay name files, not folders.
/// Throws UsageError naming the argument.
void CheckOptionPaths(const Options& options);

/// The content folder to use: --content, else $QUARROW_CONTENT_DIR, else empty (the installed one).
std::string ContentFolder(const Options& options);

/// The usage text printed for --help and for a wrong command line.
const char* UsageText();

}
