/*
 * Checks how argument lists become edit steps and editor options, without opening a library or a
 * window. Good input is compared with the parsed result, and bad input must end in a UsageError.
 */
#include "app/EditCommand.h"
#include "app/Options.h"

#include <gtest/gtest.h>

using namespace Quarrow::App;

TEST(EditCommand, StepsKeepTheirOrderAndSaveIntoReadsAsOneStep) {
    const EditCommand c = ParseEditCommand({"--library", "L", "--load", "5", "--save", "--into", "5", "--increase", "-5",
                                            "--resize", "300", "--decrease-all", "--clear"});
    EXPECT_EQ(c.libraryPath, "L");
    std::vector<std::string> flags;
    // Flattens each step to its flag and number so that one comparison covers order and values.
    // Flags that take no number show 0.
    for (const auto& s : c.steps) flags.push_back(s.flag + " " + std::to_string(s.value));
    // The --into that follows a --save is applied before it, so that save goes into 5.
    EXPECT_EQ(flags, (std::vector<std::string>{"--load 5", "--into 5", "--save 0", "--increase -5", "--resize 300",
                                                "--decrease-all 0", "--clear 0"}));
}

// Each case is a list of arguments and a piece of text its error must contain, so an error raised
// for a different reason fails too. The resize limit is tried just past its edge with 10001 and
// far beyond it with the largest 32-bit int.
TEST(EditCommand, WrongStepsAreUsageErrors) {
    struct Case { std::vector<std::string> args; const char* mentions; };
    for (const auto& c : std::vector<Case>{{{}, "no steps"},
                                           {{"--load"}, "--load needs a value"},
                                           {{"--load", "five"}, "whole number"},
                                           {{"--resize", "-3"}, "--resize"},
                                           // refused before a road of billions of units is laid out
                                           {{"--resize", "2147483647"}, "0 to 10000"},
                                           {{"--resize", "10001"}, "0 to 10000"},
                                           {{"--library", "", "--clear"}, "--library needs a path"},
                                           {{"--save", "--bogus"}, "--bogus"}}) {
        try {
            ParseEditCommand(c.args);
            // Reached only when parsing did not throw. The failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << "accepted: " << (c.args.empty() ? "nothing" : c.args.front());
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

TEST(EditorOptions, LibraryLevelAndScreenshotGoWithTheEditor) {
    const Options o = ParseOptions({"--editor", "--library", "L", "--level", "5", "--screenshot", "s.png", "--after", "1"});
    EXPECT_EQ(o.mode, Mode::Editor);
    EXPECT_EQ(o.libraryPath, "L");
    EXPECT_EQ(o.editorLevel, 5);
    EXPECT_EQ(o.screenshotPath, "s.png");
    // In turn: a level without the editor, a negative level and an empty library path.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--level", "2"}, {"--editor", "--level", "-1"},
                                                                   {"--editor", "--library", ""}}) {
        EXPECT_THROW(ParseOptions(args), UsageError) << args.front();
    }
}
