// A replay starts from the progress its recording holds, brought into range as a start-up brings
// the stored files: a recording is outside input like any file.
#include "src/persistence/PrefsFixture.h"

#include "bot/Recording.h"
#include "persistence/Preloader.h"
#include "persistence/UserData.h"

#include <climits>

namespace {
using Quarrow::User::Data::UserData;

// Runs the start-up hooks, restores a recording whose numbers are out of range, and reads the user
// data back to see each one brought within its limits.
class RecordedProgressTest : public prefs_test::PrefsTest {};

TEST_F(RecordedProgressTest, AReplaysStartGoesThroughTheStartUpLimits) {
    Palvane::Preloader::Preloader::Install();
    engine::Application::ResetHooksForTests();
    engine::Application::RunBeforeSceneLoadHooks();
    // Capture begins after the start-up hooks, so the message checked at the end comes from the
    // restore.
    engine::LogCapture log;
    Quarrow::App::RestoreProgress(
        R"({"CurrentLevel":-5,"TotalPlayed":-1,"Coins":-100,"tutorialStage":7,)"
        R"("MetaMuzzles":{"metaMuzzles":[2147483647,2,-4,2,0],"canShoot":[true,true,true,true,true]},)"
        R"("MetaMuzzleCell":{"dataList":[{"modifier":2147483647,"cellId":10},{"modifier":2,"cellId":99}]},"FirstTime":false})");
    EXPECT_EQ(UserData::CurrentLevel().Value(), 0);
    // The floors differ: -1 becomes 1 here, while the level's -5 becomes 0.
    EXPECT_EQ(UserData::TotalPlayed().Value(), 1);
    EXPECT_EQ(UserData::Coins().Value(), 0);
    EXPECT_EQ(UserData::tutorialStage().Value(), 1);
    // Each entry is limited in its place, so length and order stay: 2147483647 becomes 64, -4
    // becomes 0.
    EXPECT_EQ(UserData::MetaMuzzles().Value()->metaMuzzles, (std::vector<int32_t>{64, 2, 0, 2, 0}));
    const auto& grid = UserData::MetaMuzzleCell().Value()->dataList;
    // The entry for cell 99 is dropped whole, while cell 10 stays with its modifier cut to 64.
    ASSERT_EQ(grid.size(), 1u);
    EXPECT_EQ(grid[0].modifier, 64);
    EXPECT_TRUE(log.Contains("\"coins\" holds -100")) << ::testing::PrintToString(log.Texts());
}

}
