#pragma once
// A finished run as the headless modes report it, and the recording of a session: what a
// replay needs to play the same session again, frame for frame - the seed, the progress it
// started from, every input event by frame, and the results it gave. Each finished run is one
// JSON line:
//   {"level":1,"result":"win","coins":20,"currentLevel":1,"seconds":38.5,"frames":2310,"seed":7}
// `level` is the one-based level played, `coins` and `currentLevel` the stored values after the
// run, `seconds` game time from the scene's load to the result.
#include "engine/input/Input.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
/// The recording in `text`, read from the file `path` (named in the errors); throws RecordingError.
Recording ParseRecording(const std::string& text, const std::string& path);
/// Assigns the seven progress values from `progressJson` (the form ProgressJson writes);
/// throws RecordingError for a malformed text, before anything is assigned.
void RestoreProgress(const std::string& progressJson);

}
