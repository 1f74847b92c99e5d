#pragma once
// Everything on the road and at its end, built in code: blocks, barrels, road enemies, the
// boss with its bullet and spawn effect, and the crowd finale with its enemy and spawn
// effect. The level builder instantiates these under its parent object and places each with
// the obstacle's own Init.
#include "engine/core/Math.h"
#include "engine/core/Prefab.h"
#include "engine/core/Color.h"

#include <memory>

namespace engine {
class AnimatorController;
class ParticleEffect;
}
namespace Quarrow::Obstacle {
class BarrelHolder;
class BlockHolder;
}
namespace Quarrow::Enemy {
class EnemyHolder;
}
namespace Quarrow::Boss {
class BossBulletHolder;
class BossHolder;
}
namespace Quarrow::EndGame::Crowd {
class CrowdHolder;
class EnemyCrowdHolder;
}

namespace Quarrow::Scenes {

/// The tuned designer values of the obstacles (the components keep their own defaults).
struct ObstacleTuning {
    // Blocks fill a lane (lanes are 1.2 apart) with a finger's width of road between them.
    static constexpr float kBlockSize = 1.05f;              // world units, every edge
    // A hit flashes the block white for a tenth of a second and a half: quick enough that a
    // stream of bullets reads as a flicker of separate hits.
    static constexpr float kFlashDuration = 0.16f;          // seconds, up and back
    static constexpr engine::Color kFlashColor{0.75f, 0.75f, 0.75f, 1.0f};
    // The coin is a little gold disc inside the block.
    static constexpr float kCoinRadius = 0.26f;
    // Barrels stand a little lower than blocks, so that blocks behind them stay readable.
    static constexpr float kBarrelRadius = 0.36f;
    static constexpr float kBarrelHeight = 0.95f;
    // Road enemies: a figure a little taller than the character, running toward it along
    // the road (the follower runs backward).
    static constexpr float kEnemyScale = 1.1f;
    static constexpr engine::vec3 kEnemyBodySize{0.7f, 1.3f, 0.6f};   // world units before kEnemyScale
    // The boss: a giant, with its balls rolling out in front of it.
    static constexpr float kBossScale = 2.6f;
    static constexpr float kBossStandBack = 1.4f;           // world units behind the spawn line
    static constexpr float kBossBulletRadius = 0.5f;
    static constexpr float kBossBulletSpeed = 5.0f;         // units per second
    // Crowd enemies: the model's 0.65 pop-in scale on a figure grown by 1.35 gives a minion
    // a little shorter than the character.
    static constexpr float kCrowdFigureScale = 1.35f;
};

/// The colour of a block showing `hp`: greens for the few hits, through blues and purples,
/// to reds for the long fights.
engine::Color BlockBandColor(int hp);

/// A block: rounded cube with its number on the face toward the character, trigger box,
/// coin, breakable body, destruction effect (which removes the block when it ends) and the
/// tuned flash. Its colour follows its hit points.
engine::Prefab<Quarrow::Obstacle::BlockHolder> RoadBlockTemplate();

/// A red barrel with a hazard band, a trigger box bullets meet and an explosion that
/// removes the barrel when it ends.
engine::Prefab<Quarrow::Obstacle::BarrelHolder> BarrelTemplate();

/// A road enemy: a figure that accepts "RUN", a trigger box whose template size is its body,
/// a kinematic body, a path follower running backward down the road and a death effect.
engine::Prefab<Quarrow::Enemy::EnemyHolder> RoadEnemyTemplate();

/// The boss's state machine: triggers "mad" and "death"; states "Idle" (default), "Mad"
/// (from Idle only; its clip calls "CanMeMadAgain" at its end, then back to Idle) and
/// "Death" (from anywhere; its clip calls "Win" at its end and holds its last pose).
std::shared_ptr<const engine::AnimatorController> BossAnimatorController();

/// The boss: a giant figure with its hit-point label, its animations, a trigger box, its
/// bullet and spawn effect already set.
engine::Prefab<Quarrow::Boss::BossHolder> BossTemplate();
/// A boss bullet: a rolling, spinning ball with a trigger sphere, a kinematic body and a
/// death effect.
engine::Prefab<Quarrow::Boss::BossBulletHolder> BossBulletTemplate();
/// Sparks where a boss bullet is about to appear; removes itself.
engine::Prefab<engine::ParticleEffect> BossSpawnFxTemplate();

/// The crowd's spawner: a gate at the road's end, its enemy and spawn effect already set.
engine::Prefab<Quarrow::EndGame::Crowd::CrowdHolder> CrowdTemplate();
/// A crowd enemy: a figure that accepts "RUN" and "DANCE", a trigger box, a kinematic body
/// and a death effect that removes the enemy when it ends.
engine::Prefab<Quarrow::EndGame::Crowd::EnemyCrowdHolder> CrowdEnemyTemplate();
/// A puff where a crowd enemy is about to appear; removes itself.
engine::Prefab<engine::ParticleEffect> CrowdSpawnFxTemplate();

}
