#pragma once
// The upgrade scene (build index 1): the merge grid under a camera, the coin label, the buy
// and play buttons, the preview gun and the tutorial's hand.
#include "engine/core/Prefab.h"

#include <memory>

namespace Quarrow::MetaUpgrade {
class CellHolder;
}
class CellObjectHolder;
class PreviewBulletHolder;
namespace engine {
class ParticleEffect;
}

namespace Quarrow::Scenes {

inline constexpr int kUpgradeSceneIndex = 1;

/// Tuned values of the scene.
struct UpgradeSceneTuning {
    static constexpr int kGridWidth = 5;
    static constexpr int kGridHeight = 3;
    static constexpr float kCellSpacingX = 1.25f;  // world units between columns
    static constexpr float kCellSpacingY = 1.25f;  // world units between rows
    /// Coins per bought block. A won level pays 10 and its blocks (25 to 40 coins on the first
    /// ten levels, 40 to 130 up to level 30, 80 to 240 after), a lost one 5 and the blocks
    /// broken before the crash: a new player buys the first block after level 1, about one a
    /// level early on and a few a level later, and the main row is not full before the last
    /// levels. At 25, with blocks paying a coin for
    /// every 60 hit points, the row was full by about level 40.
    static constexpr int kUpgradePrice = 30;
};

/// Registers the upgrade scene under build index 1.
void RegisterUpgradeScene();
/// Builds the upgrade scene into the active scene (what the registered builder runs).
void BuildUpgradeScene();

// The scene's templates, shared with tests.
engine::Prefab<MetaUpgrade::CellHolder> CellTemplate();
engine::Prefab<CellObjectHolder> BlockTemplate();
std::shared_ptr<PreviewBulletHolder> PreviewBulletTemplate();
engine::Prefab<engine::ParticleEffect> MergeFxTemplate();

}
