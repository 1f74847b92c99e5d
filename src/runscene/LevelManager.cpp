/*
 * Turns one library entry into objects along the road. In play, PrepareLevel clears the old
 * content, checks the index and lets ResizeSpline replace the road's points before ContinueLevel
 * runs; in the editor it goes to ContinueLevel directly. ContinueLevel works out the difficulty
 * modifier, then places blocks, enemies, barrels and at most one finale under the shared parent.
 * Every holder's Init receives the road, which is why the resizing comes first.
 */
#include "runscene/LevelManager.h"

#include "content/LevelData.h"
#include "content/SoHolders.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/path/SplineComputer.h"
#include "obstacles/BarrelHolder.h"
#include "obstacles/BlockHolder.h"
#include "obstacles/BossHolder.h"
#include "obstacles/CrowdHolder.h"
#include "obstacles/EnemyHolder.h"
#include "persistence/UserData.h"

#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace Quarrow::Managers {

using Quarrow::User::Data::UserData;

const Quarrow::Level::LevelLibrary* LevelManager::Library() const {
    auto* holders = GetComponentInChildren<Quarrow::SO::SoHolders>(true);
    return holders ? holders->LevelLibrary.get() : nullptr;
}

int LevelManager::TotalLevelCount() const {
    const auto* library = Library();
    return library ? int(library->Levels.size()) : 0;
}

float LevelManager::DifficultyModifier(const std::vector<int32_t>& metaMuzzles, float levelPercent) {
    // An empty row averages 0: the level's own floor applies.
    const int64_t sum = std::accumulate(metaMuzzles.begin(), metaMuzzles.end(), int64_t(0));
    // The division drops the fraction: 2, 4 and 5 sum to 11 and average 3. Times 1/64 that is
    // about 0.047, which a levelPercent of 0.3 then lifts to 0.3.
    const int64_t average = metaMuzzles.empty() ? 0 : sum / int64_t(metaMuzzles.size());
    return LimitModifier(float(average) * 0.015625f, levelPercent);
}

float LevelManager::LimitModifier(float x, float levelPercent) {
    if (x < levelPercent) return levelPercent;
    if (x > 1.0f) return 1.0f;
    return x;
}

std::vector<float> LevelManager::ControlPointDistances(int mapSize) {
    // A size of 100 gives count 4, so the loop makes six points 20 units apart: 0, 20, 40, 60, 80,
    // 100. A size of 0 gives two points, both at 0.
    const int count = int(std::ceil(float(mapSize) / float(kControlPointSpacing)));
    std::vector<float> z;
    z.reserve(size_t(std::max(count + 2, 0)));
    for (int i = 0; i <= count + 1; ++i) z.push_back(float(mapSize) * float(i) / float(count + 1));
    return z;
}

void LevelManager::PrepareLevel(int level, bool inPlay) {
    // The loop ends only because immediate destruction lowers childCount at once; a deferred one
    // would keep finding the same first child.
    if (inPlay && parentObj) {
        while (parentObj->childCount() > 0) engine::Object::DestroyImmediate(&parentObj->GetChild(0).gameObject());
    }
    const auto* library = Library();
    if (!library)
        throw std::logic_error("[LevelManager] no level library: put a SoHolders with a LevelLibrary on \"" +
                               gameObject().name + "\" or below it");
    // The sign is tested before the cast, since a negative index would become a huge size_t.
    if (level < 0 || size_t(level) >= library->Levels.size())
        throw std::out_of_range("[LevelManager] level index " + std::to_string(level) + " is outside the library of " +
                                std::to_string(library->Levels.size()) + " levels");
    const Quarrow::Data::LevelData& entry = library->Levels[size_t(level)];

    if (!inPlay) {
        ContinueLevel(entry, false);
        return;
    }
    // The lambda holds entry by reference, which works because ResizeSpline calls it before
    // returning; a delayed call would need the library entry to outlive the wait.
    ResizeSpline(entry.levelSize, [this, &entry] { ContinueLevel(entry, true); });
}

void LevelManager::ResizeSpline(int mapSize, const std::function<void()>& onResized) {
    std::vector<engine::SplinePoint> points;
    for (float z : ControlPointDistances(mapSize)) {
        points.emplace_back(engine::SplinePoint::Type::SmoothMirrored, engine::vec3(0.0f, 0.0f, z), engine::Color::White(),
                            engine::vec3(0.0f, 1.0f, 0.0f), 1.0f, engine::vec3(0.0f), engine::vec3(0.0f));
    }
    // Without a spline the points are dropped but the callback still runs, and ContinueLevel then
    // throws for the missing road.
    if (spline) spline->SetPoints(std::move(points));
    if (onResized) onResized();
}

void LevelManager::ContinueLevel(const Quarrow::Data::LevelData& levelData, bool inPlay) {
    if (!spline)
        throw std::logic_error("[LevelManager] no road: set the spline of \"" + gameObject().name + "\" in the scene");
    engine::SplineComputer& road = *spline;
    engine::Transform* parent = parentObj.get();

    // The editor shows the level as authored, at full strength.
    float modifier = LimitModifier(1.0f, levelData.levelPercent);
    if (inPlay) {
        // A missing row counts as an empty one, so its average is 0 and the level's floor decides.
        auto row = UserData::MetaMuzzles().Value();
        modifier = DifficultyModifier(row ? row->metaMuzzles : std::vector<int32_t>{}, levelData.levelPercent);
    }

    for (const auto& block : levelData.blocks) {
        auto& holder = engine::Instantiate(blockTemplate, parent);
        holder.Init(block, road);
        holder.RecalculateMyHp(modifier);
    }
    // Enemies, barrels and the boss are placed without the modifier; here only blocks and the
    // crowd finale take it.
    for (const auto& enemy : levelData.enemys) engine::Instantiate(enemyTemplate, parent).Init(enemy, road);
    for (const auto& barrel : levelData.barrels) engine::Instantiate(barrelTemplate, parent).Init(barrel, road);

    // Any type other than crowd is handled as a boss. Missing finale data is logged rather than
    // thrown, so the rest of the level stays playable.
    if (levelData.endGameType == Quarrow::Data::LevelData::EndGameType::crowd) {
        if (levelData.crowdData) engine::Instantiate(_crowdHolder, parent).Init(*levelData.crowdData, road, modifier);
        else engine::Log::Error("[LevelManager] the level ends with a crowd but has no crowdData; no finale is placed");
    } else {
        if (levelData.bossData) engine::Instantiate(bossTemplate, parent).Init(*levelData.bossData, road);
        else engine::Log::Error("[LevelManager] the level ends with a boss but has no bossData; no finale is placed");
    }
}

}
