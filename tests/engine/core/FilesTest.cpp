// The data folder under a hostile hand: links planted where the game writes are never written
// through, and what the game creates is private to its user.
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct FilesTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() /
                   ("quarrow-files-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path victim = dir / "someone-elses.txt";
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(victim) << "theirs";
    }
    void TearDown() override {
        engine::Log::SetFile("");
        fs::remove_all(dir);
    }
    std::string VictimText() const {
        std::ifstream in(victim);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static fs::perms Mode(const fs::path& p) { return fs::symlink_status(p).permissions() & fs::perms::all; }
};

}

TEST_F(FilesTest, TheDataFolderAndTheLogArePrivateAndTheLogIsNeverALink) {
    const fs::path data = dir / "a" / "Quarrow";
    engine::Application::SetupDataFolder(data.string());
    EXPECT_EQ(Mode(data), fs::perms::owner_all);
    EXPECT_EQ(Mode(dir / "a"), fs::perms::owner_all);
    engine::Log::Info("first line");
    EXPECT_EQ(Mode(data / "log.txt"), fs::perms::owner_read | fs::perms::owner_write);

    fs::remove(data / "log.txt");
    fs::create_symlink(victim, data / "log.txt");
    engine::Log::SetEchoToStderr(false);
    engine::Log::SetFile((data / "log.txt").string());
    engine::Log::Info("appended through a link?");
    engine::Log::SetEchoToStderr(true);
    EXPECT_EQ(VictimText(), "theirs");
}

TEST_F(FilesTest, AWholeFileWriteReplacesALinkAndIgnoresOneAtTheTemporaryName) {
    const fs::path target = dir / "outbox.jsonl";
    fs::create_symlink(victim, target.string() + ".tmp");
    engine::files::WriteAtomically(target.string(), std::string("mine\n"));
    EXPECT_EQ(VictimText(), "theirs");
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
    EXPECT_EQ(Mode(target), fs::perms::owner_read | fs::perms::owner_write);

    fs::remove(target);
    fs::create_symlink(victim, target);
    engine::files::WriteAtomically(target.string(), std::string("mine again\n"));
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(VictimText(), "theirs");
    fs::create_symlink(victim, dir / "append-link");
    EXPECT_EQ(engine::files::OpenForAppend((dir / "append-link").string()), -1);
}

TEST_F(FilesTest, AFileKeptForSomeoneElseKeepsItsModeAndIgnoresALinkAtTheTemporaryName) {
    const fs::path library = dir / "levels.json";
    engine::files::WriteKeepingMode(library.string(), std::string("new\n"));
    EXPECT_EQ(Mode(library), fs::perms::owner_read | fs::perms::owner_write) << "a new file is private";

    fs::permissions(library, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::create_symlink(victim, library.string() + ".tmp");
    engine::files::WriteKeepingMode(library.string(), std::string("shared\n"));
    EXPECT_EQ(Mode(library), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(VictimText(), "theirs");
    EXPECT_FALSE(fs::exists(fs::symlink_status(library.string() + ".tmp")));
    std::ifstream in(library);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "shared");
}

TEST_F(FilesTest, AProcessKilledWhileKeepingAFileLeavesNoTemporaryFile) {
    const fs::path library = dir / "levels.json";
    engine::files::WriteKeepingMode(library.string(), std::string("old\n"));
    // A child writes a file large enough to be killed halfway, telling the parent when it starts.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string big(size_t(64) << 20, 'x');
        (void)::write(ready[1], "g", 1);
        engine::files::WriteKeepingMode(library.string(), big);
        ::_exit(0);
    }
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    ::usleep(5000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_FALSE(fs::exists(fs::symlink_status(library.string() + ".tmp"))) << "a temporary file was left behind";
    EXPECT_TRUE(fs::file_size(library) == 4 || fs::file_size(library) == (size_t(64) << 20)) << "a half-written file";
}
