/*
 * Checks the command-line parser by what it returns or throws. Accepted argument lists are
 * compared field by field, rejected ones must end in a UsageError whose text mentions the trouble,
 * and the two help texts are searched for the flags they must name.
 */
#include "app/Options.h"
#include "app/BalanceCommand.h"

#include <gtest/gtest.h>

#include <string>

using namespace Quarrow::App;

TEST(Options, ModesAndValues) {
    Options o = ParseOptions({"--headless", "--autoplay", "--levels", "3", "--seed", "42", "--data-dir", "d"});
    EXPECT_EQ(o.mode, Mode::Headless);
    EXPECT_TRUE(o.autoplay);
    EXPECT_EQ(o.levels, 3);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.dataDir, "d");

    // The whole struct is replaced, so nothing carries over from the parse above: without
    // --headless the mode is Play again.
    o = ParseOptions({"--screenshot", "shot.png", "--after", "2.5", "--scene", "1"});
    EXPECT_EQ(o.mode, Mode::Play);
    EXPECT_EQ(o.screenshotPath, "shot.png");
    EXPECT_FLOAT_EQ(o.screenshotAfter, 2.5f);
    EXPECT_EQ(o.scene, 1);

    o = ParseOptions({"--window", "1080x2340"});
    EXPECT_EQ(o.windowWidth, 1080);
    EXPECT_EQ(o.windowHeight, 2340);
    EXPECT_EQ(ParseOptions({}).windowWidth, 540);

    EXPECT_EQ(ParseOptions({"progress", "--data-dir", "x"}).mode, Mode::Progress);
    EXPECT_EQ(ParseOptions({}).mode, Mode::Play);
}

TEST(Options, WrongCommandLinesNameTheArgument) {
    struct Case { std::vector<std::string> args; const char* mentions; };
    // Each row pairs an argument list with a text the message must contain. An option that depends
    // on another names the missing partner: --screenshot alone must mention --after, and --after
    // alone --screenshot. A flag is not taken as a value, so "--data-dir --headless" counts as a
    // missing value.
    for (const auto& c : std::vector<Case>{
             {{"--bogus"}, "--bogus"},
             {{"--levels"}, "--levels needs a value"},
             {{"--levels", "many"}, "--levels expects a number"},
             {{"--levels", "0"}, "--levels"},
             {{"--data-dir", "--headless"}, "--data-dir needs a value"},
             {{"--screenshot", "a.png"}, "--after"},
             {{"--after", "1"}, "--screenshot"},
             {{"--headless", "--editor"}, "choose one"},
             {{"--replay", "r.json"}, "--headless"},
             {{"--scene", "-1"}, "--scene"},
             {{"--headless", "progress"}, "progress"},
             {{"--scene", "3", "--frames", "10"}, "add --headless"},
             {{"--headless", "--frames", "0"}, "--frames"},
             {{"--headless", "--frames", "-4"}, "--frames expects a number"},
             {{"--headless", "--autoplay", "--frames", "10"}, "excludes --autoplay"},
             {{"--window", "1080"}, "WIDTHxHEIGHT"},
             {{"--window", "1080x"}, "WIDTHxHEIGHT"},
             {{"--window", "x2340"}, "WIDTHxHEIGHT"},
             {{"--window", "10x2340"}, "from 64 to 8192"},
             {{"--window", "1080x-5"}, "from 64 to 8192"},
             {{"--window", "99999x2340"}, "from 64 to 8192"},
         }) {
        // Only UsageError is caught. Any other exception leaves the loop and fails the test
        // without trying the remaining rows.
        try {
            ParseOptions(c.args);
            ADD_FAILURE() << "accepted: " << c.args.front();
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

// The help lists every option the parsers take, the balance lab's included.
TEST(Options, TheHelpNamesEveryOption) {
    const std::string help = UsageText();
    // The trailing space in the search keeps a longer flag from standing in for a shorter one:
    // "--levels" would otherwise satisfy "--level", and "--seeds" would satisfy "--seed".
    for (const char* flag : {"--autoplay", "--headless", "--levels", "--seed", "--record", "--replay", "--scene", "--frames",
                             "--screenshot", "--after", "--editor", "--library", "--level", "--window", "--data-dir", "--content",
                             "--help", "--runs", "--seeds", "--first-seed", "--workers", "--out", "--retries", "--margin",
                             "--quiet", "--profile"})
        EXPECT_NE(help.find(std::string(flag) + " "), std::string::npos) << flag;
    const std::string balance = BalanceUsage();
    // No flag in this list begins another, so the bare text is enough here.
    for (const char* flag : {"--runs", "--seeds", "--first-seed", "--workers", "--out", "--library", "--retries", "--margin", "--quiet", "--profile",
                             "--price"})
        EXPECT_NE(balance.find(flag), std::string::npos) << flag;
}
