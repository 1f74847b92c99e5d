// The editor's file dialog without drawing: what it lists, where it goes, which names it takes.
#include "authoring/FileDialog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Quarrow::Authoring::FileDialog;
using Entry = FileDialog::Entry;

// The process id and test name in the path give each test its own folder, so test processes
// running at the same time do not delete each other's files.
struct FileDialogTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() /
                   ("quarrow-filedialog-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override {
        // A killed run can leave a folder behind that a later process with the same id would
        // reuse; removing a missing folder is no error.
        fs::remove_all(dir);
        fs::create_directories(dir / "levels" / "old");
        fs::create_directories(dir / ".git");
        // The folders must exist by now, since ofstream creates none. Each temporary stream closes
        // at the end of its statement, so the files are complete before a test lists them.
        for (const char* f : {"levels.json", "b.json", ".hidden.json", "notes.txt", "levels/tuned.json"})
            std::ofstream(dir / f) << "{}";
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(FileDialogTest, ListsFoldersThenLibrariesAndClimbsBothWays) {
    FileDialog dialog;
    dialog.Show(FileDialog::Purpose::Open, dir / "levels.json");
    EXPECT_EQ(dialog.folder(), dir);
    EXPECT_EQ(dialog.name, "levels.json");
    // Vector equality checks the order too, and that .git, .hidden.json and notes.txt are left
    // out.
    EXPECT_EQ(dialog.entries(), (std::vector<Entry>{{"levels", true}, {"b.json", false}, {"levels.json", false}}));

    dialog.Enter("levels");
    EXPECT_EQ(dialog.entries(), (std::vector<Entry>{{"old", true}, {"tuned.json", false}}));
    dialog.Enter("..");
    EXPECT_EQ(dialog.folder(), dir);

    // A folder that cannot be listed says so and keeps the one shown.
    dialog.GoTo(dir / "missing");
    EXPECT_NE(dialog.error().find("cannot list"), std::string::npos) << dialog.error();
    EXPECT_EQ(dialog.folder(), dir);
    EXPECT_EQ(dialog.entries().size(), 3u);
}

TEST_F(FileDialogTest, TakesOnlyNamesItCanUse) {
    // A null chosen means the name must be refused, with error as a fragment of the message;
    // otherwise chosen is the expected file relative to dir.
    struct Case { FileDialog::Purpose purpose; const char* name; const char* chosen; const char* error; };
    for (const Case& c : {Case{FileDialog::Purpose::Open, "b.json", "b.json", ""},
                          Case{FileDialog::Purpose::Open, "gone.json", nullptr, "there is no gone.json"},
                          Case{FileDialog::Purpose::Open, "", nullptr, "type a file name"},
                          Case{FileDialog::Purpose::Open, "../b.json", nullptr, "not a file name"},
                          Case{FileDialog::Purpose::Open, "levels", nullptr, "is a folder"},
                          Case{FileDialog::Purpose::SaveAs, "new", "new.json", ""},
                          Case{FileDialog::Purpose::SaveAs, "levels/x.json", nullptr, "not a file name"}}) {
        FileDialog dialog;
        dialog.Show(c.purpose, dir);
        // Set after Show, which fills in the name itself when given a file path.
        dialog.name = c.name;
        const auto chosen = dialog.Choose();
        if (c.chosen) {
            // ASSERT leaves the test here, before the next line could dereference an empty
            // optional.
            ASSERT_TRUE(chosen.has_value()) << c.name << ": " << dialog.error();
            EXPECT_EQ(*chosen, dir / c.chosen) << c.name;
        } else {
            EXPECT_FALSE(chosen.has_value()) << c.name;
            EXPECT_NE(dialog.error().find(c.error), std::string::npos) << c.name << ": " << dialog.error();
        }
    }
}

TEST_F(FileDialogTest, SaveAsOntoAFileAsksFirst) {
    FileDialog dialog;
    dialog.Show(FileDialog::Purpose::SaveAs, dir / "b.json");
    EXPECT_FALSE(dialog.Choose().has_value());
    EXPECT_TRUE(dialog.replacePending());
    dialog.name = "levels.json";  // another name asks again
    // levels.json exists too, so the question pending for b.json must not count as its answer.
    // Only the second Choose with the name unchanged returns the path.
    EXPECT_FALSE(dialog.Choose().has_value());
    const auto chosen = dialog.Choose();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, dir / "levels.json");
    EXPECT_FALSE(dialog.replacePending());
}

}
