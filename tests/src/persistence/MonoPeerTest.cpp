// Our preference files against the .NET runtime's own formatter (Mono's): the classes below are the
// game's stored classes as the runtime sees them, in a library named Quarrow. The peer writes files
// that we load, and reads files that we save, and both sides compare values.
#include "PrefsFixture.h"
#include "persistence/MetaMuzzleCell.h"
#include "persistence/MetaMuzzleMainCell.h"
#include "support/DotNetPeer.h"
#include "support/Shell.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <unistd.h>
#include <memory>

namespace {
using namespace prefs_test;
using Palvane::User::Prefs::UserPrefs;
using Quarrow::User::Data::MetaMuzzleCell;
using Quarrow::User::Data::MetaMuzzleCellPtr;
using Quarrow::User::Data::MetaMuzzleMainCell;
using Quarrow::User::Data::MetaMuzzleMainCellPtr;

// The C# program run by the peer. args[0] is the mode and args[1] the folder: "write" leaves five
// files there, and any other mode reads six and prints one line for each. The formatter stores
// class and field names in the file, so the namespace, class and field names here must stay equal
// to those our serializer uses. Changing a value or a printed format means changing the matching
// C++ expectations below.
const char* kPeerSource = R"cs(
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.Serialization.Formatters.Binary;

namespace Quarrow.User.Data {
    [Serializable] public class MetaMuzzleMainCell {
        public int[] metaMuzzles = {0, 2, 4, 2, 0};
        public bool[] canShoot = {false, true, true, true, false};
    }
    [Serializable] public class MetaMuzzleCell {
        public List<Data> dataList = new List<Data>();
        [Serializable] public struct Data { public int modifier; public int cellId; }
    }
}

static class Peer {
    static void Write(string path, object value) {
        using (var f = File.Create(path)) new BinaryFormatter().Serialize(f, value);
    }
    static object Read(string path) {
        using (var f = File.OpenRead(path)) return new BinaryFormatter().Deserialize(f);
    }
    static string Grid(Quarrow.User.Data.MetaMuzzleCell g) {
        return g.dataList.Count + " " + string.Join(" ", g.dataList.Select(d => d.modifier + ":" + d.cellId));
    }
    static int Main(string[] args) {
        string dir = args[1];
        if (args[0] == "write") {
            Write(Path.Combine(dir, "coins.int32"), -123456789);
            Write(Path.Combine(dir, "first.boolean"), true);
            var row = new Quarrow.User.Data.MetaMuzzleMainCell();
            row.metaMuzzles = new[] {1, 64, 8, 16, 2};
            row.canShoot = new[] {true, false, true, false, true};
            Write(Path.Combine(dir, "meta.metamuzzlemaincell"), row);
            var grid = new Quarrow.User.Data.MetaMuzzleCell();
            for (int i = 0; i < 15; i++)
                grid.dataList.Add(new Quarrow.User.Data.MetaMuzzleCell.Data { modifier = i % 3 == 0 ? 1 : 2 << (i % 6), cellId = i });
            Write(Path.Combine(dir, "meta-cells.metamuzzlecell"), grid);
            Write(Path.Combine(dir, "empty.metamuzzlecell"), new Quarrow.User.Data.MetaMuzzleCell());
            return 0;
        }
        Console.WriteLine("int32 " + (int)Read(Path.Combine(dir, "coins.int32")));
        Console.WriteLine("boolean " + (bool)Read(Path.Combine(dir, "first.boolean")));
        var main = (Quarrow.User.Data.MetaMuzzleMainCell)Read(Path.Combine(dir, "meta.metamuzzlemaincell"));
        Console.WriteLine("main " + string.Join(",", main.metaMuzzles) + " " + string.Join(",", main.canShoot));
        Console.WriteLine("grid " + Grid((Quarrow.User.Data.MetaMuzzleCell)Read(Path.Combine(dir, "meta-cells.metamuzzlecell"))));
        Console.WriteLine("empty " + Grid((Quarrow.User.Data.MetaMuzzleCell)Read(Path.Combine(dir, "empty.metamuzzlecell"))));
        // A list grown by the runtime itself, with spare capacity, read back after our round trip.
        var grown = (Quarrow.User.Data.MetaMuzzleCell)Read(Path.Combine(dir, "grown.metamuzzlecell"));
        grown.dataList.Add(new Quarrow.User.Data.MetaMuzzleCell.Data { modifier = 64, cellId = 99 });
        Console.WriteLine("grown " + Grid(grown));
        return 0;
    }
}
)cs";

// The values the peer writes.
const std::vector<int32_t> kPeerRow = {1, 64, 8, 16, 2};
// Must repeat row.canShoot of the peer source, as kPeerRow repeats row.metaMuzzles.
const std::vector<bool> kPeerShoot = {true, false, true, false, true};
// Same formula as the loop in the peer source, so change both together. Multiples of 3 give 1 and
// the rest give 2 << (i % 6): index 1 gives 4, index 2 gives 8, index 5 gives 64.
std::vector<MetaMuzzleCell::Data> PeerGrid() {
    std::vector<MetaMuzzleCell::Data> g;
    for (int i = 0; i < 15; ++i) g.push_back({i % 3 == 0 ? 1 : 2 << (i % 6), i});
    return g;
}

using test_support::OnPath;
using test_support::Quote;
using test_support::RunShell;

// Shared by the live peer test and the stored fixtures, so both must hold the same values. Loading
// goes through the store, which has to be initialised on the folder already. A failed ASSERT
// leaves only this function; the calling test runs on.
void ExpectPeerValues(const fs::path& prefsDir) {
    (void)prefsDir;
    EXPECT_EQ(UserPrefs::Load<int32_t>("coins", 0), -123456789);
    EXPECT_TRUE(UserPrefs::Load<bool>("first", false));
    auto row = UserPrefs::Load<MetaMuzzleMainCellPtr>("meta", nullptr);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->metaMuzzles, kPeerRow);
    EXPECT_EQ(row->canShoot, kPeerShoot);
    auto grid = UserPrefs::Load<MetaMuzzleCellPtr>("meta-cells", nullptr);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->dataList, PeerGrid());  // 15 entries out of the runtime's 16 slots
    auto empty = UserPrefs::Load<MetaMuzzleCellPtr>("empty", nullptr);
    // The pointer is checked apart from the list: an empty grid that was stored must come back as
    // an object, not as the nullptr default.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->dataList.empty());
}

// One peer serves the whole suite, while each test still gets its own data folder from PrefsTest.
class MonoPeer : public PrefsTest {
protected:
    static inline std::unique_ptr<test_support::DotNetPeer> peer;

    static void SetUpTestSuite() { peer = std::make_unique<test_support::DotNetPeer>(kPeerSource); }
    // Releases the peer when the suite ends rather than at static destruction.
    static void TearDownTestSuite() { peer.reset(); }

    void SetUp() override {
        // The base goes first because it creates the folder and sets prefsDir, which Peer() hands
        // to the program.
        PrefsTest::SetUp();
        test_support::RequirePeer(*peer);
    }

    // Runs the peer on this test's folder and returns its output. The path is quoted so that it
    // arrives as a single argument. A non-zero status fails the test but does not stop it, and the
    // output becomes the failure message.
    std::string Peer(const std::string& mode) {
        int status = 0;
        std::string out = peer->Run(mode + " " + Quote(prefsDir), &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
};

TEST_F(MonoPeer, FilesTheRuntimeWritesLoadHere) {
    Peer("write");
    ExpectPeerValues(prefsDir);
    // Its main row is byte for byte what we write for the same values.
    auto row = std::make_shared<MetaMuzzleMainCell>();
    row->metaMuzzles = kPeerRow;
    row->canShoot = kPeerShoot;
    EXPECT_EQ(Bytes("meta.metamuzzlemaincell"), engine::serial::Serialize<MetaMuzzleMainCellPtr>(row));
    // Plain values are compared byte for byte too; the grid is compared only by value, in
    // ExpectPeerValues.
    EXPECT_EQ(Bytes("coins.int32"), engine::serial::Serialize<int32_t>(-123456789));
    EXPECT_EQ(Bytes("first.boolean"), engine::serial::Serialize<bool>(true));
}

TEST_F(MonoPeer, FilesWeWriteLoadInTheRuntime) {
    // Gives the "grown" save below its source. The saves after that replace the peer's files, and
    // coins, first, meta and meta-cells get values unlike the peer's, so a save that left the old
    // file in place would show in the output. "grown" must be taken before meta-cells is
    // overwritten.
    Peer("write");
    // Re-save the runtime's grid (16 slots, negative ids) so the runtime reads our layout of it.
    UserPrefs::Save<MetaMuzzleCellPtr>("grown", UserPrefs::Load<MetaMuzzleCellPtr>("meta-cells", nullptr));
    // The largest int32, where the peer's own value was negative.
    UserPrefs::Save<int32_t>("coins", 2147483647);
    UserPrefs::Save<bool>("first", false);
    auto row = std::make_shared<MetaMuzzleMainCell>();
    row->metaMuzzles = {4, 1, 32, 2, 64};
    row->canShoot = {false, false, true, true, true};
    UserPrefs::Save<MetaMuzzleMainCellPtr>("meta", row);
    auto grid = std::make_shared<MetaMuzzleCell>();
    // Cells 11 and 13 get 2, cell 12 gets 4 and the rest 0, which the peer prints as 2:11 4:12
    // 2:13.
    for (int i = 0; i < 15; ++i) grid->dataList.push_back({i == 11 || i == 13 ? 2 : i == 12 ? 4 : 0, i});
    UserPrefs::Save<MetaMuzzleCellPtr>("meta-cells", grid);
    UserPrefs::Save<MetaMuzzleCellPtr>("empty", std::make_shared<MetaMuzzleCell>());

    std::ostringstream expected;
    // The text follows C# formatting: booleans print as True and False, and Grid puts a space
    // after the count even with no entries, hence "empty 0 " with its trailing space. The grown
    // count is 16 because the peer adds one entry to the 15 it reads.
    expected << "int32 2147483647\n"
             << "boolean False\n"
             << "main 4,1,32,2,64 False,False,True,True,True\n"
             << "grid 15 0:0 0:1 0:2 0:3 0:4 0:5 0:6 0:7 0:8 0:9 0:10 2:11 4:12 2:13 0:14\n"
             << "empty 0 \n"
             << "grown 16";
    // The grown file still holds the peer's grid, so its pairs start 1:0 4:1 8:2; the entry added
    // by the runtime, 64:99, comes last.
    for (auto& d : PeerGrid()) expected << ' ' << d.modifier << ':' << d.cellId;
    expected << " 64:99\n";
    EXPECT_EQ(Peer("read"), expected.str());
}

// The same files, written once by the runtime and kept in the tree: they load wherever Mono is missing.
using MonoFixtures = PrefsTest;
// Needs no peer, only the fixture folder. The files are copied because the store reads from
// prefsDir, and the originals stay untouched. copy_file throws if the target exists, so the folder
// must not already hold these names.
TEST_F(MonoFixtures, FilesTheRuntimeWroteLoadHere) {
    fs::path fixtures = fs::path(QUARROW_FIXTURE_DIR) / "persistence" / "mono";
    for (auto& e : fs::directory_iterator(fixtures)) fs::copy_file(e.path(), prefsDir / e.path().filename());
    // Adding 15 entries one by one grows a .NET list through 4 and 8 to 16 slots. Pinning the size
    // keeps a fixture without the spare slot from silently replacing this case.
    EXPECT_EQ(Bytes("meta-cells.metamuzzlecell").size(), 911u);  // 16 slots: the runtime's spare capacity
    ExpectPeerValues(prefsDir);
}

}
