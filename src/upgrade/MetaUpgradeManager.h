#pragma once
// The upgrade screen: the coin label, the buy button (grey while the player cannot afford a
// block), the preview gun firing from the grid's main row, and the play button that fades to
// black while the run scene loads behind it.
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"
#include "engine/core/Color.h"
#include "engine/routine/Routine.h"
#include "engine/ui/Graphic.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Quarrow::MetaUpgrade {
class GridManager;
}
class MainCellHolder;
class PreviewBulletHolder;

class MetaUpgradeManager : public engine::Behaviour {
public:
    static constexpr int kRunSceneIndex = 0;
    static constexpr int32_t kBoughtValue = 2;         // every bought block is a 2
    static constexpr float kFadeSeconds = 1.0f;
    static constexpr engine::Color kCannotAfford{0.5f, 0.5f, 0.5f, 1.0f};
    static constexpr engine::Color kCanAfford{1.0f, 1.0f, 1.0f, 1.0f};

    engine::Ref<Quarrow::MetaUpgrade::GridManager> gridManager;
    engine::Ref<engine::Text> coinText;                 // shows the coins
    std::shared_ptr<PreviewBulletHolder> bulletTemplate;  // the preview gun's kind of bullet
    engine::Ref<engine::Image> iconBuy;                 // the buy button's image, tinted by the coins
    int32_t upgradePrice = 0;                           // coins per block
    engine::Ref<engine::Image> fadeScreen;              // full-screen black, hidden until play

    /// Buys a block of 2 for `upgradePrice` coins; nothing happens (and nothing is charged)
    /// without enough coins or when the grid has no room for it.
    void Buy();
    /// Fades to black and goes to the run scene. A second press while fading does nothing.
    void Play();
    void CoinsOnChanged(int32_t coins);
    /// Arms the main cells' muzzles from progress and starts the preview gun.
    void PreviewShot();
    engine::Routine BulletSpawnPreview(std::vector<engine::Ref<MainCellHolder>> holders);
    engine::Routine FadePlay();

    /// The run scene's load while the fade runs, or none.
    const std::shared_ptr<engine::AsyncOperation>& pendingLoad() const { return load_; }

protected:
    void OnEnable() override;
    void Start() override;
    void Update() override;

private:
    std::shared_ptr<engine::AsyncOperation> load_;
};
