// The data folder under a hostile hand: links planted where the game writes are never written
// through, and what the game creates is private to its user.
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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
    static std::map<std::string, std::string> Listing(const fs::path& folder) {
        std::map<std::string, std::string> out;
        for (auto& e : fs::recursive_directory_iterator(folder)) {
            std::ifstream in(e.path());
            std::stringstream s;
            if (e.is_regular_file()) s << in.rdbuf();
            out[fs::relative(e.path(), folder).string()] = s.str();
        }
        return out;
    }
};

}

TEST_F(FilesTest, TheDataFolderAndTheLogArePrivateAndTheLogIsNeverALink) {
    // Neither level exists yet, so the setup has to create both, and both must come out private.
    const fs::path data = dir / "a" / "Quarrow";
    engine::Application::SetupDataFolder(data.string());
    EXPECT_EQ(Mode(data), fs::perms::owner_all);
    EXPECT_EQ(Mode(dir / "a"), fs::perms::owner_all);
    engine::Log::Info("first line");
    EXPECT_EQ(Mode(data / "log.txt"), fs::perms::owner_read | fs::perms::owner_write);

    fs::remove(data / "log.txt");
    fs::create_symlink(victim, data / "log.txt");
    engine::Log::SetEchoToStderr(false);
    // Sets the same path again, so that the log meets the link now standing there.
    engine::Log::SetFile((data / "log.txt").string());
    engine::Log::Info("appended through a link?");
    engine::Log::SetEchoToStderr(true);
    EXPECT_EQ(VictimText(), "theirs");
}

TEST_F(FilesTest, AWholeFileWriteReplacesALinkAndIgnoresOneAtTheTemporaryName) {
    const fs::path target = dir / "outbox.jsonl";
    fs::create_symlink(victim, target.string() + ".tmp");
    const std::string next = engine::files::TemporaryName(target.string(), ".tmp");
    const std::string guessed = next.substr(0, next.rfind('-') + 1);
    for (int n = 0; n < 8; ++n) fs::create_symlink(victim, guessed + std::to_string(n) + ".tmp");
    engine::files::WriteAtomically(target.string(), std::string("mine\n"));
    EXPECT_EQ(VictimText(), "theirs");
    EXPECT_EQ(Mode(target), fs::perms::owner_read | fs::perms::owner_write);

    fs::remove(target);
    fs::create_symlink(victim, target);
    engine::files::WriteAtomically(target.string(), std::string("mine again\n"));
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(VictimText(), "theirs");
    fs::create_symlink(victim, dir / "append-link");
    EXPECT_EQ(engine::files::OpenForAppend((dir / "append-link").string()), -1);
}

// A folder of the data folder that is a link leads outside it: nothing is read, written, made or
// appended through it, and the error names the link.
TEST_F(FilesTest, NothingBelowTheDataFolderGoesThroughAFolderThatIsALink) {
    namespace files = engine::files;
    const fs::path data = dir / "data", outside = dir / "outside";
    fs::create_directories(outside / "deeper");
    { std::ofstream(outside / "coins.int32") << "theirs"; }
    engine::Application::SetDataPathForTests(data.string());
    fs::create_symlink(outside, data / "Prefs");
    fs::create_directories(data / "real");
    fs::create_symlink(outside / "deeper", data / "real" / "inner");
    const auto before = Listing(outside);

    struct Case { const char* what; std::function<void()> act; };
    const Case cases[] = {
        {"whole-file write", [&] { files::WriteAtomically((data / "Prefs" / "coins.int32").string(), std::string("mine")); }},
        {"write two folders down", [&] { files::WriteAtomically((data / "real" / "inner" / "x").string(), std::string("mine")); }},
        {"make a folder inside", [&] { files::MakeFolders((data / "Prefs" / "analytics").string()); }},
        {"make the link's own folder", [&] { files::MakeFolders((data / "Prefs").string()); }},
        {"read", [&] { files::OpenForReading((data / "Prefs" / "coins.int32").string()); }},
        {"read whole", [&] { files::ReadWhole((data / "Prefs" / "coins.int32").string(), 100); }},
        {"list", [&] { files::List((data / "Prefs").string()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.act();
            ADD_FAILURE() << "went through the link";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("is a link"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(files::OpenForAppend((data / "Prefs" / "outbox.jsonl").string()), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(files::Rename((data / "Prefs" / "coins.int32").string(), (data / "stolen").string()));
    EXPECT_FALSE(files::Remove((data / "Prefs" / "coins.int32").string()));
    EXPECT_EQ(files::KindOf((data / "Prefs").string()), files::Kind::Link);
    EXPECT_EQ(Listing(outside), before);

    // Folders below the data folder are still made, privately, and the data folder cleared
    // while the game runs is made again.
    files::MakeFolders((data / "analytics" / "sent").string());
    EXPECT_EQ(Mode(data / "analytics" / "sent"), fs::perms::owner_all);
    fs::remove_all(data);
    files::MakeFolders((data / "analytics").string());
    files::WriteAtomically((data / "analytics" / "outbox.jsonl").string(), std::string("kept\n"));
    EXPECT_EQ(files::ReadWhole((data / "analytics" / "outbox.jsonl").string(), 100), "kept\n");
}

// A path below the data folder spelt loosely (doubled slashes, ".", a slash at the end) names
// the same file, and a name too long for the file system is an error, not a cut-short name.
TEST_F(FilesTest, ALooselySpeltPathBelowTheDataFolderNamesTheSameFile) {
    namespace files = engine::files;
    const fs::path data = dir / "data";
    engine::Application::SetDataPathForTests(data.string());
    files::MakeFolders((data / "real").string());
    files::WriteAtomically((data / "real" / "coins.int").string(), std::string("7"));
    const std::string root = data.string();
    for (const std::string& spelt : {root + "/real//coins.int", root + "//real/./coins.int", root + "/real/coins.int/"}) {
        SCOPED_TRACE(spelt);
        EXPECT_EQ(files::KindOf(spelt), files::Kind::File);
        EXPECT_EQ(files::ReadWhole(spelt, 100), "7");
    }
    files::WriteAtomically(root + "/./real//coins.int", std::string("8"));
    EXPECT_EQ(files::ReadWhole((data / "real" / "coins.int").string(), 100), "8");
    EXPECT_EQ(Listing(data / "real"), (std::map<std::string, std::string>{{"coins.int", "8"}}));
    EXPECT_THROW(files::WriteAtomically(root + "/" + std::string(300, 'f') + "/coins.int", std::string("9")), std::system_error);
}

// A pipe, a socket or a folder where a file belongs never holds the game up and is never taken
// for a file; a file past the reader's limit is refused before it is read.
TEST_F(FilesTest, OnlyRegularFilesAreOpenedAndNothingWaitsOnAPipe) {
    namespace files = engine::files;
    const fs::path data = dir / "data";
    engine::Application::SetDataPathForTests(data.string());
    const fs::path pipe = data / "log.txt", folder = data / "outbox.jsonl", big = data / "big";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(folder);
    { std::ofstream(big) << std::string(2000, 'x'); }

    EXPECT_EQ(files::OpenForAppend(pipe.string()), -1);  // no reader: it would block
    int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(files::OpenForAppend(pipe.string()), -1);  // a reader: still no file
    EXPECT_EQ(files::OpenForAppend(folder.string()), -1);
    struct Case { fs::path path; const char* says; };
    for (const auto& c : {Case{pipe, "it is not a regular file"}, Case{folder, "it is a folder"},
                          Case{big, "it is larger than 1000 bytes"}}) {
        SCOPED_TRACE(c.path.string());
        try {
            files::ReadWhole(c.path.string(), 1000);
            ADD_FAILURE() << "read";
        } catch (const files::Unreadable& e) {
            EXPECT_EQ(std::string(e.what()), "cannot read " + c.path.string() + ": " + c.says);
        }
    }
    EXPECT_FALSE(files::ReadWhole((data / "missing").string(), 10).has_value());
    EXPECT_FALSE(files::ReadWhole((data / "no-folder" / "missing").string(), 10).has_value());

    // The log on a pipe goes to stderr alone, at once.
    engine::Log::SetEchoToStderr(false);
    engine::Log::SetFile(pipe.string());
    engine::Log::Error("not stuck");
    engine::Log::SetEchoToStderr(true);
    ::close(reader);
}

// One data folder, one game: a second holder is told at once, and a fork's child does not let go
// of its parent's hold.
TEST_F(FilesTest, TheDataFolderIsHeldByOneProcess) {
    const fs::path data = dir / "data";
    engine::Log::SetEchoToStderr(false);
    engine::Application::SetupDataFolder(data.string());
    engine::Application::SetupDataFolder(data.string());  // this process again: still its own

    pid_t child = ::fork();
    if (child == 0) {
        int code = 3;
        try {
            engine::Application::SetupDataFolder(data.string());
            code = 0;
        } catch (const engine::DataFolderInUse& e) {
            code = std::string(e.what()) == "Quarrow is already running with this data folder (" + data.string() + ")" ? 2 : 4;
        } catch (...) {
        }
        std::_Exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 2);

    // Another folder lets go of this one.
    engine::Application::SetupDataFolder((dir / "other").string());
    int fd = ::open((data / "lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    engine::Log::SetEchoToStderr(true);
}

// A full disk at start is no reason to stop: the game plays on in memory. A folder that refuses
// writes for any other reason is an error naming it.
TEST_F(FilesTest, AFullDiskAtStartIsAWarningAndARefusingFolderAnError) {
    const fs::path data = dir / "data";
    engine::Log::SetEchoToStderr(false);
    engine::LogCapture log;
    engine::files::SetWriteFaultForTests(ENOSPC);
    EXPECT_NO_THROW(engine::Application::SetupDataFolder(data.string()));
    EXPECT_TRUE(log.Contains("is full (No space left on device); playing on with progress in memory"));
    EXPECT_EQ(engine::Application::persistentDataPath(), data.string());
    engine::files::SetWriteFaultForTests(EIO);
    try {
        engine::Application::SetupDataFolder((dir / "other").string());
        ADD_FAILURE() << "a folder that refuses writes was taken";
    } catch (const engine::DataFolderError& e) {
        EXPECT_NE(std::string(e.what()).find("is not writable (Input/output error;"), std::string::npos) << e.what();
    }
    engine::files::SetWriteFaultForTests(0);
    engine::Log::SetEchoToStderr(true);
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
