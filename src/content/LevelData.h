#pragma once
// The records a level is made of: what stands on the road and how the level ends.
// Places along the road are percents of its length (0 at the start, 1 at the end);
// sideways offsets are world units from the road's centre line.
// Records are plain data: whatever places them copies them, so play never changes a library.
#include <glm/vec2.hpp>

#include <optional>
#include <vector>

namespace Quarrow::Data {

// Base of every record that carries hit points.
struct Creature {
    int hp = 0;

    friend bool operator==(const Creature&, const Creature&) = default;
};

// A numbered block on the road.
struct BlockData : Creature {
    // hp: hit points before the level's difficulty scaling.
    glm::vec2 offset{0.0f, 0.0f};  // x sideways, y height above the road (world units)
    float distanceInPercent = 0;   // place along the road, 0..1
    int coinsAmount = 0;           // coins paid when the block breaks

    BlockData() = default;
    BlockData(glm::vec2 offset_, float distanceInPercent_, int hp_, int coinsAmount_)
        : Creature{hp_}, offset(offset_), distanceInPercent(distanceInPercent_), coinsAmount(coinsAmount_) {}

    friend bool operator==(const BlockData&, const BlockData&) = default;
};

// An explosive barrel.
struct BarrelData : Creature {
    float radius = 0;           // explosion radius (world units); the level editor always saves 5
    float positionOffset = 0;   // sideways offset (world units)
    float positionPercent = 0;  // place along the road, 0..1

    BarrelData() = default;
    BarrelData(int hp_, float radius_, float positionOffset_, float positionPercent_)
        : Creature{hp_}, radius(radius_), positionOffset(positionOffset_), positionPercent(positionPercent_) {}

    friend bool operator==(const BarrelData&, const BarrelData&) = default;
};

// A road enemy. Not a Creature: it keeps its own hit points.
struct EnemyData {
    int hp = 0;
    float offsetOnMap = 0;        // sideways offset (world units)
    int moveSpeed = 0;            // units per second along the road once it wakes
    float positionInPercent = 0;  // start place along the road, 0..1

    EnemyData() = default;
    EnemyData(int hp_, float offsetOnMap_, int moveSpeed_, float positionInPercent_)
        : hp(hp_), offsetOnMap(offsetOnMap_), moveSpeed(moveSpeed_), positionInPercent(positionInPercent_) {}

    friend bool operator==(const EnemyData&, const EnemyData&) = default;
};

// The boss at the end of the road.
struct BossData : Creature {
    float delayBetweenShoots = 0;       // seconds between volleys
    int bulletPerShotCount = 0;         // bullets per volley
    float delayBetweenBulletSpawn = 0;  // seconds between the bullets of one volley

    BossData() = default;
    BossData(int hp_, float delayBetweenShoots_, int bulletPerShotCount_, float delayBetweenBulletSpawn_)
        : Creature{hp_}, delayBetweenShoots(delayBetweenShoots_), bulletPerShotCount(bulletPerShotCount_),
          delayBetweenBulletSpawn(delayBetweenBulletSpawn_) {}

    friend bool operator==(const BossData&, const BossData&) = default;
};

// The crowd that runs at the character at the end of the road.
struct CrowdData : Creature {
    // hp: hit points of each crowd enemy.
    float speed = 0;       // running speed of each enemy (units per second)
    float spawnDelay = 0;  // seconds between two released enemies
    int count = 0;         // enemies to release

    CrowdData() = default;
    CrowdData(int hp_, float speed_, float spawnDelay_, int count_)
        : Creature{hp_}, speed(speed_), spawnDelay(spawnDelay_), count(count_) {}

    friend bool operator==(const CrowdData&, const CrowdData&) = default;
};

struct LevelDataInspector;

// One level: what stands on the road, how long the road is and how it ends.
class LevelData {
public:
    enum class EndGameType { boss = 0, crowd = 1 };

    std::vector<BlockData> blocks;  // ascending along the road, as the level editor stores them
    std::vector<BarrelData> barrels;
    std::vector<EnemyData> enemys;
    std::optional<BossData> bossData;    // used when endGameType is boss
    std::optional<CrowdData> crowdData;  // used when endGameType is crowd
    EndGameType endGameType = EndGameType::boss;
    int levelSize = 0;        // length of the road (world units)
    float levelPercent = 0;   // lowest difficulty modifier of the level, 0..1

    friend bool operator==(const LevelData&, const LevelData&) = default;

private:
    friend struct LevelDataInspector;
    // The inspector hides bossData when the level ends with a crowd.
    bool HideIfCrowd() const { return endGameType == EndGameType::crowd; }
};

// What the level inspector needs to lay out a LevelData.
struct LevelDataInspector {
    static bool HideBossData(const LevelData& level) { return level.HideIfCrowd(); }
    static constexpr float levelPercentMin = 0.0f;  // levelPercent is edited with a slider
    static constexpr float levelPercentMax = 1.0f;
};

}
