#pragma once
// Playing the level being edited without leaving the editor. In the window the run scene
// plays it (F5) and Esc brings the editing scene back with the edit as it was; the player's
// progress is put back as well, so a play-test neither pays coins nor moves the stored level.
// The bot can also play it headless, once with the default gun and once with a full one.
#include "content/LevelData.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class LevelEditor;

namespace Quarrow::Authoring {

class EditorSession;

/// The level that SaveLevel would write now; the library is not touched.
Data::LevelData LevelOfScene(LevelEditor& editor);

/// The seven progress values, to be put back after a play-test.
class ProgressSnapshot {
public:
    static ProgressSnapshot Take();
    void PutBack() const;

private:
    struct Values;
    std::shared_ptr<const Values> values_;
};

/// Parks the edit, then plays it in the run scene from the end of this frame. Returns false
/// (with the reason in the status line) when the edit has no level to play.
bool StartPlayTest(EditorSession& session);
/// In a play-test: back to the editing scene at the end of this frame, progress put back.
void EndPlayTest();
bool playTesting();

/// One headless run of the bot.
struct BotRun {
    std::string gun;      // "default" or "full"
    std::string result;   // "win", "lose" or "timeout"
    double seconds = 0.0; // game time to the result
};
/// How a bot play-test is run (the application provides it: the bot lives there). It gets a
/// one-level library and returns the runs.
using BotPlayer = std::function<std::vector<BotRun>(const Data::LevelData& level)>;
void SetBotPlayer(BotPlayer player);
/// Asks for a bot play-test of the edit; it runs between two frames (RunPendingBotTest).
bool RequestBotTest(EditorSession& session);
/// Runs a requested bot play-test (the window's loop calls this after a frame).
void RunPendingBotTest();
const std::vector<BotRun>& lastBotRuns();
bool botTestPending();

}
