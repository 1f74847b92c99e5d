/*
 * Runs the edited level as a game, either in the window or through a bot, and both begin with
 * LevelOfScene(). StartPlayTest() parks the edit, records the player's progress, hands a one-level
 * library to the run scene and loads it; Esc leads to EndPlayTest(), which undoes those steps and
 * loads the editor scene. A bot test is only noted by RequestBotTest() and carried out by
 * RunPendingBotTest(). The globals below carry this state across the scene changes and frames.
 */
#include "authoring/PlayTest.h"

#include "authoring/EditorScene.h"
#include "authoring/EditorSession.h"
#include "authoring/LevelEditor.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/platform/ImmediateGui.h"
#include "persistence/MetaMuzzleCell.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "persistence/UserData.h"
#include "persistence/UserPrefs.h"
#include "scenes/RunScene.h"

#include <imgui.h>

#include <exception>
#include <optional>

namespace Quarrow::Authoring {

using Quarrow::User::Data::UserData;

namespace {

bool g_playTesting = false;
// Holds a value from StartPlayTest() until EndPlayTest() puts it back.
std::optional<ProgressSnapshot> g_progress;
BotPlayer g_botPlayer;
// A copy of the level as it was when requested, so later edits do not reach the bot. A second
// request before the run replaces it.
std::optional<Data::LevelData> g_pendingBot;
std::vector<BotRun> g_botRuns;

// In the play-test's run scene: Esc goes back to the editor, as a small note at the top says.
class PlayTestReturn : public engine::Behaviour {
public:
    void OnGUI() override {
        // ImGui windows may be built only inside an open frame.
        if (!engine::ImmediateGui::frameOpen()) return;
        ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, 8.0f), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
        ImGui::SetNextWindowBgAlpha(0.6f);
        // NoInputs keeps the note from catching clicks meant for the game below it.
        ImGui::Begin("PlayTest", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                              ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted("Play-test: Esc goes back to the editor");
        ImGui::End();
    }

protected:
    void Update() override {
        if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) EndPlayTest();
    }
};

}

// Reuses SaveLevel() so that the level played is the one a save would write. The editor is pointed
// at an empty scratch library with resave off, so the level is appended there, and with clearing
// off, so the placed objects survive.
Data::LevelData LevelOfScene(LevelEditor& editor) {
    auto scratch = std::make_shared<Level::LevelLibrary>();
    auto library = editor.currentLibrary;
    const bool resave = editor.resaveLevel, clear = editor.clearLevelAfterSave;
    editor.currentLibrary = scratch;
    editor.resaveLevel = false;
    editor.clearLevelAfterSave = false;
    // SaveLevel() throws for an object without its marker; the designer's library and both
    // switches must be restored on that path too.
    try {
        editor.SaveLevel();
    } catch (...) {
        editor.currentLibrary = library;
        editor.resaveLevel = resave;
        editor.clearLevelAfterSave = clear;
        throw;
    }
    editor.currentLibrary = library;
    editor.resaveLevel = resave;
    editor.clearLevelAfterSave = clear;
    // The scratch library started empty, so its first level is the one just written.
    Data::LevelData level = scratch->Levels.front();
    // Played at the difficulty the library gives the level being edited.
    if (library && editor.levelToLoad >= 0 && size_t(editor.levelToLoad) < library->Levels.size())
        level.levelPercent = library->Levels[size_t(editor.levelToLoad)].levelPercent;
    return level;
}

// The two records are held as copies and may be null; the flags tell whether each was stored at
// all, which the values alone do not show.
struct ProgressSnapshot::Values {
    int32_t currentLevel, totalPlayed, coins, tutorialStage;
    std::shared_ptr<User::Data::MetaMuzzleMainCell> row;
    std::shared_ptr<User::Data::MetaMuzzleCell> grid;
    bool firstTime;
    bool rowStored, gridStored;  // a record that had no file gets none back
};

ProgressSnapshot ProgressSnapshot::Take() {
    auto v = std::make_shared<Values>();
    v->currentLevel = UserData::CurrentLevel().Value();
    v->totalPlayed = UserData::TotalPlayed().Value();
    v->coins = UserData::Coins().Value();
    v->tutorialStage = UserData::tutorialStage().Value();
    // Copies the record itself, not just the pointer, so changes made to the live object during
    // play cannot reach the snapshot.
    if (auto row = UserData::MetaMuzzles().Value()) v->row = std::make_shared<User::Data::MetaMuzzleMainCell>(*row);
    if (auto grid = UserData::MetaMuzzleCell().Value()) v->grid = std::make_shared<User::Data::MetaMuzzleCell>(*grid);
    v->firstTime = UserData::FirstTime().Value();
    v->rowStored = Palvane::User::Prefs::UserPrefs::HasKey<User::Data::MetaMuzzleMainCellPtr>("meta");
    v->gridStored = Palvane::User::Prefs::UserPrefs::HasKey<User::Data::MetaMuzzleCellPtr>("meta-cells");
    ProgressSnapshot s;
    s.values_ = v;
    return s;
}

// Hands out fresh copies, so the game never shares an object with the snapshot. A record that was
// null when taken is not set.
void ProgressSnapshot::PutBack() const {
    if (!values_) return;
    const Values& v = *values_;
    UserData::CurrentLevel().SetValue(v.currentLevel);
    UserData::TotalPlayed().SetValue(v.totalPlayed);
    UserData::Coins().SetValue(v.coins);
    UserData::tutorialStage().SetValue(v.tutorialStage);
    if (v.row) UserData::MetaMuzzles().SetValue(std::make_shared<User::Data::MetaMuzzleMainCell>(*v.row));
    if (v.grid) UserData::MetaMuzzleCell().SetValue(std::make_shared<User::Data::MetaMuzzleCell>(*v.grid));
    UserData::FirstTime().SetValue(v.firstTime);
    // A stored grid record makes a player not new: one the play-test made goes again.
    using Palvane::User::Prefs::UserPrefs;
    // The deletes come after all the SetValue calls, so a record written by those goes as well.
    if (!v.rowStored) UserPrefs::DeleteKey<User::Data::MetaMuzzleMainCellPtr>("meta");
    if (!v.gridStored) UserPrefs::DeleteKey<User::Data::MetaMuzzleCellPtr>("meta-cells");
}

// Both refusals come before Park(), so a failed start changes nothing but the status line.
bool StartPlayTest(EditorSession& session) {
    Data::LevelData level;
    try {
        level = LevelOfScene(session.editor());
    } catch (const std::exception& e) {
        session.Report(std::string("cannot play-test: ") + e.what(), true);
        return false;
    }
    if (level.levelSize <= 0) {
        session.Report("cannot play-test: the road has no length (set mapSize and apply it, or load a level)", true);
        return false;
    }
    // The run gets a library of its own with the level at index 0, leaving the edited library out
    // of the game's reach.
    auto library = std::make_shared<Level::LevelLibrary>();
    library->Levels.push_back(level);
    session.Park();
    // Progress has to be recorded before the run scene is loaded, since playing can change it.
    g_progress = ProgressSnapshot::Take();
    g_playTesting = true;
    Scenes::RunSceneOverride& o = Scenes::PlayTestOverride();
    o.library = library;
    o.level = 0;
    // Adds the object that listens for Esc to the run scene; without it nothing here would lead
    // back to the editor.
    o.extra = [] { engine::GameObject::Create("PlayTest").AddComponent<PlayTestReturn>(); };
    session.Report("play-test: Esc comes back to the editor", false);
    if (level.levelPercent == 0.0f)
        session.Warn("play-test: Esc comes back to the editor; this level's levelPercent is 0, so at a weak gun its "
                     "blocks play with 0 hit points (set it beside the level in the library list)");
    engine::SceneManager::LoadScene(0);
    return true;
}

void EndPlayTest() {
    // Makes a second call harmless: progress is put back once per play-test.
    if (!g_playTesting) return;
    g_playTesting = false;
    // Resets the override to its defaults, so a later run scene does not pick up the test level.
    Scenes::PlayTestOverride() = {};
    if (g_progress) g_progress->PutBack();
    g_progress.reset();
    engine::SceneManager::LoadScene(Scenes::kEditorSceneIndex);
}

bool playTesting() { return g_playTesting; }

void SetBotPlayer(BotPlayer player) { g_botPlayer = std::move(player); }

// The level is built here, not when the bot runs, so a missing marker is reported to the designer
// at once.
bool RequestBotTest(EditorSession& session) {
    if (!g_botPlayer) {
        session.Report("no bot to play the level in this mode", true);
        return false;
    }
    try {
        g_pendingBot = LevelOfScene(session.editor());
    } catch (const std::exception& e) {
        session.Report(std::string("cannot play-test: ") + e.what(), true);
        return false;
    }
    session.Report("the bot is playing the level...", false);
    return true;
}

void RunPendingBotTest() {
    // Without a bot a pending request is left in place.
    if (!g_pendingBot || !g_botPlayer) return;
    Data::LevelData level = *g_pendingBot;
    // Cleared before the bot starts, so the request is not run again should the bot throw.
    g_pendingBot.reset();
    g_botRuns = g_botPlayer(level);
}

// The reference stays valid, but the next bot test replaces what it shows. The list is empty until
// a first run has finished.
const std::vector<BotRun>& lastBotRuns() { return g_botRuns; }
bool botTestPending() { return g_pendingBot.has_value(); }

}
