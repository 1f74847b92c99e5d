/*
 * Exercises a store that keeps one file per key and value type in a single folder. The tests save,
 * load and delete through the static calls of UserPrefs, then look at the same folder from
 * outside: Files() gives the names in it, Bytes() a file's content, and Put() plants files that no
 * save wrote. Loads are given fallbacks that mostly differ from the stored value, so a result
 * shows where it came from. The write fault and the written-file handler are static settings, so a
 * test that sets one also resets it.
 */
#include "PrefsFixture.h"
#include "engine/core/Files.h"
#include "persistence/MetaMuzzleCell.h"
#include "persistence/MetaMuzzleMainCell.h"

#include <functional>

namespace {
using namespace prefs_test;
using Palvane::User::Prefs::UserPrefs;
using Quarrow::User::Data::MetaMuzzleCell;
using Quarrow::User::Data::MetaMuzzleCellPtr;
using Quarrow::User::Data::MetaMuzzleMainCell;
using Quarrow::User::Data::MetaMuzzleMainCellPtr;

// A type the store refuses. Its default of 3 differs from the fallback of 9 used below, so getting
// 9 back proves that the caller's own value was returned.
struct NotMarked {
    int x = 3;
};

MetaMuzzleCellPtr Grid(int entries) {
    auto grid = std::make_shared<MetaMuzzleCell>();
    // The first number cycles through 2, 4, 8, 16, 32, 64 and starts again at entry 6, while the
    // second is the index. Grid(3) therefore equals the first three entries of Grid(15).
    for (int i = 0; i < entries; ++i) grid->dataList.push_back({2 << (i % 6), i});
    return grid;
}

using UserPrefsTest = PrefsTest;

TEST_F(UserPrefsTest, LoadOfAKeyNeverSavedGivesTheDefaultAndWritesNothing) {
    EXPECT_EQ(UserPrefs::Load<int32_t>("coins", 77), 77);
    EXPECT_TRUE(UserPrefs::Load<bool>("first", true));
    auto row = std::make_shared<MetaMuzzleMainCell>();
    // Shared pointers compare by address, so this requires the very object passed as the fallback,
    // not an equal copy.
    EXPECT_EQ(UserPrefs::Load<MetaMuzzleMainCellPtr>("meta", row), row);
    EXPECT_FALSE(UserPrefs::HasKey<int32_t>("coins"));
    EXPECT_TRUE(Files().empty());
}

TEST_F(UserPrefsTest, SavedIntegerIsThe54ByteFileNamedAfterKeyAndType) {
    UserPrefs::Save<int32_t>("coins", 10);
    EXPECT_EQ(Files(), (std::set<std::string>{"coins.int32"}));
    // The file must be exactly the serializer's output, with nothing added before or after it.
    EXPECT_EQ(Bytes("coins.int32"), engine::serial::Serialize<int32_t>(10));
    EXPECT_EQ(Bytes("coins.int32").size(), 54u);
    for (int fallback : {0, -1, 10, 999}) EXPECT_EQ(UserPrefs::Load<int32_t>("coins", fallback), 10);

    UserPrefs::Save<bool>("first", false);
    UserPrefs::Save<MetaMuzzleMainCellPtr>("meta", std::make_shared<MetaMuzzleMainCell>());
    UserPrefs::Save<MetaMuzzleCellPtr>("meta-cells", Grid(15));
    EXPECT_EQ(Files(), (std::set<std::string>{"coins.int32", "first.boolean", "meta.metamuzzlemaincell", "meta-cells.metamuzzlecell"}));
    EXPECT_EQ(Bytes("first.boolean").size(), 53u);
    EXPECT_FALSE(UserPrefs::Load<bool>("first", true));
    // Each Grid(15) call builds a new object, so the lists are compared by value; comparing the
    // pointers would fail.
    EXPECT_EQ(UserPrefs::Load<MetaMuzzleCellPtr>("meta-cells", nullptr)->dataList, Grid(15)->dataList);
}

TEST_F(UserPrefsTest, OneKeyHoldsOneFilePerTypeAndDeleteKeyTakesOnlyItsOwn) {
    UserPrefs::Save<int32_t>("x", 5);
    UserPrefs::Save<bool>("x", true);
    EXPECT_EQ(Files(), (std::set<std::string>{"x.int32", "x.boolean"}));
    UserPrefs::DeleteKey<int32_t>("x");
    EXPECT_EQ(Files(), (std::set<std::string>{"x.boolean"}));
    UserPrefs::DeleteKey<int32_t>("x");  // nothing left to delete: nothing happens
    // The fallback is false, so true can only come from the bool file that outlived both deletes
    // of the int32 one.
    EXPECT_TRUE(UserPrefs::Load<bool>("x", false));
}

TEST_F(UserPrefsTest, ShorterGridReplacesALongerOneWhole) {
    UserPrefs::Save<MetaMuzzleCellPtr>("meta-cells", Grid(15));
    UserPrefs::Save<MetaMuzzleCellPtr>("meta-cells", Grid(3));
    // Loading alone would not notice leftover bytes of the longer grid, because a reader stops
    // after the first stream. Comparing the whole file does.
    EXPECT_EQ(Bytes("meta-cells.metamuzzlecell"), engine::serial::Serialize<MetaMuzzleCellPtr>(Grid(3)));
    EXPECT_EQ(UserPrefs::Load<MetaMuzzleCellPtr>("meta-cells", nullptr)->dataList, Grid(3)->dataList);

    // A file that an in-place writer left with the old stream's tail still reads as its first stream.
    auto tailed = engine::serial::Serialize<MetaMuzzleCellPtr>(Grid(3));
    auto longer = engine::serial::Serialize<MetaMuzzleCellPtr>(Grid(15));
    // Appends the long stream from the offset where the short one ends, so the result has the long
    // stream's length. This needs the 15-entry stream to be the longer of the two, or the start
    // iterator would pass the end.
    tailed.insert(tailed.end(), longer.begin() + long(tailed.size()), longer.end());
    Put("meta-cells.metamuzzlecell", tailed);
    EXPECT_EQ(UserPrefs::Load<MetaMuzzleCellPtr>("meta-cells", nullptr)->dataList, Grid(3)->dataList);
}

TEST_F(UserPrefsTest, BadKeysRaiseArgumentErrorsButUnmarkedTypesOnlyLog) {
    const std::string empty = "[UserPrefs] Key cannot be Null or Empty";
    std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"HasKey", [] { UserPrefs::HasKey<int32_t>(""); }},
        {"Load", [] { UserPrefs::Load<int32_t>("", 1); }},
        {"Save", [] { UserPrefs::Save<int32_t>("", 1); }},
        {"DeleteKey", [] { UserPrefs::DeleteKey<bool>(""); }},
    };
    for (auto& [name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name << " took an empty key";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), empty) << name;
        }
    }
    // Both kinds of separator are refused, as is a step to the parent folder; the last key holds a
    // single backslash once the literal is read.
    for (const char* key : {"../coins", "sub/coins", "a\\b"})
        EXPECT_THROW(UserPrefs::Save<int32_t>(key, 1), std::invalid_argument) << key;

    engine::LogCapture log;
    // The key is empty here too, yet no exception comes: the type is checked before the key, and a
    // refused type logs an error and hands back the fallback.
    EXPECT_EQ(UserPrefs::Load<NotMarked>("", NotMarked{9}).x, 9);
    UserPrefs::Save<NotMarked>("thing", NotMarked{});
    // One line from the Load and one from the Save. The assertion stops the test on any other
    // count before the lines are examined.
    ASSERT_EQ(log.lines.size(), 2u);
    for (auto& line : log.lines) {
        EXPECT_EQ(line.level, engine::LogLevel::Error);
        EXPECT_EQ(line.text, "[UserPrefs] Invalid Type(NotMarked): Not Serializable");
    }
    EXPECT_TRUE(Files().empty());
}

TEST_F(UserPrefsTest, DeleteAllEmptiesTheFolderButKeepsSubfolders) {
    UserPrefs::Save<int32_t>("coins", 250);
    UserPrefs::Save<bool>("first", false);
    UserPrefs::Save<MetaMuzzleCellPtr>("meta-cells", Grid(15));
    Put("coins.int32.~tmp", {1, 2, 3});
    fs::create_directory(prefsDir / "keep");
    UserPrefs::DeleteAll();
    // Files() lists folders as well as files, so the subfolder shows up, while the planted
    // temporary file must be gone along with the saved values.
    EXPECT_EQ(Files(), (std::set<std::string>{"keep"}));
    EXPECT_EQ(UserPrefs::Load<int32_t>("coins", 10), 10);
    EXPECT_TRUE(UserPrefs::Load<bool>("first", true));
    EXPECT_EQ(UserPrefs::Load<MetaMuzzleCellPtr>("meta-cells", nullptr), nullptr);
}

TEST_F(UserPrefsTest, InitLogsTheFolderAndCreatesItOnlyWhenMissing) {
    // Removes the folder so that the first Init has to create it; the second Init, further down,
    // finds it in place.
    fs::remove_all(prefsDir);
    {
        // The inner scope ends this capture before the next one starts, so each list holds the
        // lines of a single Init. The lists are compared whole, which fixes the order and rules
        // out extra lines.
        engine::LogCapture log;
        UserPrefs::Init();
        EXPECT_EQ(log.Texts(), (std::vector<std::string>{"[UserPrefs] Init();", "[UserPrefs] Directory Created",
                                                         "[UserPrefs] Path Initialized: " + prefsDir.string()}));
        EXPECT_TRUE(fs::is_directory(prefsDir));
        EXPECT_EQ(UserPrefs::folderPath(), prefsDir.string());
    }
    engine::LogCapture log;
    UserPrefs::Init();
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"[UserPrefs] Init();", "[UserPrefs] Path Initialized: " + prefsDir.string()}));
}

TEST_F(UserPrefsTest, AnUnfinishedSaveIsInvisibleAndClearedAtInit) {
    UserPrefs::Save<int32_t>("coins", 40);
    Put("coins.int32.~tmp", {0, 1, 0});          // a save cut short: the stored 40 is untouched
    Put("total-played.int32.~tmp", {0, 1, 0});   // a first save cut short: there is no value yet
    EXPECT_EQ(UserPrefs::Load<int32_t>("coins", 0), 40);
    EXPECT_FALSE(UserPrefs::HasKey<int32_t>("total-played"));
    EXPECT_EQ(UserPrefs::Load<int32_t>("total-played", 1), 1);
    engine::LogCapture log;
    UserPrefs::Init();
    // Init clears both temporary files, whether or not a finished file exists for the key, and
    // leaves the finished one alone.
    EXPECT_EQ(Files(), (std::set<std::string>{"coins.int32"}));
    EXPECT_TRUE(log.Contains("[UserPrefs] Removed an unfinished save: coins.int32.~tmp"));
}

TEST_F(UserPrefsTest, DamagedOrForeignFilesRaiseAndStayUntouched) {
    // The cast flag says which of the two error types must arrive, and expected is only the start
    // of the message, so the text after it may vary.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool cast;
        const char* expected;
    };
    auto flag = engine::serial::Serialize<bool>(true);
    auto truncated = engine::serial::Serialize<int32_t>(10);
    // Cuts the 54-byte stream to 30 bytes. The error names offset 23, where the class name that
    // cannot be read begins, and not the point of the cut.
    truncated.resize(30);
    std::vector<Case> cases = {
        {"empty file", {}, false, "[UserPrefs] coins.int32: offset 0: expected the stream header"},
        {"truncated", truncated, false, "[UserPrefs] coins.int32: offset 23: expected a class name"},
        {"text", {'1', '0', '\n'}, false, "[UserPrefs] coins.int32: offset 0:"},
        {"a flag's stream", flag, true, "[UserPrefs] coins.int32: root: expected System.Int32, found an object of class System.Boolean"},
    };
    for (auto& c : cases) {
        Put("coins.int32", c.bytes);
        try {
            UserPrefs::Load<int32_t>("coins", 10);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const engine::serial::CastError& e) {
            EXPECT_TRUE(c.cast) << c.name << ": " << e.what();
            // rfind with position 0 can match only at the start of the text, so a result of 0
            // means that the message begins with the expected words.
            EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << c.name << ": " << e.what();
        } catch (const engine::serial::FormatError& e) {
            EXPECT_FALSE(c.cast) << c.name << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << c.name << ": " << e.what();
        }
        // A failed load must neither delete nor rewrite the file, so its bytes can still be
        // examined or recovered.
        EXPECT_EQ(Bytes("coins.int32"), c.bytes) << c.name;
    }
}

TEST_F(UserPrefsTest, AFailedSaveReportsAndKeepsTheOldValue) {
    UserPrefs::Save<int32_t>("coins", 40);
    engine::files::SetWriteFaultForTests(EIO);  // the temporary file cannot be written
    try {
        UserPrefs::Save<int32_t>("coins", 41);
        ADD_FAILURE() << "saved";
    } catch (const std::system_error& e) {
        // The cause is named once, not once per layer the error passed through.
        const std::string text = e.what();
        EXPECT_EQ(e.code().value(), EIO);
        EXPECT_EQ(text.find("Input/output error"), text.rfind("Input/output error")) << text;
        EXPECT_EQ(text.rfind("[UserPrefs] cannot write ", 0), 0u) << text;
    }
    // Switched off before the next saves, so that the failures below come from their own causes
    // and not from this fault.
    engine::files::SetWriteFaultForTests(0);
    EXPECT_EQ(UserPrefs::Load<int32_t>("coins", 0), 40);
    EXPECT_EQ(Files(), (std::set<std::string>{"coins.int32"}));

    fs::create_directory(prefsDir / "level.int32");  // the rename cannot replace a folder
    EXPECT_THROW(UserPrefs::Save<int32_t>("level", 3), std::system_error);
    // The name level.int32 is the folder made above. No temporary file stands beside it, so a
    // failed rename cleans up after itself.
    EXPECT_EQ(Files(), (std::set<std::string>{"coins.int32", "level.int32"}));

    // A null row fails in the serializer, hence a different error type from the file failures
    // above, and leaves no file under the key.
    EXPECT_THROW(UserPrefs::Save<MetaMuzzleMainCellPtr>("meta", nullptr), engine::serial::Error);
    EXPECT_FALSE(UserPrefs::HasKey<MetaMuzzleMainCellPtr>("meta"));
}

}

// The browser keeps the data folder only once the platform copies a saved file out; it must be
// told after the new value is in place under its own name, once per save, and not for a save
// that failed.
TEST_F(UserPrefsTest, EverySaveTellsThePlatformOnceTheNewFileIsInPlace) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> told;
    // Reads the file back at the moment of the call, so each record shows what was on disk when
    // the platform was told, not what a later save put there.
    engine::Application::SetDataFileWrittenHandler([&](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        told.emplace_back(path, std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}});
    });
    UserPrefs::Save<int32_t>("coins", 10);
    UserPrefs::Save<int32_t>("coins", 11);
    EXPECT_THROW(UserPrefs::Save<int32_t>("", 12), std::invalid_argument);
    // The handler holds a reference to the local list, so it must be removed before that list goes
    // out of scope.
    engine::Application::SetDataFileWrittenHandler(nullptr);

    const std::string path = (prefsDir / "coins.int32").string();
    // Three saves were tried but two are recorded: the one refused for its empty key tells the
    // platform nothing.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], std::make_pair(path, engine::serial::Serialize<int32_t>(10)));
    EXPECT_EQ(told[1], std::make_pair(path, engine::serial::Serialize<int32_t>(11)));
}

// Saves write from buffers kept between saves; a save made while another one is telling the
// platform (a handler that saves) must neither change what the first reports nor lose itself.
TEST_F(UserPrefsTest, ASaveInsideTheWrittenHandlerKeepsBothSaves) {
    std::vector<std::string> told;
    bool nested = false;
    engine::Application::SetDataFileWrittenHandler([&](const std::string& path) {
        if (!nested) {
            // Set before the inner save, because that save calls this same handler again; setting
            // it afterwards would nest saves without end.
            nested = true;
            UserPrefs::Save<int32_t>("level", 4);
        }
        // Recorded after the inner save returns, so level comes before coins. The outer call reads
        // its path only now, which shows that the inner save did not overwrite it.
        told.push_back(fs::path(path).filename().string());
    });
    UserPrefs::Save<int32_t>("coins", 10);
    engine::Application::SetDataFileWrittenHandler(nullptr);
    EXPECT_EQ(told, (std::vector<std::string>{"level.int32", "coins.int32"}));
    EXPECT_EQ(UserPrefs::Load<int32_t>("coins", 0), 10);
    EXPECT_EQ(UserPrefs::Load<int32_t>("level", 0), 4);
    UserPrefs::Save<int32_t>("coins", 11);   // the kept buffers serve again afterwards
    EXPECT_EQ(Bytes("coins.int32"), engine::serial::Serialize<int32_t>(11));
}
