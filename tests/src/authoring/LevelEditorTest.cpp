/*
 * Drives a level editor through its fixture and judges it by what ends up in the library of levels
 * or on the scene's markers. A typical test opens a library, sets the editor's public fields and
 * presses one of its methods. Pressing turns an exception into a false result with the message in
 * the session's status, while calling the method directly lets the exception out, and the error
 * tests use both ways. Loading turns a record into scene objects with markers, and saving goes the
 * other way, so edits made between the two show up in the saved record only.
 */
#include "EditorFixture.h"

#include "authoring/CrowdEditable.h"
#include "authoring/EditableObject.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"
#include "engine/path/SplinePositioner.h"
#include "obstacles/BlockHolder.h"
#include "scenes/ObstacleTemplates.h"

namespace authoring_test {
namespace {

using Quarrow::Authoring::PlacedKind;
using Quarrow::Authoring::RoadPlace;

// The expected gaps number one more than the thirties in mapSize, rounded up: 30 gives 2 gaps of
// 15, 31 gives 3 of about 10.33, and 300 gives 11. A size of 0 still yields two points, both at
// the origin.
TEST_F(EditorTest, ResizeSplineSpacesPointsAtMostThirtyApart) {
    struct Case { int mapSize; std::vector<float> z; };
    // Twelve points have eleven gaps between them, about 27.27 each, which puts the last point at
    // 300.
    const float step300 = 300.0f / 11.0f;
    std::vector<float> z300;
    for (int i = 0; i < 12; ++i) z300.push_back(step300 * float(i));
    Open({});
    for (const Case& c : {Case{0, {0.0f, 0.0f}}, Case{30, {0.0f, 15.0f, 30.0f}}, Case{31, {0.0f, 31.0f / 3.0f, 62.0f / 3.0f, 31.0f}},
                          Case{300, z300}}) {
        editor().mapSize = c.mapSize;
        editor().ResizeSpline();
        const auto& points = editor().GetMainSpline()->GetPoints();
        // Must stop the test on a mismatch, because the loop below indexes c.z by the spline's own
        // point count.
        ASSERT_EQ(points.size(), c.z.size()) << "mapSize " << c.mapSize;
        for (size_t i = 0; i < points.size(); ++i) {
            // The thirds and elevenths have no exact float value, hence the tolerance; x is
            // untouched by the spacing and is compared exactly.
            EXPECT_NEAR(points[i].position.z, c.z[i], 1e-3f) << "mapSize " << c.mapSize << " point " << i;
            EXPECT_EQ(points[i].position.x, 0.0f);
        }
    }
}

// A load followed by a save carries the size, ending and boss data over, while blocks are read
// back from the scene. None of the barrel's constructor numbers is 5, so the expected radius comes
// from the editor rather than from the record.
TEST_F(EditorTest, SaveLevelStoresBlocksByDepthAndBarrelsWithRadiusFive) {
    LevelData level = BossLevel(100);
    level.barrels = {BarrelData(2, 1.5f, 0.0f, 0.3f)};
    auto& session = Open({{level}});
    editor().levelToLoad = 0;
    ASSERT_TRUE(Press(&LevelEditor::LoadLevel)) << session.status().text;
    // Placed deeper first: the save orders them by depth, not by scene order.
    session.Place(PlacedKind::Block, {0.5, 1.2f});
    session.Place(PlacedKind::Block, {0.1, -1.2f});
    ASSERT_TRUE(Press(&LevelEditor::SaveLevel)) << session.status().text;

    // With a single level loaded, the last record is the saved one whether the save appended it or
    // replaced the original.
    const LevelData& saved = library().Levels.back();
    ASSERT_EQ(saved.blocks.size(), 2u);
    EXPECT_FLOAT_EQ(saved.blocks[0].distanceInPercent, 0.1f);
    EXPECT_FLOAT_EQ(saved.blocks[0].offset.x, -1.2f);
    EXPECT_FLOAT_EQ(saved.blocks[1].distanceInPercent, 0.5f);
    ASSERT_EQ(saved.barrels.size(), 1u);
    EXPECT_EQ(saved.barrels[0].radius, 5.0f);
    EXPECT_EQ(saved.barrels[0].hp, 2);
    EXPECT_EQ(saved.levelSize, 100);
    EXPECT_EQ(saved.endGameType, LevelData::EndGameType::boss);
    ASSERT_TRUE(saved.bossData);
    EXPECT_EQ(*saved.bossData, *level.bossData);
}

// The accepted range is 10 to 100: 5 rises to 10, 150 falls to 100, and 40 passes unchanged. The
// clamp is checked on the marker after loading and again in the record after saving.
TEST_F(EditorTest, CrowdCountComesBackClampedAndIsSavedClamped) {
    struct Case { int count; int expected; };
    for (auto c : {Case{5, 10}, Case{150, 100}, Case{40, 40}}) {
        LevelData level;
        level.levelSize = 120;
        level.endGameType = LevelData::EndGameType::crowd;
        level.crowdData = CrowdData(8, 3.5f, 0.6f, c.count);
        auto& session = Open({{level}});
        ASSERT_TRUE(Press(&LevelEditor::LoadLevel)) << session.status().text;
        auto* marker = editor().GetComponentInChildren<CrowdEditable>();
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->count, c.expected) << "count " << c.count;
        ASSERT_TRUE(Press(&LevelEditor::SaveLevel));
        const LevelData& saved = library().Levels.back();
        EXPECT_EQ(saved.endGameType, LevelData::EndGameType::crowd);
        ASSERT_TRUE(saved.crowdData);
        EXPECT_EQ(saved.crowdData->count, c.expected) << "count " << c.count;
        // Each case opens its own editor, so the world and then the host state are cleared here.
        // References taken above, such as session, marker and saved, must not be used past this
        // point.
        world.reset();
        EditorHost::Reset();
    }
}

// One press takes 130 off blocks above 340, so 341 becomes 211 and 500 becomes 370. The second
// press leaves 211 alone and lowers 370 to 240. The 340 block pins the boundary as exclusive.
TEST_F(EditorTest, DecreaseAllCubeHpLowersBlocksAboveThreeHundredForty) {
    auto block = [](int hp) { return BlockData({0.0f, 0.0f}, 0.5f, hp, 1); };
    auto& session = Open({{BossLevel(60, {block(341), block(340)}), BossLevel(60, {block(500)})}});
    ASSERT_TRUE(Press(&LevelEditor::DecreaseAllCubeHp));
    EXPECT_EQ(library().Levels[0].blocks[0].hp, 211);
    EXPECT_EQ(library().Levels[0].blocks[1].hp, 340);
    EXPECT_EQ(library().Levels[1].blocks[0].hp, 370);
    ASSERT_TRUE(Press(&LevelEditor::DecreaseAllCubeHp));
    EXPECT_EQ(library().Levels[0].blocks[0].hp, 211);
    EXPECT_EQ(library().Levels[1].blocks[0].hp, 240);
    // The bulk edit writes straight into the records, and the session has to report that as
    // unsaved work.
    EXPECT_TRUE(session.unsaved());
}

// Ids count from 0, so saving into 2 replaces the third level (80 becomes 33) and leaves its
// neighbour at 90.
TEST_F(EditorTest, ResaveReplacesInPlaceAppendingGrowsAndOutOfRangeChangesNothing) {
    auto& session = Open({{BossLevel(60), BossLevel(70), BossLevel(80), BossLevel(90)}});
    editor().mapSize = 33;
    editor().resaveLevel = true;
    editor().saveIntoLevelId = 2;
    ASSERT_TRUE(Press(&LevelEditor::SaveLevel)) << session.status().text;
    ASSERT_EQ(library().Levels.size(), 4u);
    EXPECT_EQ(library().Levels[2].levelSize, 33);
    EXPECT_EQ(library().Levels[3].levelSize, 90);

    editor().resaveLevel = false;
    ASSERT_TRUE(Press(&LevelEditor::SaveLevel));
    EXPECT_EQ(library().Levels.size(), 5u);

    // A copy, not a reference, so that the comparison after the failed saves can notice a change.
    const LevelLibrary before = library();
    editor().resaveLevel = true;
    // The library now holds five levels, so 5 is the first id past the end.
    editor().saveIntoLevelId = 5;
    EXPECT_THROW(editor().SaveLevel(), std::out_of_range);
    EXPECT_FALSE(Press(&LevelEditor::SaveLevel));
    EXPECT_TRUE(session.status().error);
    EXPECT_NE(session.status().text.find("saveIntoLevelId 5"), std::string::npos) << session.status().text;
    EXPECT_EQ(library(), before);

    editor().levelToLoad = -1;
    EXPECT_FALSE(Press(&LevelEditor::LoadLevel));
    EXPECT_NE(session.status().text.find("levelToLoad -1"), std::string::npos) << session.status().text;
}

// Adding -5 turns the markers' 12 and 40 into 7 and 35. Saving reads hp from the marker, while
// coinsAmount passes through untouched.
TEST_F(EditorTest, IncreaseAllCubesValueChangesMarkersNotRecords) {
    auto& session = Open({{BossLevel(100, {BlockData({0.0f, 0.0f}, 0.2f, 12, 1), BlockData({1.2f, 0.0f}, 0.4f, 40, 2)})}});
    ASSERT_TRUE(Press(&LevelEditor::LoadLevel));
    editor().valueForIncrease = -5;
    ASSERT_TRUE(Press(&LevelEditor::IncreaseAllCubesValue)) << session.status().text;
    auto blocks = editor().GetComponentsInChildren<Quarrow::Obstacle::BlockHolder>();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->GetComponent<EditableObject>()->hp, 7);
    EXPECT_EQ(blocks[1]->GetComponent<EditableObject>()->hp, 35);
    EXPECT_EQ(blocks[0]->GetHp(), 12);  // the block's own number waits for a save and load
    ASSERT_TRUE(Press(&LevelEditor::SaveLevel));
    // The block at 0.2 comes before the one at 0.4 in the depth order of a save, so the indices
    // still match.
    EXPECT_EQ(library().Levels.back().blocks[0].hp, 7);
    EXPECT_EQ(library().Levels.back().blocks[1].coinsAmount, 2);
}

TEST_F(EditorTest, ObjectWithoutMarkerIsAClearErrorNotACrash) {
    auto& session = Open({{BossLevel(100)}});
    // A block dropped below the editor straight from the run scene's template has no marker.
    auto& block = engine::Instantiate(Quarrow::Scenes::RoadBlockTemplate(), &editor().transform());
    // The block gets real data and the editor's road, leaving the marker as the thing it lacks.
    block.Init(BlockData({0.0f, 0.0f}, 0.5f, 10, 1), *editor().GetMainSpline());
    const LevelLibrary before = library();
    EXPECT_THROW(editor().SaveLevel(), MissingMarkerError);
    EXPECT_FALSE(Press(&LevelEditor::SaveLevel));
    EXPECT_NE(session.status().text.find("has no editing marker"), std::string::npos) << session.status().text;
    EXPECT_FALSE(Press(&LevelEditor::IncreaseAllCubesValue));
    EXPECT_EQ(library(), before);
}

TEST_F(EditorTest, MarkersAndEditorRemoveThemselvesWhenTheGameRuns) {
    engine::World playing;
    // Editing is switched off before the components are added, so they start their life in a
    // running game.
    Quarrow::Authoring::SetEditing(false);
    auto& go = engine::GameObject::Create("Placed");
    go.AddComponent<EditableObject>();
    auto& editorObject = engine::GameObject::Create("Editor");
    editorObject.AddComponent<LevelEditor>();
    // Removal is looked for after two steps of the world, not straight after adding the
    // components.
    playing.Step(2);
    EXPECT_EQ(go.GetComponent<EditableObject>(), nullptr);
    EXPECT_EQ(editorObject.GetComponent<LevelEditor>(), nullptr);
}

TEST_F(EditorTest, MarkerAttachesItsObjectToTheEditingRoad) {
    auto& session = Open({{BossLevel(200)}});
    ASSERT_TRUE(Press(&LevelEditor::LoadLevel));
    auto& block = engine::Instantiate(Quarrow::Scenes::RoadBlockTemplate(), &editor().transform());
    block.gameObject().AddComponent<EditableObject>();
    // The marker was added by hand rather than by a load; its positioner is examined only once the
    // world has stepped.
    world->Step();
    auto* marker = block.GetComponent<EditableObject>();
    ASSERT_NE(marker, nullptr);
    ASSERT_TRUE(marker->_positioner);
    // Compares addresses: the positioner has to follow the editor's own spline, not an equal copy.
    EXPECT_EQ(marker->_positioner->spline.get(), editor().GetMainSpline());
    (void)session;
}

}
}
