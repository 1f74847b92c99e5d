/*
 * Tests level editing from two sides: inside the process through an EditorSession, and from
 * outside by running the quarrow binary's edit command in a shell. The session tests first call
 * Open or OpenFile, which build the world, then press buttons or call the session and read back
 * the scene, library, status and file. The command tests write the library file beforehand and
 * judge exit codes, printed results and the bytes left on disk. Both kinds work in the fixture's
 * scratch folder. Snapping is checked on its own, without a scene.
 */
#include "EditorFixture.h"

#include "authoring/EditableObject.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

#include "support/Shell.h"

#include <sys/wait.h>

#include <map>

namespace authoring_test {
namespace {

using Quarrow::Authoring::CaptureObject;
using Quarrow::Authoring::PlacedKind;
using Quarrow::Authoring::PlacedObject;
using Quarrow::Authoring::RoadPlace;
using Quarrow::Authoring::SnapPlace;

// Copies out the state of the object at this index. The result is a snapshot that doesn't follow
// later edits, so the tests call it again after each change; an index past the end throws from
// at().
PlacedObject Picture(EditorSession& session, int index) {
    PlacedObject o;
    CaptureObject(*session.Objects().at(size_t(index)), o);
    return o;
}

TEST(SnapPlace, SnapsToLanesAndWholePercentsUnlessFree) {
    struct Case { RoadPlace in; bool snap; double percent; float offset; };
    // The snapped offsets fit lanes 1.2 apart that end at 2.4 on either side: 0.7 goes to 1.2,
    // -1.9 to -2.4, and both 2.9 and -9.0 stop at the outermost lane. Unsnapped places keep their
    // exact values but are still limited, the percent to 0..1 and an offset of 4.0 to 3.0.
    for (const Case& c : {Case{{0.234, 0.7f}, true, 0.23, 1.2f}, Case{{0.236, -1.9f}, true, 0.24, -2.4f},
                          Case{{0.5, 2.9f}, true, 0.5, 2.4f}, Case{{1.3, -9.0f}, true, 1.0, -2.4f},
                          Case{{0.234, 0.7f}, false, 0.234, 0.7f}, Case{{-0.2, 4.0f}, false, 0.0, 3.0f}}) {
        const RoadPlace out = SnapPlace(c.in, c.snap);
        EXPECT_NEAR(out.percent, c.percent, 1e-9) << c.in.percent << " snap " << c.snap;
        EXPECT_NEAR(out.offset, c.offset, 1e-5f) << c.in.offset << " snap " << c.snap;
    }
}

TEST_F(EditorTest, EveryChangeUndoesAndRedoes) {
    auto& session = Open({{BossLevel(100, {BlockData({0.0f, 0.0f}, 0.3f, 12, 1)})}});
    // The scene before anything is loaded. Together with the capture after loading it gives the
    // two states that the undo chain must return to.
    const auto empty = Quarrow::Authoring::Capture(editor());
    ASSERT_TRUE(Press(&LevelEditor::LoadLevel));
    const auto loaded = Quarrow::Authoring::Capture(editor());
    ASSERT_EQ(session.Objects().size(), 2u);  // the block and the boss

    // A drag is one step, however many moves it took.
    session.Select(0, false);
    // Both moves name the same starting point, 0.3, so each is measured from the start of the drag
    // and not from the previous move. The block therefore ends at 0.42; adding up the two moves
    // would give 0.3 + 0.05 + 0.12 = 0.47. The offset of 1.0 snaps to the lane at 1.2.
    session.BeginDrag();
    session.DragSelection({0.3, 0.0f}, {0.35, 0.5f}, true);
    session.DragSelection({0.3, 0.0f}, {0.42, 1.0f}, true);
    session.EndDrag();
    EXPECT_NEAR(Picture(session, 0).percent, 0.42, 1e-9);
    EXPECT_NEAR(Picture(session, 0).offset.x, 1.2f, 1e-5f);

    session.DuplicateSelection();
    EXPECT_EQ(session.Objects().size(), 3u);
    session.DeleteSelection();
    EXPECT_EQ(session.Objects().size(), 2u);
    // The block has 12 hp, so the button must bring it to 15.
    editor().valueForIncrease = 3;
    ASSERT_TRUE(Press(&LevelEditor::IncreaseAllCubesValue));
    EXPECT_EQ(Picture(session, 0).marker.hp, 15);

    // Steps come off in reverse order. The scene is compared in full after the move is undone and
    // again after the load is, which shows that loading a level is a step of its own.
    EXPECT_TRUE(session.Undo());   // increase
    EXPECT_EQ(Picture(session, 0).marker.hp, 12);
    EXPECT_TRUE(session.Undo());   // delete
    EXPECT_TRUE(session.Undo());   // duplicate
    EXPECT_TRUE(session.Undo());   // move
    EXPECT_EQ(Quarrow::Authoring::Capture(editor()), loaded);
    EXPECT_TRUE(session.Undo());   // load
    EXPECT_EQ(Quarrow::Authoring::Capture(editor()), empty);
    EXPECT_TRUE(session.Redo());
    EXPECT_EQ(Quarrow::Authoring::Capture(editor()), loaded);

    // The library's changes undo as well, and the unsaved mark follows them.
    ASSERT_TRUE(Press(&LevelEditor::SaveLevel));
    // SaveLevel stores the scene in the library held in memory, not in the file, hence the unsaved
    // mark. Undoing it makes the library match the file again.
    EXPECT_TRUE(session.unsaved());
    EXPECT_TRUE(session.Undo());
    EXPECT_FALSE(session.unsaved());
    // A step that can be redone must carry a name.
    EXPECT_FALSE(session.canRedo() && session.redoName().empty());
}

TEST_F(EditorTest, ASliderHeldAndMovedIsOneStep) {
    auto& session = Open({{BossLevel(100)}});
    // The last argument, 7, is the merge key: consecutive changes with the same key join into one
    // step until EndMerge closes it. The change to 40 uses the same key but comes after EndMerge,
    // so it is a second step. Undo then goes from 40 to 30 and from there to 0, never stopping at
    // 20 or 10.
    for (int v : {10, 20, 30}) session.Change("mapSize", [v](LevelEditor& e) { e.mapSize = v; }, 7);
    session.EndMerge();
    session.Change("mapSize", [](LevelEditor& e) { e.mapSize = 40; }, 7);
    EXPECT_TRUE(session.Undo());
    EXPECT_EQ(editor().mapSize, 30);
    EXPECT_TRUE(session.Undo());
    EXPECT_EQ(editor().mapSize, 0);
    EXPECT_FALSE(session.canUndo());
}

TEST_F(EditorTest, SceneWorkNotStoredInTheLibraryIsNoticed) {
    auto& session = Open({{BossLevel(100)}});
    ASSERT_TRUE(Press(&LevelEditor::LoadLevel));
    EXPECT_FALSE(session.sceneChanged());
    session.Place(PlacedKind::Barrel, {0.4, 0.0f});
    EXPECT_TRUE(session.sceneChanged());
    // With this option set, storing the level must still leave no scene work outstanding. The
    // change has moved into the library, so unsaved() now reports it until the file is written.
    editor().clearLevelAfterSave = true;
    ASSERT_TRUE(Press(&LevelEditor::SaveLevel));
    EXPECT_FALSE(session.sceneChanged());
    EXPECT_TRUE(session.unsaved());
}

TEST_F(EditorTest, PlacingANewFinaleReplacesTheOld) {
    auto& session = Open({{BossLevel(100)}});
    ASSERT_TRUE(Press(&LevelEditor::LoadLevel));
    // The loaded level already brings a boss, so a crowd placed beside it would make two finales.
    ASSERT_TRUE(session.Place(PlacedKind::Crowd, {0.2, 0.0f}));
    int finales = 0;
    for (int i = 0; i < int(session.Objects().size()); ++i) {
        const PlacedKind k = Picture(session, i).kind;
        finales += k == PlacedKind::Boss || k == PlacedKind::Crowd;
    }
    EXPECT_EQ(finales, 1);
    ASSERT_TRUE(Press(&LevelEditor::SaveLevel));
    // The new level is appended, so it is the last one. The boss must be gone from the stored data
    // as well as from the scene.
    EXPECT_EQ(library().Levels.back().endGameType, LevelData::EndGameType::crowd);
    EXPECT_FALSE(library().Levels.back().bossData);
}

TEST_F(EditorTest, SaveWritesTheFileAndAReadOnlyFileKeepsTheEdit) {
    auto& session = Open({{BossLevel(100)}});
    ASSERT_TRUE(Press(&LevelEditor::DecreaseAllCubeHp));
    editor().mapSize = 77;
    ASSERT_TRUE(Press(&LevelEditor::SaveLevel));
    ASSERT_TRUE(session.unsaved());

    // The refused save is checked on both sides: the file keeps its bytes, and the library in
    // memory keeps its two levels and its unsaved mark, so the same edit can be saved later.
    const std::string before = ReadText(libraryPath);
    fs::permissions(libraryPath, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(session.Save());
    EXPECT_TRUE(session.status().error);
    EXPECT_NE(session.status().text.find("read-only"), std::string::npos) << session.status().text;
    EXPECT_EQ(ReadText(libraryPath), before);
    EXPECT_TRUE(session.unsaved());
    EXPECT_EQ(library().Levels.size(), 2u);

    fs::permissions(libraryPath, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(session.Save()) << session.status().text;
    EXPECT_FALSE(session.unsaved());
    // Index 1 is the appended level, whose size came from mapSize.
    EXPECT_EQ(Quarrow::Content::LoadLevelLibrary(libraryPath).Levels.at(1).levelSize, 77);
}

TEST_F(EditorTest, SaveKeepsTheLibrarysModeAndNeverWritesThroughALinkAtItsTemporaryName) {
    auto& session = Open({{BossLevel(100)}});
    // 0660: a mode no umask gives a new file, so only a kept mode passes.
    const auto shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write;
    fs::permissions(libraryPath, shared);
    const fs::path victim = dir / "someone-elses.txt";
    { std::ofstream(victim) << "theirs"; }
    // The link sits at the name of the writer's temporary file. A writer that simply opened that
    // name would follow the link and overwrite the other file.
    fs::create_symlink(victim, libraryPath.string() + ".tmp");
    ASSERT_TRUE(Press(&LevelEditor::SaveLevel));
    ASSERT_TRUE(session.Save()) << session.status().text;
    EXPECT_EQ(fs::status(libraryPath).permissions() & fs::perms::all, shared);
    EXPECT_EQ(ReadText(victim), "theirs");
    // symlink_status looks at the name itself and not at what a link there points to, so a link
    // left behind would be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(libraryPath.string() + ".tmp")));
    EXPECT_EQ(Quarrow::Content::LoadLevelLibrary(libraryPath).Levels.size(), 2u);
}

TEST_F(EditorTest, StoringALevelWarnsThatItsLevelPercentIsZero) {
    LevelData tuned = BossLevel(100);
    tuned.levelPercent = 0.35f;
    auto& session = Open({{tuned}});
    ASSERT_TRUE(Press(&LevelEditor::LoadLevel));
    EXPECT_FALSE(session.status().warning);
    // Stores over level 0 instead of appending. The level there had a levelPercent of 0.35, which
    // the warning must quote because the store replaces it with 0.
    editor().resaveLevel = true;
    editor().saveIntoLevelId = 0;
    ASSERT_TRUE(Press(&LevelEditor::SaveLevel));
    EXPECT_TRUE(session.status().warning);
    EXPECT_FALSE(session.status().error);
    for (const char* says : {"level 0", "levelPercent of 0", "(it was 0.35)"})
        EXPECT_NE(session.status().text.find(says), std::string::npos) << session.status().text;

    // Appending now creates the library's second level, which has index 1.
    editor().resaveLevel = false;
    ASSERT_TRUE(Press(&LevelEditor::SaveLevel));
    EXPECT_NE(session.status().text.find("level 1 has"), std::string::npos) << session.status().text;
    // The warning belongs to the store, so the next successful operation clears it.
    ASSERT_TRUE(Press(&LevelEditor::ResizeSpline));
    EXPECT_FALSE(session.status().warning);
}

TEST_F(EditorTest, DamagedLibraryOpensEmptyShowsTheErrorAndIsNeverWrittenOver) {
    { std::ofstream(libraryPath) << "{\"Levels\": [ {\"blocks\": 3 } ]"; }
    const std::string damaged = ReadText(libraryPath);
    // The text lacks its last closing brace and has a number where blocks belong, so loading
    // fails. The session still opens, with an empty library and the error in its status.
    auto& session = OpenFile();
    EXPECT_TRUE(session.status().error);
    EXPECT_NE(session.status().text.find("did not load"), std::string::npos) << session.status().text;
    EXPECT_TRUE(library().Levels.empty());
    editor().mapSize = 40;
    // The library now holds a level worth saving, yet Save must refuse: writing it would destroy
    // the only copy of the damaged text.
    ASSERT_TRUE(Press(&LevelEditor::SaveLevel));
    EXPECT_FALSE(session.Save());
    EXPECT_EQ(ReadText(libraryPath), damaged);
    // Save as another file is the way out.
    ASSERT_TRUE(session.SaveAs(dir / "rescued.json")) << session.status().text;
    EXPECT_EQ(Quarrow::Content::LoadLevelLibrary(dir / "rescued.json").Levels.size(), 1u);
}

TEST_F(EditorTest, OpeningAnotherLibraryNeverLosesTheOpenOne) {
    auto& session = Open({{BossLevel(100)}});
    ASSERT_TRUE(Press(&LevelEditor::SaveLevel));
    const LevelLibrary edited = library();
    Quarrow::Content::SaveLevelLibrary({{BossLevel(50)}}, dir / "other.json");
    { std::ofstream(dir / "damaged.json") << "{\"Levels\": 7}"; }

    // The second argument permits dropping unsaved changes. Even with it, the damaged file must
    // leave the library and its path as they were, so a new library has to load completely before
    // it replaces the open one.
    EXPECT_FALSE(session.Open(dir / "other.json"));          // unsaved changes come first
    EXPECT_FALSE(session.Open(dir / "damaged.json", true));  // a file that fails to load changes nothing
    EXPECT_EQ(library(), edited);
    EXPECT_EQ(session.libraryPath(), libraryPath);
    EXPECT_TRUE(session.Open(dir / "other.json", true));
    EXPECT_EQ(library().Levels.at(0).levelSize, 50);
    EXPECT_FALSE(session.unsaved());
}

// ---------------------------------------------------------------- quarrow edit

// quarrow itself, on a data folder of the test's own: its exit code, or what it printed.
std::string Quarrow(const std::string& args, const fs::path& dataDir, int* code) {
    // The arguments go to the shell as they stand, so callers must quote any path in them. A run
    // ended by a signal has no exit code and is reported as -1.
    int status = 0;
    const std::string out = test_support::RunShell(
        "QUARROW_DATA_DIR=" + test_support::Quote(dataDir) + " " + test_support::Quote(QUARROW_BINARY_PATH) + " " + args,
        &status);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}
int RunQuarrow(const std::string& args, const fs::path& dataDir) {
    int code = 0;
    Quarrow(args, dataDir, &code);
    return code;
}
std::string OutputOf(const std::string& args, const fs::path& dataDir) {
    int code = 0;
    return Quarrow(args, dataDir, &code);
}

TEST_F(EditorTest, EditCommandBotTestPlaysTheSceneWithBothGunsAndKeepsProgress) {
    // A short road to a boss that one bullet finishes: both guns win it.
    LevelData level = BossLevel(60);
    level.bossData->hp = 1;
    Quarrow::Content::SaveLevelLibrary({{level}}, libraryPath);
    const fs::path data = dir / "data";
    // The progress printed before and after must match, although the bot wins twice in between.
    const std::string progress = OutputOf("progress", data);
    const std::string out = OutputOf("edit --library " + test_support::Quote(libraryPath) + " --load 0 --bot-test", data);
    // The expected text stops before the closing brace, which leaves room for further fields after
    // the result.
    EXPECT_NE(out.find(R"({"gun":"default","result":"win")"), std::string::npos) << out;
    EXPECT_NE(out.find(R"({"gun":"full","result":"win")"), std::string::npos) << out;
    EXPECT_EQ(OutputOf("progress", data), progress);
}

// Every file below `folder` with its bytes: what a bot play-test must leave as it was.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
    // Keys are paths relative to the folder. Folders get an entry of their own, so an empty one
    // that appears or vanishes also makes two maps differ.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? ReadText(entry.path()) : "(folder)";
    return files;
}

TEST_F(EditorTest, EditCommandBotTestPlaysInAPrivateCopyAndNeverTouchesThePlayersFolder) {
    LevelData level = BossLevel(60);
    level.bossData->hp = 1;
    Quarrow::Content::SaveLevelLibrary({{level}}, libraryPath);
    // A player well into the game: every run of the bot would change these.
    const fs::path data = dir / "data";
    Quarrow::User::Data::UserData::Coins().SetValue(777);
    Quarrow::User::Data::UserData::CurrentLevel().SetValue(3);
    const auto before = FilesUnder(data);
    // Proves that the values above have reached the disk. Otherwise the comparisons below could
    // pass on a folder without the player's progress.
    ASSERT_EQ(before.count("Prefs/coins.int32"), 1u);
    // The command gets this folder as its TMPDIR, so a private copy that isn't removed can be
    // found here at the end.
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    const std::string command = "TMPDIR=" + test_support::Quote(tmp) + " QUARROW_DATA_DIR=" + test_support::Quote(data) +
                                " QUARROW_ANALYTICS_URL=http://127.0.0.1:9/ %s " + test_support::Quote(QUARROW_BINARY_PATH) +
                                " edit --library " + test_support::Quote(libraryPath) + " --load 0 --bot-test";
    auto run = [&](const std::string& prefix) {
        // The %s is replaced by hand. It stands after the variable assignments and before the
        // binary, so a timeout placed there passes the variables on to quarrow; an empty prefix
        // runs the binary directly.
        std::string line = command;
        line.replace(line.find("%s"), 2, prefix);
        int status = 0;
        return test_support::RunShell(line, &status);
    };
    // Killed at any moment of its runs, and left to finish.
    for (const char* kill : {"timeout -s KILL 0.05", "timeout -s KILL 0.12", "timeout -s KILL 0.3"}) {
        // SIGKILL can't be handled, so a killed run has no chance to restore or clean up anything.
        // The player's folder stays the same only if the bot never writes to it.
        run(kill);
        EXPECT_EQ(FilesUnder(data), before) << kill;
    }
    // Killed runs may leave their copies behind. Clearing them here makes the final emptiness
    // check speak for the finished run alone.
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    const std::string out = run("");
    EXPECT_NE(out.find(R"({"gun":"full","result":"win")"), std::string::npos) << out;
    EXPECT_EQ(FilesUnder(data), before);
    EXPECT_TRUE(fs::is_empty(tmp)) << "the private folder was left behind";
}

TEST_F(EditorTest, EditCommandRoundTripsShippedLevelFiveIntoItself) {
    const fs::path shipped = fs::path(QUARROW_ASSET_DIR) / "levels.json";
    fs::copy_file(shipped, libraryPath);
    const std::string original = ReadText(libraryPath);
    LevelLibrary expected = Quarrow::Content::ParseLevelLibrary(original);
    // The shipped file is in the writer's own form, so equal libraries mean equal bytes.
    ASSERT_EQ(Quarrow::Content::FormatLevelLibrary(expected), original);
    // Storing a level sets its levelPercent to 0, so this is the one difference expected after
    // level 5 is saved into itself. Every other field must survive the trip through the scene.
    expected.Levels.at(5).levelPercent = 0.0f;

    ASSERT_EQ(RunQuarrow("edit --library " + test_support::Quote(libraryPath) + " --load 5 --save --into 5", dir / "data"), 0);
    EXPECT_EQ(ReadText(libraryPath), Quarrow::Content::FormatLevelLibrary(expected));
}

TEST_F(EditorTest, EditCommandAppendsAndAFailingStepLeavesTheFileUntouched) {
    Quarrow::Content::SaveLevelLibrary({{BossLevel(100, {BlockData({0.0f, 0.0f}, 0.3f, 12, 1)}), BossLevel(60)}},
                                       libraryPath);
    const std::string lib = "edit --library " + test_support::Quote(libraryPath) + " ";
    // Without --into the level is appended: the two existing levels stay, and index 2 holds the
    // copy whose block went from 12 to 22 hp.
    ASSERT_EQ(RunQuarrow(lib + "--load 0 --increase 10 --save", dir / "data"), 0);
    LevelLibrary after = Quarrow::Content::LoadLevelLibrary(libraryPath);
    ASSERT_EQ(after.Levels.size(), 3u);
    EXPECT_EQ(after.Levels[2].blocks.at(0).hp, 22);

    const std::string before = ReadText(libraryPath);
    // Exit code 2 means the command line itself is refused, such as --load without a value or an
    // unknown step; 1 means a step failed while running. In the first row --decrease-all comes
    // before the load that fails, so the work of earlier steps must not reach the file either.
    struct Case { const char* steps; int code; };
    // Nothing the game would refuse is stored: a road under 13 units, a level without its finale.
    for (auto c : {Case{"--decrease-all --load 9 --save", 1}, Case{"--save --into 7", 1}, Case{"--load", 2},
                   Case{"--explode", 2}, Case{"--load 0 --resize 12 --save", 1}, Case{"--load 1 --clear --resize 60 --save", 1},
                   Case{"--decrease-all --into 3", 1}, Case{"--resize 2147483647", 2}}) {
        EXPECT_EQ(RunQuarrow(lib + c.steps, dir / "data"), c.code) << c.steps;
        EXPECT_EQ(ReadText(libraryPath), before) << c.steps;
    }
}

TEST_F(EditorTest, EditCommandIncreaseSaturatesInsteadOfWrapping) {
    Quarrow::Content::SaveLevelLibrary({{BossLevel(100, {BlockData({0.0f, 0.0f}, 0.3f, 12, 1)})}}, libraryPath);
    const std::string lib = "edit --library " + test_support::Quote(libraryPath) + " --load 0 ";
    struct Case { const char* steps; int hp; };
    // The cases build on each other because both save into level 0. The first adds the largest int
    // to 12 and must stop at 2147483647. The second starts from that value, where subtracting
    // 2147483648 would give -1, and must stop at 0.
    for (auto c : {Case{"--increase 2147483647 --save --into 0", 2147483647}, Case{"--increase -2147483648 --save --into 0", 0}}) {
        ASSERT_EQ(RunQuarrow(lib + c.steps, dir / "data"), 0) << c.steps;
        EXPECT_EQ(Quarrow::Content::LoadLevelLibrary(libraryPath).Levels.at(0).blocks.at(0).hp, c.hp) << c.steps;
    }
}

}
}
