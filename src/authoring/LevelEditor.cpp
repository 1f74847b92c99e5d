/*
 * Converts between the objects placed below the editor and the stored levels of a library.
 * SaveLevel() reads numbers from the editing markers and places from the spline components;
 * LoadLevel() goes the other way, clearing the scene, resizing the road, letting the scene's
 * LevelManager place the objects and then filling their markers. The markers are therefore the
 * source of hit points while editing, and the bulk increase works on them, whereas the bulk
 * decrease works on the stored library. Failed preconditions are reported by exceptions.
 */
#include "authoring/LevelEditor.h"

#include "authoring/BossEditable.h"
#include "authoring/CrowdEditable.h"
#include "authoring/EditMode.h"
#include "authoring/EditableObject.h"
#include "authoring/EnemyEditor.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"
#include "engine/path/SplineFollower.h"
#include "engine/path/SplinePositioner.h"
#include "obstacles/BarrelHolder.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/BossHolder.h"
#include "obstacles/CrowdHolder.h"
#include "obstacles/EnemyHolder.h"
#include "content/PlayableContent.h"
#include "runscene/LevelManager.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

using Quarrow::Boss::BossHolder;
using Quarrow::Data::BarrelData;
using Quarrow::Data::BlockData;
using Quarrow::Data::EnemyData;
using Quarrow::Data::LevelData;
using Quarrow::EndGame::Crowd::CrowdHolder;
using Quarrow::Enemy::EnemyHolder;
using Quarrow::Obstacle::BarrelHolder;
using Quarrow::Obstacle::BlockHolder;

namespace {

// Pointers to members, so a caller needs an editor to run one: (editor.*button.operation)(). The
// order here is the order Buttons() returns.
constexpr LevelEditor::Button kButtons[] = {
    {"Применить новый размер", &LevelEditor::ResizeSpline},
    {"Сохранить уровень", &LevelEditor::SaveLevel},
    {"Загрузить уровень", &LevelEditor::LoadLevel},
    {"Увеличить хп всех кубиков на значение", &LevelEditor::IncreaseAllCubesValue},
    {"Уменьшить ХП всех кубиков во всех уровнях значение которых выше 300", &LevelEditor::DecreaseAllCubeHp},
    {"Очистить уровень", &LevelEditor::ClearLevel},
};

// Returns the holder's own component, so writing through the reference edits the placed object.
// The holder's name goes into the error to let the designer find the object.
template <class Marker>
Marker& MarkerOf(const engine::Component& holder, const char* what) {
    Marker* marker = holder.GetComponent<Marker>();
    if (!marker)
        throw MissingMarkerError("[LevelEditor] the " + std::string(what) + " \"" + holder.gameObject().name +
                                 "\" has no editing marker: place it from the palette, or add its marker");
    return *marker;
}

// For index 7 and 5 levels the text ends "7 is outside the library of 5 levels (0 to 4)".
std::string OutsideLibrary(const char* field, int index, size_t levels) {
    return "[LevelEditor] " + std::string(field) + " " + std::to_string(index) + " is outside the library of " +
           std::to_string(levels) + " levels (0 to " + std::to_string(int(levels) - 1) + ")";
}

}

std::span<const LevelEditor::Button> LevelEditor::Buttons() { return kButtons; }

void LevelEditor::Awake() {
    if (!Quarrow::Authoring::IsEditing()) engine::Object::Destroy(this);
}

// Looked up on each call rather than kept, because currentLibrary can be exchanged between
// operations, as LevelOfScene() does.
Quarrow::Level::LevelLibrary& LevelEditor::Library() const {
    if (!currentLibrary) throw std::logic_error("[LevelEditor] no level library: open one first");
    return *currentLibrary;
}

void LevelEditor::ResizeSpline() {
    if (!mainSpline) throw std::logic_error("[LevelEditor] no road: set mainSpline");
    // Checked before anything is built: a road far past the limit would take minutes and
    // gigabytes to lay out, only to be refused when the library is written.
    if (mapSize < 0 || mapSize > Quarrow::Content::kMaxLevelSize)
        throw std::out_of_range("[LevelEditor] mapSize " + std::to_string(mapSize) + " is not a road's length: " +
                                "expected 0 to " + std::to_string(Quarrow::Content::kMaxLevelSize) + " units");
    // The points differ only in z, which makes the road straight. The new list replaces the old
    // one as a whole, so nothing of the former road's length remains.
    std::vector<engine::SplinePoint> points;
    for (float z : Quarrow::Managers::LevelManager::ControlPointDistances(mapSize)) {
        points.emplace_back(engine::SplinePoint::Type::SmoothMirrored, engine::vec3(0.0f, 0.0f, z), engine::Color::White(),
                            engine::vec3(0.0f, 1.0f, 0.0f), 1.0f, engine::vec3(0.0f), engine::vec3(0.0f));
    }
    mainSpline->SetPoints(std::move(points));
}

// The index is checked first, and the level is then built in a local variable; the library is
// touched only by the single write near the end. A missing marker found on the way therefore
// leaves the library as it was.
void LevelEditor::SaveLevel() {
    auto& library = Library();
    if (resaveLevel && (saveIntoLevelId < 0 || size_t(saveIntoLevelId) >= library.Levels.size()))
        throw std::out_of_range(OutsideLibrary("saveIntoLevelId", saveIntoLevelId, library.Levels.size()));

    LevelData level;
    // Blocks are stored in order of their world z, nearest the start first; the stable sort keeps
    // the found order for blocks in the same row. Enemies and barrels are stored in the order they
    // are found.
    std::vector<BlockHolder*> blocks = GetComponentsInChildren<BlockHolder>();
    std::stable_sort(blocks.begin(), blocks.end(), [](const BlockHolder* a, const BlockHolder* b) {
        return a->transform().position().z < b->transform().position().z;
    });
    for (BlockHolder* block : blocks) {
        const auto& marker = MarkerOf<EditableObject>(*block, "block");
        const engine::SplinePositioner* place = block->GetSplinePositioner();
        BlockData data;
        // The spline component holds the place the object has now; the holder's own record is the
        // fallback when there is none.
        data.offset = place ? place->GetOffset() : block->myBlock.offset;
        data.distanceInPercent = place ? float(place->GetPercent()) : block->myBlock.distanceInPercent;
        data.hp = marker.hp;
        data.coinsAmount = marker.coinAmount;
        level.blocks.push_back(data);
    }
    for (EnemyHolder* enemy : GetComponentsInChildren<EnemyHolder>()) {
        const auto& marker = MarkerOf<EnemyEditor>(*enemy, "road enemy");
        const engine::SplineFollower* follower = enemy->GetSpline();
        EnemyData data;
        data.hp = marker.hp;
        data.moveSpeed = marker.moveSpeed;
        data.offsetOnMap = follower ? follower->GetOffset().x : enemy->myData.offsetOnMap;
        // The start percent is saved, not the follower's current one, so the record says where the
        // enemy begins.
        data.positionInPercent = follower ? float(follower->startPercent) : enemy->myData.positionInPercent;
        level.enemys.push_back(data);
    }
    for (BarrelHolder* barrel : GetComponentsInChildren<BarrelHolder>()) {
        const auto& marker = MarkerOf<EditableObject>(*barrel, "barrel");
        const engine::SplinePositioner* place = barrel->GetSpline();
        BarrelData data;
        data.hp = marker.hp;
        data.radius = kSavedBarrelRadius;
        data.positionOffset = place ? place->GetOffset().x : barrel->myData.positionOffset;
        data.positionPercent = place ? float(place->GetPercent()) : barrel->myData.positionPercent;
        level.barrels.push_back(data);
    }
    if (const auto* boss = GetComponentInChildren<BossEditable>()) {
        level.endGameType = LevelData::EndGameType::boss;
        level.bossData = Quarrow::Data::BossData(boss->hp, boss->delayBetweenShoots, boss->bulletPerShotCount,
                                                 boss->delayBetweenBulletSpawn);
    }
    // Checked after the boss, so with both finales below the editor the type ends up as crowd,
    // though the boss data is filled too. With neither, LevelData's default type stays.
    if (const auto* crowd = GetComponentInChildren<CrowdEditable>()) {
        level.endGameType = LevelData::EndGameType::crowd;
        level.crowdData = Quarrow::Data::CrowdData(crowd->hp, crowd->speed, crowd->spawnDelay, crowd->count);
    }
    level.levelSize = mapSize;
    level.levelPercent = 0.0f;  // the designer sets it in the library afterwards

    // A resave replaces the whole stored level, its levelPercent included, which becomes 0 until
    // it is set again.
    if (resaveLevel) library.Levels[size_t(saveIntoLevelId)] = std::move(level);
    else library.Levels.push_back(std::move(level));
    // Must come after the level is stored: clearing destroys the objects and sets mapSize to 0.
    if (clearLevelAfterSave) ClearLevel();
}

// The order matters: ClearLevel() zeroes mapSize, so it has to run before the stored size is taken
// over, and the road must have its new length before the builder places objects on it.
void LevelEditor::LoadLevel() {
    ClearLevel();
    auto& library = Library();
    if (levelToLoad < 0 || size_t(levelToLoad) >= library.Levels.size())
        throw std::out_of_range(OutsideLibrary("levelToLoad", levelToLoad, library.Levels.size()));
    const LevelData& level = library.Levels[size_t(levelToLoad)];
    mapSize = level.levelSize;
    ResizeSpline();

    auto* builder = gameObject().scene().FindObjectOfType<Quarrow::Managers::LevelManager>();
    if (!builder)
        throw std::logic_error("[LevelEditor] no level builder in the scene: add a LevelManager whose road is the "
                               "editor's mainSpline and whose parentObj is the editor");
    // The objects have to land below the editor, since the child searches that follow look nowhere
    // else.
    builder->PrepareLevel(levelToLoad, false);

    // Every type other than crowd takes the boss branch. A level whose finale holder is not found
    // is loaded without one; a holder that lacks its marker throws.
    if (level.endGameType == LevelData::EndGameType::crowd) {
        if (auto* crowd = GetComponentInChildren<CrowdHolder>())
            MarkerOf<CrowdEditable>(*crowd, "crowd").SetupData(crowd->crowdData);
    } else if (auto* boss = GetComponentInChildren<BossHolder>()) {
        MarkerOf<BossEditable>(*boss, "boss").SetupData(boss->myData);
    }
    // SaveLevel() reads hit points and coins from the markers, so without these copies a load
    // followed by a save would not keep the level's values.
    for (BlockHolder* block : GetComponentsInChildren<BlockHolder>()) {
        auto& marker = MarkerOf<EditableObject>(*block, "block");
        marker.hp = block->GetHp();
        marker.coinAmount = block->GetCoins();
    }
    for (BarrelHolder* barrel : GetComponentsInChildren<BarrelHolder>())
        MarkerOf<EditableObject>(*barrel, "barrel").hp = barrel->GetHp();
    for (EnemyHolder* enemy : GetComponentsInChildren<EnemyHolder>())
        MarkerOf<EnemyEditor>(*enemy, "road enemy").SetupData(enemy->myData);
}

void LevelEditor::IncreaseAllCubesValue() {
    // All markers are gathered before any is changed, so a block without one throws while every
    // value is still untouched. The sum is made in 64 bits: 2147483000 + 1000 stops at 2147483647,
    // and 100 - 250 stops at 0.
    std::vector<EditableObject*> markers;
    for (BlockHolder* block : GetComponentsInChildren<BlockHolder>()) markers.push_back(&MarkerOf<EditableObject>(*block, "block"));
    // Hit points stay within 0 and the largest 32-bit number, whatever is added.
    for (EditableObject* marker : markers)
        marker->hp = int(std::clamp<int64_t>(int64_t(marker->hp) + valueForIncrease, 0,
                                             std::numeric_limits<int32_t>::max()));
}

// Changes the stored levels, not the objects in the scene. 341 becomes 211 and 340 stays, so no
// block is lowered below 211. Each press applies again: 500 becomes 370, then 240.
void LevelEditor::DecreaseAllCubeHp() {
    for (LevelData& level : Library().Levels)
        for (BlockData& block : level.blocks)
            if (block.hp > kDecreaseAbove) block.hp -= kDecreaseBy;
}

void LevelEditor::ClearLevel() {
    // The children must go at once: the loop waits for childCount() to fall, and a destruction put
    // off to a later moment would keep it running forever.
    engine::Transform& self = transform();
    while (self.childCount() > 0) engine::Object::DestroyImmediate(&self.GetChild(0).gameObject());
    mapSize = 0;
}
