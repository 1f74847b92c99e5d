#pragma once
// The level builder: it lays the road out as a straight path as long as the level and places
// the level's blocks, road enemies, barrels and finale along it, scaled to the strength of the
// player's gun (the stored main row of the upgrade grid).
#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {
class SplineComputer;
class Transform;
}
namespace Quarrow::Data {
class LevelData;
}
namespace Quarrow::Obstacle {
class BarrelHolder;
class BlockHolder;
}
namespace Quarrow::Enemy {
class EnemyHolder;
}
namespace Quarrow::Boss {
class BossHolder;
}
namespace Quarrow::EndGame::Crowd {
class CrowdHolder;
}
namespace Quarrow::Level {
class LevelLibrary;
}

namespace Quarrow::Managers {

class LevelManager : public engine::Behaviour {
public:
    /// The road, whose control points PrepareLevel replaces.
    engine::Ref<engine::SplineComputer> spline;
    engine::Prefab<Quarrow::Obstacle::BlockHolder> blockTemplate;
    engine::Prefab<Quarrow::Boss::BossHolder> bossTemplate;
    engine::Prefab<Quarrow::Enemy::EnemyHolder> enemyTemplate;
    engine::Prefab<Quarrow::Obstacle::BarrelHolder> barrelTemplate;
    engine::Prefab<Quarrow::EndGame::Crowd::CrowdHolder> _crowdHolder;
    /// Everything placed goes below this.
    engine::Ref<engine::Transform> parentObj;

    /// Road units between two control points of the rebuilt road, at most.
    static constexpr int kControlPointSpacing = 30;
    /// Main-row value at which the level meets its content at full strength.
    static constexpr float kFullStrengthValue = 64.0f;

    /// Builds level `level` (zero-based index into the library's Levels). In play (`inPlay`)
    /// it first removes what parentObj holds and rebuilds the road to the level's length; the
    /// level editor passes false: nothing is removed, the road stays and the content is placed
    /// at full strength. Throws std::out_of_range for an index outside the library (in play
    /// the old content is gone by then) and std::logic_error without a library.
    void PrepareLevel(int level, bool inPlay = true);
    /// The number of levels in the library (0 without one).
    int TotalLevelCount() const;

    /// The difficulty modifier for a main row: its average value (integer division) over 64,
    /// kept between the level's levelPercent and 1.
    static float DifficultyModifier(const std::vector<int32_t>& metaMuzzles, float levelPercent);
    /// `x` kept between `levelPercent` and 1 (levelPercent wins when it is above 1).
    static float LimitModifier(float x, float levelPercent);
    /// The rebuilt road's control points for a level `mapSize` road units long: evenly spaced
    /// from 0 to `mapSize` along +z, as many stretches as 30-unit pieces (rounded up) plus one.
    static std::vector<float> ControlPointDistances(int mapSize);

private:
    const Quarrow::Level::LevelLibrary* Library() const;
    void ResizeSpline(int mapSize, const std::function<void()>& onResized);
    void ContinueLevel(const Quarrow::Data::LevelData& levelData, bool inPlay);
};

}
