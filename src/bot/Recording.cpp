/*
 * Turns a Recording into one JSON document and back, and puts recorded progress into UserData.
 * Saving builds the document from the per-event and per-report helpers and hands it over as a
 * single text; loading reads a text of capped size and passes it to ParseRecording, which settles
 * the format tag and the version before it looks at other fields. The writing and reading helpers
 * come in pairs that must agree on words, array positions and key names. Number and JSON errors
 * met while reading are rethrown as RecordingError with their context. RestoreProgress takes just
 * the progress text, and PlaySession calls it before it loads the scene.
 */
#include "bot/Recording.h"

#include "engine/core/Files.h"
#include "persistence/MetaMuzzleCell.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "persistence/ProgressLimits.h"
#include "persistence/UserData.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <cstring>
#include <optional>
#include <sstream>
#include <system_error>

namespace Quarrow::App {
namespace {

using Json = nlohmann::ordered_json;
using engine::InputEvent;
using Quarrow::User::Data::UserData;

// Written into each saved file and compared for equality on reading, so changing it makes files
// saved earlier unreadable.
constexpr int kRecordingVersion = 1;
// Far above what any session records (a long one is a few MiB).
constexpr size_t kMaxRecordingBytes = size_t(256) << 20;
constexpr const char* kRecordingFormat = "quarrow-recording";

// EventFromJson compares against the same literals, so a word changed here must change there too,
// and recordings saved with the old word no longer load.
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

// The length and the meaning of each position depend on the kind: four entries for a touch, two
// for a key or focus, one for quit. EventFromJson reads them back by position.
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
    // A kind outside the cases above becomes an empty array, which EventFromJson refuses instead
    // of replaying it as something else.
    return Json::array();
}

// A number of the recording taken as T only when it is one: the JSON library's own conversion
// of 1e300 or -1 to a whole or a float type has no defined result.
template <class T> T Whole(const Json& v, const char* name) {
    using Limits = std::numeric_limits<T>;
    // Unsigned has to be tested first, because the library's is_number_integer also holds for
    // unsigned numbers. A whole number parsed without a minus sign is stored unsigned: with T =
    // int, 3000000000 comes here, exceeds 2147483647 and falls through to the throw.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u <= uint64_t(Limits::max())) return T(u);
    } else if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        // A negative value skips the upper test, since -5 as uint64_t would be
        // 18446744073709551611 and look too large. With an unsigned T the lower bound is 0, so -1
        // already fails the first test.
        if (i >= int64_t(Limits::min()) && (i < 0 || uint64_t(i) <= uint64_t(Limits::max()))) return T(i);
    }
    // Strings, null and out-of-range numbers end here, and so does 2.0, which the library stores
    // as a floating-point number.
    throw std::range_error(std::string("\"") + name + "\" must be a whole number from " + std::to_string(Limits::min()) + " to " +
                           std::to_string(Limits::max()) + ", found " + v.dump());
}

float Real(const Json& v, const char* name) {
    // Anything that is not a number becomes NaN, so the finiteness test below refuses it with the
    // same message as a value too large for a float.
    const double d = v.is_number() ? v.get<double>() : std::nan("");
    if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        throw std::range_error(std::string("\"") + name + "\" must be a finite number, found " + v.dump());
    return float(d);
}

InputEvent EventFromJson(const Json& j, const std::string& where) {
    // It throws and never returns; the InputEvent return type just lets the checks below be
    // written as "return fail(...)".
    auto fail = [&](const std::string& what) -> InputEvent { throw RecordingError(where + ": " + what); };
    // The order of the tests matters: j[0] may be read only once j is known to be an array with at
    // least one entry.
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
        // Whole and Real name the value but not where it stands, so their error goes through fail,
        // which puts the frame and event index in front.
        try {
            e.id = Whole<int>(j[1], "finger");
            e.position = engine::vec2(Real(j[2], "x"), Real(j[3], "y"));
        } catch (const std::range_error& error) {
            return fail(error.what());
        }
    } else if (kind == "keydown" || kind == "keyup") {
        if (j.size() != 2 || !j[1].is_number_integer()) return fail("a key event is [\"" + kind + "\", key]");
        // An unsigned key is capped at 2^30 before it becomes signed, so the conversion cannot
        // overflow. The range check below then judges the capped value, while its message prints
        // the number as it was recorded.
        const int64_t key = j[1].is_number_unsigned() ? int64_t(std::min<uint64_t>(j[1].get<uint64_t>(), 1u << 30)) : j[1].get<int64_t>();
        // The cast to KeyCode comes after this check, so the event holds a code from 0 up to, but
        // not including, Count.
        if (key < 0 || key >= int64_t(engine::KeyCode::Count)) return fail("unknown key code " + j[1].dump());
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

// The ordered JSON type keeps keys as inserted, so reports list their fields in this order.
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
        // at() throws on a missing key where operator[] would not, and the handlers below turn
        // that, a wrong type or a bad range into one error naming the report.
        r.level = Whole<int>(j.at("level"), "level");
        r.result = j.at("result").get<std::string>();
        r.coins = Whole<int>(j.at("coins"), "coins");
        r.currentLevel = Whole<int>(j.at("currentLevel"), "currentLevel");
        r.seconds = j.at("seconds").get<double>();
        r.frames = Whole<uint64_t>(j.at("frames"), "frames");
        return r;
    } catch (const Json::exception& e) {
        throw RecordingError(where + ": " + e.what());
    } catch (const std::range_error& e) {
        throw RecordingError(where + ": " + e.what());
    }
}

}

std::string ToJsonLine(const RunReport& report, std::optional<uint64_t> seed) {
    Json j = ReportToJson(report);
    // Without a seed the key is left out altogether, not written as null.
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
    // Parsing the text first nests the progress as an object instead of a quoted string;
    // ParseRecording demands an object and dumps it back to text.
    j["progress"] = recording.progress.empty() ? Json() : Json::parse(recording.progress);
    Json frames = Json::array();
    for (const auto& [frame, events] : recording.frames) {
        Json list = Json::array();
        for (const auto& e : events) list.push_back(EventToJson(e));
        // A pair keeps the frame a number; as an object key it would have to be a string.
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
    // Never waiting on a pipe, nor reading more than any session records.
    std::optional<std::string> text;
    try {
        text = engine::files::ReadWhole(path, kMaxRecordingBytes);
    } catch (const engine::files::Unreadable& e) {
        throw RecordingError(e.what());
    }
    // An empty optional is reported as a missing file; other reading failures arrive as Unreadable
    // above.
    if (!text) throw RecordingError("cannot read the recording " + path + ": there is no such file");
    return ParseRecording(*text, path);
}

// The path is used for error messages only; nothing is read from it here.
Recording ParseRecording(const std::string& text, const std::string& path) {
    Json j;
    try {
        j = Json::parse(text);
    } catch (const Json::exception& e) {
        throw RecordingError("the recording " + path + " is not valid JSON: " + e.what());
    }
    auto field = [&](const char* name) -> const Json& {
        // The key is checked before j[name] because operator[] on a non-const object would insert
        // a null for a missing key, and that could also invalidate references returned earlier.
        if (!j.is_object() || !j.contains(name)) throw RecordingError("the recording " + path + " has no \"" + name + "\"");
        return j[name];
    };
    // Checked before the version, so an unrelated JSON file is told apart from a recording of
    // another version.
    if (field("format") != kRecordingFormat)
        throw RecordingError("the file " + path + " is not a quarrow recording (its \"format\" is not \"" +
                             std::string(kRecordingFormat) + "\")");
    if (field("version") != kRecordingVersion)
        throw RecordingError("the recording " + path + " has version " + field("version").dump() + "; this build reads " +
                             std::to_string(kRecordingVersion));
    Recording r;
    try {
        r.seed = Whole<uint64_t>(field("seed"), "seed");
        r.runs = Whole<int>(field("runs"), "runs");
        r.startScene = Whole<int>(field("startScene"), "startScene");
    } catch (const Json::exception& e) {
        throw RecordingError("the recording " + path + ": " + e.what());
    } catch (const std::range_error& e) {
        throw RecordingError("the recording " + path + ": " + e.what());
    }
    if (r.runs < 1) throw RecordingError("the recording " + path + ": \"runs\" must be at least 1");
    const Json& progress = field("progress");
    if (!progress.is_object()) throw RecordingError("the recording " + path + ": \"progress\" must be an object");
    // Only its being an object is checked here; its members are checked when RestoreProgress reads
    // them.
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
        // Starting from 0, this refuses frame 0, repeats and steps back: in 3, 7, 7 the third
        // entry fails. Each accepted frame therefore gets a fresh entry in r.frames.
        if (frame <= previous) throw RecordingError(where + ": frames must be in ascending order from 1");
        previous = frame;
        // The entry is made even when the event list is empty, so such a frame is kept.
        auto& events = r.frames[frame];
        for (size_t k = 0; k < f[1].size(); ++k)
            events.push_back(EventFromJson(f[1][k], where + "[" + std::to_string(k) + "]"));
    }
    const Json& results = field("results");
    if (!results.is_array()) throw RecordingError("the recording " + path + ": \"results\" must be a list");
    // PlaySession does not use these results when it replays, yet one malformed report still
    // refuses the whole recording.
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
        currentLevel = Whole<int32_t>(j.at("CurrentLevel"), "CurrentLevel");
        totalPlayed = Whole<int32_t>(j.at("TotalPlayed"), "TotalPlayed");
        coins = Whole<int32_t>(j.at("Coins"), "Coins");
        tutorialStage = Whole<int32_t>(j.at("tutorialStage"), "tutorialStage");
        firstTime = j.at("FirstTime").get<bool>();
        // The key must be present, but null is allowed: row then stays empty and the stored value
        // is left as it was. The grid below works the same way.
        if (const Json& m = j.at("MetaMuzzles"); !m.is_null()) {
            row = std::make_shared<MetaMuzzleMainCell>();
            // Drops whatever a new cell starts with, so that the list holds just the recorded
            // values.
            row->metaMuzzles.clear();
            for (const Json& v : m.at("metaMuzzles")) row->metaMuzzles.push_back(Whole<int32_t>(v, "metaMuzzles"));
            row->canShoot = m.at("canShoot").get<std::vector<bool>>();
        }
        if (const Json& g = j.at("MetaMuzzleCell"); !g.is_null()) {
            grid = std::make_shared<MetaMuzzleCell>();
            for (const Json& d : g.at("dataList"))
                grid->dataList.push_back({Whole<int32_t>(d.at("modifier"), "modifier"), Whole<int32_t>(d.at("cellId"), "cellId")});
        }
    } catch (const Json::exception& e) {
        throw RecordingError(std::string("the recorded progress is malformed: ") + e.what());
    } catch (const std::range_error& e) {
        throw RecordingError(std::string("the recorded progress is malformed: ") + e.what());
    }
    // A recorded start is brought into range as a loaded one is: a replay plays what the game
    // itself would have played from those files.
    const auto usable = Quarrow::User::Data::UsableNumbers({currentLevel, totalPlayed, coins, tutorialStage});
    // The first change to UserData, reached only after the whole text has been read and the four
    // numbers brought into range.
    UserData::CurrentLevel().SetValue(usable.currentLevel);
    UserData::TotalPlayed().SetValue(usable.totalPlayed);
    UserData::Coins().SetValue(usable.coins);
    UserData::tutorialStage().SetValue(usable.tutorialStage);
    if (row) UserData::MetaMuzzles().SetValue(Quarrow::User::Data::UsableMainRow("meta", row));
    if (grid) UserData::MetaMuzzleCell().SetValue(Quarrow::User::Data::UsableGrid("meta-cells", grid));
    UserData::FirstTime().SetValue(firstTime);
}

}
