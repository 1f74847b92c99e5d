/*
 * Stores a grid as the player's progress, loads the upgrade scene and checks what the grid does
 * with it. StoreGrid and StoreFlags have to come before Load, because the scene's first frame
 * fills the cells from those records; blocks are then dragged with scripted touches or the grid is
 * called directly, and GridValues is compared by cell number. Cells 0 to 9 are plain and 10 to 14
 * are the main row, so main position p is cell 10 + p. Tests with a case table call SetUp and
 * TearDown in each pass, on top of GoogleTest's own calls, so both must bear running twice in a
 * row.
 */
#include "UpgradeFixture.h"

#include "upgrade/GridGenerator.h"

#include "content/ColorLibraryHolder.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TextLabel.h"

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/fx/ParticleEffect.h"
#include "engine/input/Input.h"

namespace upgrade_test {
namespace {

// GridValues gives 0 for a cell without a block, so this is what an empty grid of three rows of
// five compares equal to.
const Values kEmpty(15, 0);

}

TEST_F(UpgradeTest, GeneratorLaysOutFifteenNamedCellsWithTheLastRowAsMainCells) {
    Load();
    auto& generator = *scene().FindObjectOfType<Quarrow::MetaUpgrade::GridGenerator>();
    // Run once on the loaded grid and once after a rebuild. An ASSERT that fails in here leaves
    // the lambda, not the test, so the checks after the call still run.
    auto check = [&] {
        auto cells = generator.GetComponentsInChildren<CellHolder>(true);
        ASSERT_EQ(cells.size(), 15u);
        ASSERT_EQ(generator.transform().childCount(), 1) << "one holder object with the whole grid";
        for (int k = 0; k < 15; ++k) {
            EXPECT_EQ(cells[size_t(k)]->gameObject().name, std::to_string(k));
            EXPECT_EQ(cells[size_t(k)]->GetComponent<MainCellHolder>() != nullptr, k >= 10) << "cell " << k;
            // Cells are numbered row by row. Cell 7 is row 1, column 2, so it belongs at x = 2 *
            // spaceBetweenCellsX and z = 0.5 + spaceBetweenCellsY; the Y spacing runs along z and
            // the height stays 1.
            int r = k / 5, c = k % 5;
            engine::vec3 expected(generator.spaceBetweenCellsX * float(c), 1.0f, 0.5f + generator.spaceBetweenCellsY * float(r));
            EXPECT_LT(glm::distance(cells[size_t(k)]->transform().localPosition(), expected), 1e-5f) << "cell " << k;
        }
    };
    check();
    // The main cells are in both lists: allCells holds the fifteen and mainCells repeats the last
    // five.
    EXPECT_EQ(grid().allCells.size(), 15u);
    EXPECT_EQ(grid().mainCells.size(), 5u);
    generator.CreateGrid();
    check();  // a second build replaces the first
}

TEST_F(UpgradeTest, GeneratorBuildsWhenItWakesOnlyIfItsGridIsIncomplete) {
    // Returns the object still switched off, so the caller decides when it wakes. It is switched
    // off before the component is added, which lets the template and the 2 by 2 size be in place
    // by the time SetActive(true) wakes the generator.
    auto makeGenerator = [](bool built) -> engine::GameObject& {
        auto& go = engine::GameObject::Create("Generator");
        go.SetActive(false);  // not awake yet
        auto& generator = go.AddComponent<Quarrow::MetaUpgrade::GridGenerator>();
        generator.cellHolder = Quarrow::Scenes::CellTemplate();
        generator.width = 2;
        generator.height = 2;
        if (built) generator.CreateGrid();
        return go;
    };
    engine::GameObject& bare = makeGenerator(false);
    bare.SetActive(true);
    EXPECT_EQ(bare.GetComponentsInChildren<CellHolder>(true).size(), 4u);
    EXPECT_EQ(bare.GetComponentsInChildren<MainCellHolder>(true).size(), 2u);

    // A finished build holds one tilted holder with the cells, not width x height children.
    engine::GameObject& built = makeGenerator(true);
    // A rebuild would also end with four cells, so the count alone cannot tell. The Ref goes false
    // once its cell is destroyed, which separates an untouched grid from a replaced one.
    engine::Ref<CellHolder> first(built.GetComponentsInChildren<CellHolder>(true).at(0));
    built.SetActive(true);
    EXPECT_TRUE(first) << "a complete grid is not built again";
    EXPECT_EQ(built.GetComponentsInChildren<CellHolder>(true).size(), 4u);
}

TEST_F(UpgradeTest, BlockShowsItsValueAndTheSchemeColourInSlotOne) {
    StoreGrid(With({{0, 2}}));
    Load();
    CellObjectHolder& block = *cell(0).MyObject();
    auto colours = Quarrow::MetaUpgrade::ColorLibraryHolder::instance->colorSo;
    ASSERT_TRUE(colours);
    for (int value : {2, 4, 8, 16, 32, 64}) {
        block.SetValue(value);
        EXPECT_EQ(block.myText->text, std::to_string(value));
        // Slot 1 is the second material, so the size is asserted first; indexing a shorter list
        // would read past its end.
        ASSERT_GE(block.myMesh->sharedMaterials.size(), 2u);
        EXPECT_EQ(block.myMesh->sharedMaterials[1], colours->GetMaterialByModifier(value, 0)) << value;
    }

    // A value the scheme lacks keeps the material it had and says so; so does a scene without
    // the colour library.
    engine::MaterialPtr before = block.myMesh->sharedMaterials[1];
    {
        // Captures the log until the end of this block, so the single error counted is the one for
        // 128. The material kept is that of 64, the last value set in the loop.
        engine::LogCapture log;
        block.SetValue(128);
        EXPECT_EQ(block.myText->text, "128");
        EXPECT_EQ(block.myMesh->sharedMaterials[1], before);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, engine::LogLevel::Error);
        EXPECT_NE(log.lines[0].text.find("128"), std::string::npos);
    }
    // With the library gone even 4, which got its own colour in the loop, leaves the material
    // alone, while the text still changes. The text must not depend on finding a colour.
    engine::Object::DestroyImmediate(Quarrow::MetaUpgrade::ColorLibraryHolder::instance->gameObject());
    block.SetValue(4);
    EXPECT_EQ(block.myText->text, "4");
    EXPECT_EQ(block.myMesh->sharedMaterials[1], before);
}

// SaveAll writes 1 for an empty cell, so loading has to treat 1 like 0. Cells past the end of a
// short record are empty too: {2, 0, 4} fills cells 0 and 2 and leaves 3 to 14 bare.
TEST_F(UpgradeTest, LoadTreatsStoredValuesBelowTwoAsEmptyCells) {
    struct Case { const char* what; Values stored; Values expected; };
    for (const Case& c : {
             Case{"values 0 and 1", {0, 1, 2, 4, 1, 0, 8, 16, 32, 64, 1, 1, 2, 1, 0},
                  {0, 0, 2, 4, 0, 0, 8, 16, 32, 64, 0, 0, 2, 0, 0}},
             Case{"a short record", {2, 0, 4}, With({{0, 2}, {2, 4}})},
             Case{"no record", {}, kEmpty},
         }) {
        SetUp();
        StoreGrid(c.stored);
        Load();
        EXPECT_EQ(GridValues(), c.expected) << c.what;
        // Counts the block objects in the scene, not just the cell values, so a block that no cell
        // owns would show up. The first case expects seven.
        EXPECT_EQ(BlockCount(), int(std::count_if(c.expected.begin(), c.expected.end(), [](int v) { return v > 0; }))) << c.what;
        ExpectBlocksSeated();
        TearDown();
    }
}

// The outcome depends on the target cell: empty takes the block, an equal value below 64 doubles
// and empties the source, and a different value trades places. 64 is the top value, so two of them
// trade places as well instead of making 128.
TEST_F(UpgradeTest, ReleasingABlockMovesSwapsMergesOrReturnsIt) {
    struct Case { const char* what; Values before; int from, to; Values after; };
    for (const Case& c : {
             Case{"onto an empty cell", With({{0, 2}}), 0, 6, With({{6, 2}})},
             Case{"two 32s merge", With({{3, 32}, {4, 32}}), 3, 4, With({{4, 64}})},
             Case{"two 2s merge", With({{0, 2}, {14, 2}}), 0, 14, With({{14, 4}})},
             Case{"two 64s change places", With({{0, 64}, {1, 64}}), 0, 1, With({{0, 64}, {1, 64}})},
             Case{"a 4 on an 8 changes places", With({{7, 4}, {12, 8}}), 7, 12, With({{7, 8}, {12, 4}})},
             Case{"over its own cell", With({{5, 16}}), 5, 5, With({{5, 16}})},
         }) {
        SetUp();
        StoreGrid(c.before);
        Load();
        Drag(c.from, c.to);
        EXPECT_EQ(GridValues(), c.after) << c.what;
        // The grid must forget both the held block and its cell after a release, whatever the
        // outcome, or the next touch would start from stale state.
        EXPECT_FALSE(grid().currentObject) << c.what;
        EXPECT_FALSE(grid().selectedCell) << c.what;
        world->Step();
        EXPECT_EQ(BlockCount(), int(std::count_if(c.after.begin(), c.after.end(), [](int v) { return v > 0; }))) << c.what;
        ExpectBlocksSeated();
        TearDown();
    }
}

TEST_F(UpgradeTest, ReleasingOverNothingPutsTheBlockBackAtOnce) {
    StoreGrid(With({{0, 2}, {1, 4}}));
    Load();
    // Over cell 1 first, then off the grid into the sky before the finger lifts.
    world->TouchDown(ScreenOf(0));
    world->Step();
    world->TouchMove(ScreenOf(1));
    world->Step(3);
    // Makes sure cell 1 really was remembered before the finger leaves the grid. If the release
    // still used it, the 2 and the 4 would trade places and the grid check below would fail.
    EXPECT_EQ(grid().secondCellUnderFinger.get(), &cell(1));
    world->TouchMove(engine::vec2(20.0f, float(engine::Screen::height()) - 20.0f));
    world->Step(3);
    world->TouchUp(engine::vec2(20.0f, float(engine::Screen::height()) - 20.0f));
    // A single frame follows the release, so the block has to be back at its spawn point at once;
    // a glide home would still be under way when ExpectBlocksSeated runs.
    world->Step();
    EXPECT_EQ(GridValues(), With({{0, 2}, {1, 4}}));
    ExpectBlocksSeated();
}

TEST_F(UpgradeTest, HeldBlockGlidesToTheCellUnderTheFinger) {
    StoreGrid(With({{0, 2}}));
    Load();
    world->TouchDown(ScreenOf(0));
    world->Step();
    ASSERT_TRUE(grid().currentObject);
    engine::Transform& block = grid().currentObject->transform();
    const float start = glm::distance(block.position(), cell(2).SpawnPoint());
    world->TouchMove(ScreenOf(2));
    // Every frame starts a new 0.05 s move from where the block is, so at 60 frames a second it
    // closes a third of the remaining gap each frame: it follows the finger without lagging.
    float last = start;
    for (int f = 0; f < 12; ++f) {
        world->Step();
        float now = glm::distance(block.position(), cell(2).SpawnPoint());
        EXPECT_LT(now, last) << "frame " << f;
        last = now;
    }
    // Twelve frames that each leave two thirds of the gap give (2/3)^12, about 0.008 of the start
    // distance, well under the 0.02 allowed.
    EXPECT_LT(last, 0.02f * start);
    EXPECT_EQ(block.parent(), &cell(0).transform()) << "still cell 0's until it is dropped";
}

TEST_F(UpgradeTest, MergePlaysTheEffectAboveTheCellAndRemovesTheDraggedBlock) {
    StoreGrid(With({{0, 8}, {1, 8}}));
    Load();
    CellObjectHolder* dragged = cell(0).MyObject();
    // Taken before the drag because the raw pointer dangles once the merge destroys the block;
    // after that only the Ref may be asked.
    engine::Ref<CellObjectHolder> ref(dragged);
    Drag(0, 1);
    EXPECT_FALSE(ref) << "the dragged block is gone at the end of the drop's frame";
    EXPECT_FALSE(cell(0).MyObject());
    auto effects = scene().FindObjectsOfType<engine::ParticleEffect>();
    ASSERT_EQ(effects.size(), 1u);
    // The effect belongs to the receiving cell, 1.5 units above it, and the next check wants it
    // without a parent, so it is not tied to the cell or to either block.
    EXPECT_LT(glm::distance(effects[0]->transform().position(), cell(1).transform().position() + engine::vec3(0, 1.5f, 0)), 1e-4f);
    EXPECT_EQ(effects[0]->transform().parent(), nullptr);
}

TEST_F(UpgradeTest, DraggingOutOfAMainCellClearsItsFlagExceptForTheMiddleOne) {
    // Each main position in turn, dropped on an empty cell and (by a swap) on a full one.
    for (bool swap : {false, true})
        for (int p = 0; p < 5; ++p) {
            SetUp();
            Values before = With({{10 + p, 4}});
            // A 2 in the target against the dragged 4 forces a swap; equal values would merge and
            // leave the main cell empty.
            if (swap) before[0] = 2;
            StoreGrid(before);
            StoreFlags({true, true, true, true, true});
            Load();
            ASSERT_TRUE(muzzle(p).canShoot);
            Drag(10 + p, 0);
            // The swap does not change the answer: the main cell gets the 2 in return, yet its
            // flag stays cleared. The middle position, cell 12, keeps its flag even when it is
            // left empty.
            EXPECT_EQ(muzzle(p).canShoot, p == 2) << "main position " << p << (swap ? " (swap)" : "");
            EXPECT_EQ(cell(10 + p).MyObject() != nullptr, swap);
            TearDown();
        }
}

TEST_F(UpgradeTest, DroppingOrBuyingIntoAnEmptyMainCellSetsItsFlag) {
    StoreGrid(With({{0, 2}}));
    StoreFlags({false, false, false, false, false});
    Load();
    // Cell 14 is main position 4, and its flag was stored as false, so a true one can only come
    // from the drop.
    Drag(0, 14);
    EXPECT_TRUE(muzzle(4).canShoot);

    // Fill everything but main position 1: the bought block must land there.
    for (int k = 0; k < 15; ++k)
        if (k != 11 && !cell(k).MyObject()) cell(k).Spawn(grid().cellObjectTemplate, 8);
    EXPECT_FALSE(muzzle(1).canShoot);
    // Cell 14 holds a 2 that a full grid would have upgraded. The free cell has to be used first,
    // so cell 11 ends up with a new 2.
    EXPECT_TRUE(grid().SpawnNew(2));
    EXPECT_TRUE(muzzle(1).canShoot);
    EXPECT_EQ(cell(11).MyObject()->Value(), 2);
}

// With no free cell, SpawnNew(2) raises an existing 2 to 4 and returns true. When there is no 2,
// or the new block is a 64, it returns false and must leave the grid as it was, because the caller
// charges coins by that answer.
TEST_F(UpgradeTest, SpawnNewOnAFullGrid) {
    struct Case { const char* what; int value; Values before; bool added; Values after; };
    Values full(15, 8);
    Values oneTwo = full;
    oneTwo[6] = 2;
    Values upgraded = full;
    upgraded[6] = 4;
    for (const Case& c : {
             Case{"a 2 with a block of 2", 2, oneTwo, true, upgraded},
             Case{"a 2 without a block of 2", 2, full, false, full},
             Case{"a 64 with a block of 2", 64, oneTwo, false, oneTwo},
         }) {
        SetUp();
        StoreGrid(c.before);
        Load();
        EXPECT_EQ(grid().SpawnNew(c.value), c.added) << c.what;
        EXPECT_EQ(GridValues(), c.after) << c.what;
        TearDown();
    }
}

TEST_F(UpgradeTest, DevelopmentKeysAddBlocksEveryFrameThenUpgradeTwos) {
    StoreGrid(With({{0, 64}}));
    Load();
    // The key goes down from the next frame and stays down until the release further on, so each
    // Step in between adds or upgrades one block.
    world->input().Key(world->frame() + 1, engine::KeyCode::S, true);
    world->Step(14);
    EXPECT_EQ(GridValues(), Values({64, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2})) << "one new 2 in every frame";
    world->Step(3);
    Values v = GridValues();
    EXPECT_EQ(std::count(v.begin(), v.end(), 4), 3) << "a full grid turns one 2 into a 4 each frame";
    // Three of the fourteen 2s are already 4s, so eleven frames finish the rest and the other nine
    // must change nothing: 4s are not upgraded and the 64 stays.
    world->Step(20);
    v = GridValues();
    EXPECT_EQ(std::count(v.begin(), v.end(), 2), 0);
    EXPECT_EQ(std::count(v.begin(), v.end(), 4), 14);
    world->input().Key(world->frame() + 1, engine::KeyCode::S, false);
    world->Step();

    SetUp();
    Load();
    world->input().Key(world->frame() + 1, engine::KeyCode::H, true);
    // Fifteen frames fill the new grid with 64s; the five left over find it full and must not
    // alter it.
    world->Step(20);
    EXPECT_EQ(GridValues(), Values(15, 64));
}

TEST_F(UpgradeTest, SaveStoresEveryCellInOrderAndTheMainRow) {
    StoreGrid(With({{1, 2}, {10, 16}, {13, 4}}));
    Load();
    grid().SaveAll();

    // Reads the record by its key instead of through UserData, so this checks what was stored. A
    // missing record gives the null default and stops the test at the assert.
    auto cells = Palvane::User::Prefs::UserPrefs::Load<std::shared_ptr<MetaMuzzleCell>>("meta-cells", nullptr);
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->dataList.size(), 15u);
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(cells->dataList[size_t(k)].cellId, k);
        int expected = k == 1 ? 2 : k == 10 ? 16 : k == 13 ? 4 : 1;
        EXPECT_EQ(cells->dataList[size_t(k)].modifier, expected) << "cell " << k;
    }
    auto main = Palvane::User::Prefs::UserPrefs::Load<std::shared_ptr<MetaMuzzleMainCell>>("meta", nullptr);
    ASSERT_TRUE(main);
    // The main row repeats cells 10 to 14 in order, with 1 for an empty one, so 16 in cell 10 and
    // 4 in cell 13 become entries 0 and 3.
    EXPECT_EQ(main->metaMuzzles, (std::vector<int32_t>{16, 1, 1, 4, 1}));
    // Occupied cells fire; empty ones keep a new record's flags (false, true, true, true, false).
    EXPECT_EQ(main->canShoot, (std::vector<bool>{true, true, true, true, false}));
}

TEST_F(UpgradeTest, LeavingTheSceneStoresTheGridItLeaves) {
    StoreGrid(With({{0, 2}, {1, 2}, {12, 4}}));
    Load();
    Drag(0, 1);   // a 4 in cell 1
    Drag(12, 14); // the 4 of the middle main cell moves to main position 4
    world->LoadScene(kEmptyScene);
    auto cells = UserData::MetaMuzzleCell().Value();
    ASSERT_EQ(cells->dataList.size(), 15u);
    EXPECT_EQ(cells->dataList[1].modifier, 4);
    EXPECT_EQ(cells->dataList[0].modifier, 1);
    EXPECT_EQ(cells->dataList[14].modifier, 4);
    EXPECT_EQ(UserData::MetaMuzzles().Value()->metaMuzzles, (std::vector<int32_t>{1, 1, 1, 1, 4}));

    // The next visit finds the same grid; closing the application stores it too.
    Load();
    EXPECT_EQ(GridValues(), With({{1, 4}, {14, 4}}));
    Drag(1, 14);  // 4 on 4: an 8 in main position 4
    // The scene is still loaded here, so the merged 8 can reach the record only through the quit
    // notice, not through leaving the scene.
    world->engine().NotifyQuit();
    EXPECT_EQ(UserData::MetaMuzzleCell().Value()->dataList[14].modifier, 8);
    EXPECT_EQ(UserData::MetaMuzzleCell().Value()->dataList[1].modifier, 1);
}

TEST_F(UpgradeTest, AGridThatNeverStartedStoresNothing) {
    StoreGrid(With({{3, 8}}));
    // Calls LoadScene without the Step that Load adds, so the cells have not been filled from the
    // record. Saving them now would overwrite the stored 8 in cell 3 with the 1 of an empty cell.
    world->LoadScene(Quarrow::Scenes::kUpgradeSceneIndex);
    world->LoadScene(kEmptyScene);  // gone before its first frame
    EXPECT_EQ(UserData::MetaMuzzleCell().Value()->dataList.size(), 15u);
    EXPECT_EQ(UserData::MetaMuzzleCell().Value()->dataList[3].modifier, 8);
}

}
