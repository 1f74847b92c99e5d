// The quarrow executable as a player or a support person meets it: wrong arguments, a look at
// the progress folder, a replay, a content folder. Each case runs the real binary with a home
// folder of its own, so that "the default folder" is one the test can watch.
#include "support/ScratchDir.h"
#include "support/Shell.h"

#include "content/PlayableContent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Result {
    int code = -1;
    std::string out, err;
};

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names, kinds and bytes of everything under `folder`.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(folder)) {
        const auto rel = fs::relative(e.path(), folder).string();
        if (e.is_symlink()) out[rel] = "link";
        else if (e.is_directory()) out[rel] = "folder";
        else if (e.is_regular_file()) out[rel] = Read(e.path());
        else out[rel] = "other";
    }
    return out;
}

class CommandLineTest : public ::testing::Test {
protected:
    fs::path root, home;
    std::optional<test_support::ScratchDir> scratch_;
    void SetUp() override {
        scratch_.emplace("quarrow-cli");
        root = scratch_->path();
        home = root / "home";
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path DefaultFolder() const { return home / ".local" / "share" / "Quarrow"; }

    // `env` is put before the command ("QUARROW_DATA_DIR=... "); quoting is the caller's.
    Result Run(const std::string& arguments, const std::string& env = "") const {
        const fs::path err = root / "stderr.txt";
        const std::string command = "env -u XDG_DATA_HOME -u QUARROW_DATA_DIR -u QUARROW_CONTENT_DIR -u QUARROW_ANALYTICS_URL HOME='" +
                                    home.string() + "' " + env + " " + QUARROW_BINARY_PATH + " " + arguments + " 2>'" +
                                    err.string() + "'";
        Result r;
        r.out = test_support::RunStdout(command, &r.code);
        r.err = Read(err);
        return r;
    }
};

TEST_F(CommandLineTest, WrongArgumentsAreUsageErrorsNamingTheArgument) {
    fs::create_directories(root / "folder");
    const std::string folder = (root / "folder").string();
    struct Case { std::string arguments; std::string says; };
    const Case cases[] = {
        {"--headless --autoplay --record '" + folder + "'", "--record expects a file to write, but \"" + folder + "\" is a folder"},
        {"--headless --record '" + folder + "/no/such/x.json' --autoplay", "--record: the folder"},
        {"--headless --replay '" + folder + "'", "--replay expects a recording file, but \"" + folder + "\" is a folder"},
        {"--headless --autoplay --scene 99", "--scene 99: no scene has the build index 99"},
        {"--headless --autoplay --data-dir ''", "--data-dir needs a path, got an empty text"},
        {"--content '' --headless --autoplay", "--content needs a path, got an empty text"},
        {"--content '" + folder + "/missing' --headless --autoplay", "--content expects a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result r = Run(c.arguments);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("quarrow: " + c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: quarrow"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(DefaultFolder())) << "a wrong command line touches no folder";
}

// `quarrow progress` is what support asks a player to run: it reports what it can and changes
// nothing, whatever the folder holds.
TEST_F(CommandLineTest, ProgressOnlyLooksAtTheFolder) {
    const fs::path data = root / "data";
    const fs::path prefs = data / "Prefs";
    fs::create_directories(prefs / "coins.int32" / "inside");
    ASSERT_EQ(::mkfifo((prefs / "first.boolean").c_str(), 0600), 0);
    { std::ofstream(prefs / "meta.metamuzzlemaincell") << "damaged"; }
    { std::ofstream(prefs / "total-played.int32.~tmp") << "left by a crash"; }
    const auto before = Snapshot(data);
    const Result r = Run("progress --data-dir '" + data.string() + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\"CurrentLevel\":0,\"TotalPlayed\":1,\"Coins\":10,", 0), 0u) << r.out;
    EXPECT_NE(r.err.find("key \"coins\" left where it is"), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(data), before);
    // On a folder that does not exist it prints the defaults and makes nothing.
    const Result fresh = Run("progress");
    EXPECT_EQ(fresh.code, 0);
    EXPECT_NE(fresh.out.find("\"FirstTime\":true"), std::string::npos);
    EXPECT_FALSE(fs::exists(DefaultFolder()));
}

// A replay plays from its recording's progress in a scratch folder of its own: the player's
// folder (here named by QUARROW_DATA_DIR, as a player might set it) is not touched.
TEST_F(CommandLineTest, AReplayTouchesNoFolderOfThePlayers) {
    const fs::path recording = root / "run.json";
    const Result recorded =
        Run("--headless --autoplay --levels 1 --seed 3 --record '" + recording.string() + "' --data-dir '" + (root / "rec").string() + "'");
    ASSERT_EQ(recorded.code, 0) << recorded.err;
    const fs::path player = root / "player";
    fs::create_directories(player / "Prefs");
    { std::ofstream(player / "Prefs" / "note") << "the player's"; }
    const auto before = Snapshot(player);
    const Result replayed = Run("--headless --replay '" + recording.string() + "'", "QUARROW_DATA_DIR='" + player.string() + "'");
    EXPECT_EQ(replayed.code, 0) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);
    EXPECT_EQ(Snapshot(player), before);
    EXPECT_FALSE(fs::exists(DefaultFolder()));
}

TEST_F(CommandLineTest, ABadContentFileStopsTheStartNamingFileAndField) {
    const fs::path content = root / "content";
    fs::create_directories(content);
    for (const char* name : {"levels.json", "guns.json", "colors.json"}) fs::copy_file(fs::path(QUARROW_ASSET_DIR) / name, content / name);
    std::string colors = Read(content / "colors.json");
    colors.replace(colors.find("\"modifier\": 64"), 14, "\"modifier\": 65");
    { std::ofstream(content / "colors.json") << colors; }
    const std::string data = "--data-dir '" + (root / "data").string() + "'";
    for (const std::string& how : {"--content '" + content.string() + "' ", std::string()}) {
        SCOPED_TRACE(how.empty() ? "QUARROW_CONTENT_DIR" : "--content");
        const Result r = Run(how + "--headless --autoplay " + data, how.empty() ? "QUARROW_CONTENT_DIR='" + content.string() + "'" : "");
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find((content / "colors.json").string() + ": ColorSchemes[0].colorData"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("no material for the block value 64"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << "no run was played";
    }
}


// The longest road a library may hold is one a headless run can finish: the run's time limit
// covers what the content allows.
TEST_F(CommandLineTest, TheLongestRoadTheContentAllowsFinishesHeadless) {
    const fs::path content = root / "content";
    fs::create_directories(content);
    for (const char* name : {"guns.json", "colors.json"}) fs::copy_file(fs::path(QUARROW_ASSET_DIR) / name, content / name);
    std::string levels = Read(fs::path(QUARROW_ASSET_DIR) / "levels.json");
    // The first level on its own, every obstacle gone, its road as long as allowed.
    auto json = nlohmann::json::parse(levels);
    auto level = json["Levels"][0];
    level["levelSize"] = Quarrow::Content::kMaxLevelSize;
    for (const char* list : {"blocks", "barrels", "enemys"}) level[list] = nlohmann::json::array();
    json["Levels"] = nlohmann::json::array({level});
    { std::ofstream(content / "levels.json") << json.dump(); }
    const Result r = Run("--headless --autoplay --levels 1 --content '" + content.string() + "' --data-dir '" +
                         (root / "data").string() + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"result\":\"win\""), std::string::npos) << r.out;
}

}
