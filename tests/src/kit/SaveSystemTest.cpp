// The legacy save: its file layout (golden bytes, and the .NET formatter both ways), where it is
// written and how, the damaged file, the save names and the deletions a name from outside may ask.
#include "KitFixture.h"
#include "support/Shell.h"

#include "kit/CashManager.h"

#include "engine/core/Files.h"
#include "support/DotNetPeer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <sstream>
#include <memory>

namespace kit_test {
namespace {

using test_support::OnPath;
using test_support::Quote;
using test_support::RunShell;

// The stream of a new record, laid out by hand: header, the game's library, the class with its
// four primitive members, their values, the end.
std::vector<uint8_t> NewRecordBytes() {
    std::vector<uint8_t> b;
    auto u8 = [&](uint8_t v) { b.push_back(v); };
    auto i32 = [&](int32_t v) {
        // The shift runs on the unsigned value and takes the lowest byte first, so the layout is
        // little-endian on any host: 400 (0x190) becomes 90 01 00 00, and -1 becomes four FF
        // bytes.
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    auto text = [&](const std::string& s) {
        // One length byte is enough only while a string stays below 128 bytes, since the format
        // spreads longer lengths over several bytes. The library name, the longest text here, has
        // 62.
        u8(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    };
    // The root object id 1 comes first and must match the object id of the class record below;
    // then the header id -1 and the format version 1.0.
    u8(0), i32(1), i32(-1), i32(1), i32(0);                                               // header
    u8(12), i32(2), text("Quarrow, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");  // library
    u8(5), i32(1), text("SaveData"), i32(4);
    for (const char* m : {"cash", "newGame", "actualLevelNumber", "lastLevelIndex"}) text(m);
    u8(0), u8(0), u8(0), u8(0);     // all primitive
    u8(8), u8(1), u8(8), u8(8);     // Int32, Boolean, Int32, Int32
    // The class record closes with the id of the library it belongs to, the same 2 that the
    // library record was given above.
    i32(2);                         // library id
    // The values stand in member order with no names or tags between them: cash 400, newGame true,
    // actualLevelNumber 1, lastLevelIndex 0. The boolean takes a single byte, so they fill 4 + 1 +
    // 4 + 4 = 13 bytes.
    i32(400), u8(1), i32(1), i32(0);
    u8(11);                         // MessageEnd
    return b;
}

using SaveSystemTest = KitTest;

// No SaveGame is called here: the first Instance() finds no file and writes the new record itself,
// which the other tests rely on when they read or replace the file straight away.
TEST_F(SaveSystemTest, AFreshStartWritesTheNewRecordByteForByte) {
    SaveSystem& save = SaveSystem::Instance();
    EXPECT_EQ(save.savePath, SavePath().string());
    EXPECT_EQ(save.Data(), SaveData{});
    EXPECT_EQ(Bytes(SavePath()), NewRecordBytes());
}

TEST_F(SaveSystemTest, SaveGameReplacesTheFileThroughATemporaryOne) {
    SaveSystem& save = SaveSystem::Instance();
    struct stat before {};
    ASSERT_EQ(::stat(SavePath().c_str(), &before), 0);
    save.data.cash = 1234;
    save.SaveGame();
    struct stat after {};
    ASSERT_EQ(::stat(SavePath().c_str(), &after), 0);
    // A new file took the old one's name: a write cut short would have left the old one whole.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(StoredRecord().cash, 1234);
    EXPECT_FALSE(fs::exists(SavePath().string() + ".~tmp"));
    // The members have fixed widths, so a record keeps its length whatever it holds: cash 1234
    // takes the same four bytes as 400.
    EXPECT_EQ(Bytes(SavePath()).size(), NewRecordBytes().size());
}

TEST_F(SaveSystemTest, SaveGameWithoutAFileWarnsAndWritesNothing) {
    SaveSystem& save = SaveSystem::Instance();
    // The file goes after the instance has written it, so SaveGame meets a folder whose save was
    // taken away during play. It must not bring the file back.
    fs::remove(SavePath());
    engine::LogCapture log;
    save.SaveGame();
    EXPECT_TRUE(log.Contains("No file save was found!"));
    EXPECT_FALSE(fs::exists(SavePath()));
}

TEST_F(SaveSystemTest, LosingFocusSaves) {
    SaveSystem& save = SaveSystem::Instance();
    save.data.actualLevelNumber = 7;
    // Gaining focus must leave the file alone: it still holds level 1 from the fresh start while
    // memory already holds 7. The 7 reaches the file only when focus is lost.
    world->engine().NotifyFocus(true);
    EXPECT_EQ(StoredRecord().actualLevelNumber, 1);
    world->engine().NotifyFocus(false);
    EXPECT_EQ(StoredRecord().actualLevelNumber, 7);
}

TEST_F(SaveSystemTest, ADamagedFileIsAnErrorNamingItAndTheRecordIsKept) {
    SaveSystem& save = SaveSystem::Instance();
    save.data.cash = 55;
    const std::vector<uint8_t> whole = NewRecordBytes();
    // The stream ends with two four-byte numbers and the end byte. Cutting six bytes takes the end
    // byte, lastLevelIndex and the last byte of actualLevelNumber, so the cash of 400 can still be
    // read before the stream runs out.
    Put(SavePath(), std::vector<uint8_t>(whole.begin(), whole.end() - 6));   // cut inside the values
    try {
        save.LoadGame();
        FAIL() << "a cut stream loaded";
    } catch (const engine::serial::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("zindoLarkQuarrow.zlk"), std::string::npos) << e.what();
    }
    // A loader that filled the record while reading would have left 400 here, so the 55 shows that
    // the record is replaced only after a complete read.
    EXPECT_EQ(save.data.cash, 55);
    // A stream of another type is a cast error.
    Put(SavePath(), engine::serial::Serialize<int32_t>(400));
    EXPECT_THROW(save.LoadGame(), engine::serial::CastError);
    EXPECT_EQ(save.data.cash, 55);
}

TEST_F(SaveSystemTest, ADamagedFileAtStartIsKeptAsideAndPlayStartsFromANewRecord) {
    // The bytes must be in place before the first Instance(), because the file is read when the
    // instance is made. At that point damage is handled and logged, whereas a direct call of
    // LoadGame throws.
    Put(SavePath(), {1, 2, 3});
    engine::LogCapture log;
    SaveSystem& save = SaveSystem::Instance();
    EXPECT_EQ(save.Data(), SaveData{});
    EXPECT_EQ(Bytes(SavePath().string() + ".damaged"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(StoredRecord(), SaveData{});
    bool named = false;
    // Level and name are tested on the same line: an error without the name, or the name in a line
    // of another level, would not tell the player which file was damaged.
    for (auto& line : log.lines) named |= line.level == engine::LogLevel::Error && line.text.find("zindoLarkQuarrow.zlk") != std::string::npos;
    EXPECT_TRUE(named);
}

// Only a missing file is "no file". A save that is there but cannot be read may hold the player's
// cash: it is left exactly as it is, never written over, and play goes on from a record in memory.
TEST_F(SaveSystemTest, ASaveThatCannotBeReadIsNeverWrittenOver) {
    // The suffix is joined to the folder's own name, so this file lies beside the data folder and
    // not in it. It therefore has to be removed separately at the end.
    const fs::path outside = dataDir.string() + "-outside.zlk";
    struct Case { const char* shape; std::function<void()> plant; const char* says; };
    const Case cases[] = {
        {"a link", [&] {
             // The link leads to a readable save with 1234 cash. Following it while loading would
             // show in Data(), and following it while saving would change the outside bytes.
             Put(outside, engine::serial::Serialize(SaveData{1234, false, 5, 2}));
             fs::create_symlink(outside, SavePath());
         }, "it is a link"},
        {"a folder", [&] { fs::create_directories(SavePath() / "inside"); }, "it is a folder"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(SavePath().c_str(), 0600), 0); }, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        Restart();
        // The name has to be free before planting: making a link or a pipe fails when something
        // already stands there.
        fs::remove_all(SavePath());
        c.plant();
        // symlink_status looks at the entry itself; status would follow the link and report the
        // regular file behind it.
        const auto kind = fs::symlink_status(SavePath()).type();
        const auto outsideBytes = Bytes(outside);
        engine::LogCapture log;
        // Opening a pipe that has no writer for reading normally blocks, so the kind of the entry
        // has to be found out before it is opened, or this line would hang.
        SaveSystem& save = SaveSystem::Instance();
        EXPECT_EQ(save.Data(), SaveData{});
        EXPECT_TRUE(log.Contains(c.says)) << ::testing::PrintToString(log.Texts());
        EXPECT_FALSE(log.Contains("kept as"));
        save.data.cash = 7;
        save.SaveGame();
        EXPECT_EQ(fs::symlink_status(SavePath()).type(), kind);
        EXPECT_EQ(Bytes(outside), outsideBytes);
        // The status is taken without following links, so a link moved aside would be noticed even
        // if its target were gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(SavePath().string() + ".damaged")));
        fs::remove_all(SavePath());
    }
    fs::remove(outside);
}

// Damaged saves are each kept under a number of their own; a file past the size a save can have
// is taken for damage without being read whole.
TEST_F(SaveSystemTest, EveryDamagedSaveIsKeptAndAnOversizedOneIsNotRead) {
    // The two contents differ so that the names can be told apart: the first damaged file takes
    // ".damaged", and the second must not replace it but takes ".damaged.2".
    const std::vector<uint8_t> first{1, 2, 3}, second{4, 5, 6};
    for (const auto& bytes : {first, second}) {
        Restart();
        Put(SavePath(), bytes);
        SaveSystem::Instance();
        EXPECT_EQ(StoredRecord(), SaveData{});
    }
    EXPECT_EQ(Bytes(SavePath().string() + ".damaged"), first);
    EXPECT_EQ(Bytes(SavePath().string() + ".damaged.2"), second);

    Restart();
    // The file still starts with the good record written in the last round, and growing it only
    // adds zero bytes. One byte over the limit, 1048577 in total, its size alone makes it count as
    // damaged.
    fs::resize_file(SavePath(), SaveSystem::kMaxFileBytes + 1);
    engine::LogCapture log;
    SaveSystem::Instance();
    EXPECT_TRUE(log.Contains("it is larger than 1048576 bytes; kept as zindoLarkQuarrow.zlk.damaged.3"))
        << ::testing::PrintToString(log.Texts());
    EXPECT_EQ(StoredRecord(), SaveData{});
}

// A save that cannot be written costs nothing but the file: the record lives in memory, the
// next save tries again, and the log claims no copy that was never made.
TEST_F(SaveSystemTest, ASaveThatCannotBeWrittenKeepsTheRecordInMemory) {
    Restart();
    fs::remove(SavePath());
    // The fault is set before the instance exists, so the very first write, the one that creates
    // the file, already fails as on a full disk.
    engine::files::SetWriteFaultForTests(ENOSPC);
    engine::LogCapture log;
    // A pointer is needed because ASSERT_NO_THROW runs its statement in a block of its own, where
    // a reference bound to the instance could not be used afterwards.
    SaveSystem* save = nullptr;
    ASSERT_NO_THROW(save = &SaveSystem::Instance());
    save->data.cash = 999;
    EXPECT_NO_THROW(save->SaveGame());
    EXPECT_FALSE(log.Contains("kept as"));
    EXPECT_TRUE(log.Contains("the save cannot be written"));
    EXPECT_FALSE(fs::exists(SavePath()));
    // Zero clears the fault, so that writes in later tests succeed again.
    engine::files::SetWriteFaultForTests(0);
}

TEST_F(SaveSystemTest, CashHoldsAtTheEndsOfItsRange) {
    CashManager& cash = CashManager::Instance();
    // The new record already holds 400, so adding the largest int would overflow; the sum is held
    // at 2147483647 instead.
    cash.AddCash(std::numeric_limits<int>::max());
    EXPECT_EQ(cash.Cash(), std::numeric_limits<int>::max());
    // Cash may go below zero. The first spend leaves 0, the second -2147483647, and the third
    // would pass the lower end and is held at -2147483648.
    cash.SpendCash(std::numeric_limits<int>::max());
    cash.SpendCash(std::numeric_limits<int>::max());
    cash.SpendCash(std::numeric_limits<int>::max());
    EXPECT_EQ(cash.Cash(), std::numeric_limits<int>::min());
    EXPECT_EQ(SaveSystem::Instance().Data().cash, std::numeric_limits<int>::min());
}

TEST_F(SaveSystemTest, InstanceFindsTheSceneOnesOrMakesOneAndAgainAfterASceneChange) {
    // The component is placed before anyone asks for the instance, so Instance() has to find it in
    // the scene and not create a second one.
    auto& placed = engine::GameObject::Create("Placed").AddComponent<SaveSystem>();
    EXPECT_EQ(&SaveSystem::Instance(), &placed);
    EXPECT_EQ(&SaveSystem::Instance(), &placed);
    placed.data.cash = 999;
    placed.SaveGame();

    engine::SceneManager::LoadScene(1);
    // The scene change takes effect during the step. Only then is the old component destroyed and
    // the static reference false, so that Instance() has to make a new one.
    Step();
    ASSERT_FALSE(SaveSystem::instance) << "the old one went with its scene";
    SaveSystem& made = SaveSystem::Instance();
    EXPECT_EQ(made.gameObject().name, "SaveSystem");
    EXPECT_EQ(made.Data().cash, 999) << "the new one reads the file again";
    EXPECT_EQ(world->scene().FindObjectsOfType<SaveSystem>().size(), 1u);
}

TEST_F(SaveSystemTest, GetSaveNamesListsTheSaveFilesInReverseOrder) {
    SaveSystem& save = SaveSystem::Instance();
    // The ending decides what is listed. A name ending in ".zlk.~tmp", as the temporary file of a
    // save has, is left out, so a leftover is not offered as a save.
    for (const char* name : {"a.zlk", "b.zlk", "notes.txt", "c.zlk.~tmp"}) Put(dataDir / name, {1});
    // A folder with the right ending checks that the entry must also be a file.
    fs::create_directory(dataDir / "folder.zlk");
    EXPECT_EQ(save.GetSaveNames(), (std::vector<std::string>{"zindoLarkQuarrow.zlk", "b.zlk", "a.zlk"}));
}

TEST_F(SaveSystemTest, DeleteSaveFileDeletesANameInTheDataFolderOrItsOwnFile) {
    SaveSystem& save = SaveSystem::Instance();
    Put(dataDir / "a.zlk", {1});
    save.DeleteSaveFile("a.zlk");
    EXPECT_FALSE(fs::exists(dataDir / "a.zlk"));
    save.DeleteSaveFile("missing.zlk");   // nothing there: nothing to do
    // Without a name the call deletes the system's own save, which Instance() wrote at the start
    // of the test.
    save.DeleteSaveFile();
    EXPECT_FALSE(fs::exists(SavePath()));
}

TEST_F(SaveSystemTest, DeleteSaveFileRefusesNamesThatReachOutsideTheDataFolder) {
    SaveSystem& save = SaveSystem::Instance();
    // Files a hostile name could reach: one beside the data folder, one below it.
    const fs::path outside = dataDir.parent_path() / (dataDir.filename().string() + "-outside.zlk");
    Put(outside, {7});
    fs::create_directory(dataDir / "sub");
    Put(dataDir / "sub" / "x.zlk", {7});
    fs::create_symlink(outside, dataDir / "link.zlk");
    const std::string outsideName = outside.filename().string();
    // The list holds steps upward with either slash, names inside a subfolder, an absolute path,
    // empty and dot names, a link and a folder. The explicit length 11 keeps the text behind the
    // null character; without it the string would end there and be the harmless "x.zlk".
    const std::vector<std::string> names = {
        "../" + outsideName, "..\\" + outsideName, "..", "sub/x.zlk", "sub\\x.zlk", std::string("x.zlk\0/../y", 11),
        outside.string(), "", ".", "link.zlk", "sub",
    };
    for (const std::string& name : names) {
        // A refused name throws, unlike a name that is merely missing, which passes quietly in the
        // test above.
        EXPECT_THROW(save.DeleteSaveFile(name), std::invalid_argument) << name;
    }
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(dataDir / "sub" / "x.zlk"));
    // The link itself is checked, since exists would follow it and answer for the outside file.
    EXPECT_TRUE(fs::is_symlink(dataDir / "link.zlk"));
    EXPECT_TRUE(fs::exists(SavePath()));
    fs::remove(outside);
}

// ---- against the .NET runtime's own formatter (Mono's)

const char* kPeerSource = R"cs(
using System;
using System.IO;
using System.Runtime.Serialization.Formatters.Binary;

[Serializable] public class SaveData {
    public int cash = 400;
    public bool newGame = true;
    public int actualLevelNumber = 1;
    public int lastLevelIndex = 0;
}

static class Peer {
    static int Main(string[] args) {
        string path = Path.Combine(args[1], "zindoLarkQuarrow.zlk");
        if (args[0] == "write") {
            var d = new SaveData { cash = -5, newGame = false, actualLevelNumber = 12, lastLevelIndex = 3 };
            using (var f = File.Create(path)) new BinaryFormatter().Serialize(f, d);
            return 0;
        }
        SaveData r;
        using (var f = File.OpenRead(path)) r = (SaveData)new BinaryFormatter().Deserialize(f);
        Console.WriteLine(r.cash + " " + r.newGame + " " + r.actualLevelNumber + " " + r.lastLevelIndex);
        return 0;
    }
}
)cs";

class SaveMonoPeer : public KitTest {
protected:
    // The peer is shared by the tests of the suite: it is made once before the first and released
    // after the last.
    static inline std::unique_ptr<test_support::DotNetPeer> peer;

    static void SetUpTestSuite() { peer = std::make_unique<test_support::DotNetPeer>(kPeerSource); }
    static void TearDownTestSuite() { peer.reset(); }

    void SetUp() override {
        KitTest::SetUp();
        test_support::RequirePeer(*peer);
    }

    std::string Peer(const std::string& mode) {
        int status = 0;
        // The mode and the folder arrive as args[0] and args[1], and the peer adds the file name
        // itself. The folder is quoted so that it stays one argument.
        std::string out = peer->Run(mode + " " + Quote(dataDir), &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
};

TEST_F(SaveMonoPeer, TheRuntimesSaveLoadsHereByteForByte) {
    // The peer writes before the first Instance(), so the instance loads the runtime's file and
    // does not create its own. The four values all differ from the defaults, so a field that was
    // not read would show.
    Peer("write");
    const SaveData expected{-5, false, 12, 3};
    EXPECT_EQ(Bytes(SavePath()), engine::serial::Serialize(expected));
    EXPECT_EQ(SaveSystem::Instance().Data(), expected);
}

TEST_F(SaveMonoPeer, OurSaveLoadsInTheRuntime) {
    SaveSystem& save = SaveSystem::Instance();
    // The first read is of the file made by the fresh start. "True" and "False" are the runtime's
    // spelling of a boolean.
    EXPECT_EQ(Peer("read"), "400 True 1 0\n");
    save.data = {2147483647, false, 42, 2};
    save.SaveGame();
    EXPECT_EQ(Peer("read"), "2147483647 False 42 2\n");
}

}
}
