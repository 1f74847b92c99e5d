// The log file: every line reaches it in order, however the process ends; it gives way to the
// player's progress on a full disk and keeps to its size when it cannot roll over.
#include "engine/core/Files.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct LogFileTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() /
                   ("quarrow-log-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path file = dir / "log.txt";
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        engine::Log::SetEchoToStderr(false);
    }
    void TearDown() override {
        engine::Log::SetFile("");
        engine::files::SetWriteFaultForTests(0);
        engine::Log::SetEchoToStderr(true);
        fs::remove_all(dir);
    }
    std::string Text(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs `body` in a child process that logs to the file, and waits for it to end.
    int InChild(const std::function<void()>& body) const {
        pid_t child = ::fork();
        if (child == 0) {
            engine::Log::SetFile(file.string());
            body();
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }
};

}

// However the process ends, the lines it logged are in the file: a crash, an abort, a plain
// exit, and an end without any exit step at all more than a second after the last line.
TEST_F(LogFileTest, EveryLineReachesTheFileHoweverTheProcessEnds) {
    struct Case { const char* end; std::function<void()> body; };
    const Case cases[] = {
        {"a crash", [] { engine::Log::Info("[UserInput] Input.touchCount > 0"); ::raise(SIGSEGV); }},
        {"an abort", [] { engine::Log::Info("[UserInput] Input.touchCount > 0"); std::abort(); }},
        {"an exit", [] { engine::Log::Info("[UserInput] Input.touchCount > 0"); std::exit(0); }},
        {"a kill a second and more later", [] {
             engine::Log::Info("[UserInput] Input.touchCount > 0");
             ::usleep(1600 * 1000);
             ::kill(::getpid(), SIGKILL);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        fs::remove(file);
        InChild(c.body);
        EXPECT_EQ(Text(file), "[UserInput] Input.touchCount > 0\n");
    }
}

// Lines wait in memory but never overtake one another, and a warning or an error is written at
// once with everything before it.
TEST_F(LogFileTest, AWarningIsWrittenAtOnceWithTheLinesBeforeIt) {
    engine::Log::SetFile(file.string());
    for (int i = 0; i < 3; ++i) engine::Log::Info("line " + std::to_string(i));
    engine::Log::Warning("careful");
    EXPECT_EQ(Text(file), "line 0\nline 1\nline 2\nWarning: careful\n");
    // More lines than the buffer holds still come out whole and in order.
    std::string expected = Text(file);
    for (int i = 0; i < 5000; ++i) {
        const std::string line = "a longer line of the log, number " + std::to_string(i);
        engine::Log::Info(line);
        expected += line + "\n";
    }
    engine::Log::Error(std::string(100000, 'e'));
    expected += "Error: " + std::string(100000, 'e') + "\n";
    EXPECT_EQ(Text(file), expected);
}

// A save that failed for lack of space comes before the log: the log writes nothing until a
// save has succeeded again, then its last lines follow.
TEST_F(LogFileTest, OnAFullDiskTheLogWaitsForTheProgressSaves) {
    engine::Log::SetFile(file.string());
    engine::Log::Warning("before");
    const std::string progress = (dir / "coins.int32").string();
    engine::files::SetWriteFaultForTests(ENOSPC);
    EXPECT_THROW(engine::files::WriteAtomically(progress, std::string("30")), std::system_error);
    engine::files::SetWriteFaultForTests(0);
    EXPECT_TRUE(engine::files::ShortOfSpace());
    for (int i = 0; i < 20000; ++i) engine::Log::Info("[UserInput] Input.touchCount > 0 #" + std::to_string(i));
    engine::Log::Warning("still full");
    EXPECT_EQ(Text(file), "Warning: before\n") << "the log took space a save was waiting for";

    engine::files::WriteAtomically(progress, std::string("30"));
    engine::Log::Warning("space again");
    const std::string text = Text(file);
    EXPECT_NE(text.find("line(s) were not written while the disk was full"), std::string::npos);
    EXPECT_NE(text.find("#19999\nWarning: still full\nWarning: space again\n"), std::string::npos);
    EXPECT_EQ(text.find("#0\n"), std::string::npos) << "only the last lines are kept";
    EXPECT_LT(text.size(), size_t(80) << 10);
}

// Where log.1.txt cannot be made the log starts again instead of growing past its size.
TEST_F(LogFileTest, TheLogKeepsToItsSizeWhenItCannotRollOver) {
    fs::create_directories(dir / "log.1.txt" / "in-the-way");
    engine::Log::SetFile(file.string());
    const std::string line(1000, 'x');
    for (int i = 0; i < 6000; ++i) engine::Log::Info(line);
    engine::Log::Flush();
    EXPECT_LE(fs::file_size(file), size_t(4) << 20);
    EXPECT_NE(Text(file).find("log.1.txt cannot be made"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir / "log.1.txt" / "in-the-way"));
}
