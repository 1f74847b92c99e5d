#pragma once
// The merge grid of the upgrade scene: 15 cells in 3 rows of 5, the last row being the gun's
// main row. Blocks are dragged from cell to cell with a finger; dropped on an empty cell a block
// moves there, on an equal block below 64 the two merge into their double, on any other block
// the two change places. The grid is loaded from progress when it starts and written back when
// the scene ends.
#include "engine/core/Camera.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"

#include <cstdint>
#include <vector>

class CellObjectHolder;

namespace engine {
class ParticleEffect;
}

namespace Quarrow::MetaUpgrade {

class CellHolder;
class MetaTutorial;

class GridManager : public engine::Behaviour {
public:
    static constexpr const char* kLoadAllCaption = "Load all";
    static constexpr const char* kSaveAllCaption = "Save all";
    static constexpr const char* kSaveMainCaption = "Save main muzzles";

    static constexpr int32_t kMergeLimit = 64;       // blocks of this value or more never merge
    static constexpr float kRayLength = 100.0f;      // world units
    static constexpr float kMoveDuration = 0.05f;    // seconds for the held block to reach a cell
    static constexpr float kMergeFxHeight = 1.5f;    // world units above the merged cell
    static constexpr size_t kStillMainPosition = 2;  // the main cell whose flag a drag never clears

    engine::Prefab<CellObjectHolder> cellObjectTemplate;  // the block template
    engine::Prefab<engine::ParticleEffect> mergeFx;       // the merge effect template
    engine::Ref<MetaTutorial> _metaTutorial;              // may be none
    std::vector<engine::Ref<CellHolder>> allCells;        // in cell-number order, from Start
    engine::Ref<CellObjectHolder> currentObject;          // the block being dragged
    engine::Ref<CellHolder> selectedCell;                 // where the drag started
    engine::Ref<CellHolder> secondCellUnderFinger;        // another cell under the finger
    engine::Ref<engine::Camera> mainCamera;
    std::vector<engine::Ref<CellHolder>> mainCells;       // cells with a preview muzzle, in order
    engine::Tween moveTween;                              // the held block's running move

    /// Starts a drag from `cell` (called by the cell when its block is pressed).
    void TakeCell(CellHolder& cell);
    /// Adds a block of `value` to a random empty cell; on a full grid a value of 2 turns a random
    /// block of 2 into a 4 instead. False when nothing was added or upgraded.
    bool SpawnNew(int32_t value);
    /// A copy of the main cells (collected on first use if the grid has not started yet).
    std::vector<engine::Ref<CellHolder>> GetMainCells();

    /// Creates the blocks of the stored grid.
    void LoadAll();
    /// Stores the whole grid, then the main row.
    void SaveAll();
    /// Stores the main row: each occupied main cell's value with its flag set.
    void SaveMain();

    /// Cells without a block, and cells whose block is a 2, in cell order.
    std::vector<engine::Ref<CellHolder>> GetEmptyList() const;
    std::vector<engine::Ref<CellHolder>> Get2XModifierList() const;

    // ---- steps of a drop ----
    void SwapCellsObj();
    void ReturnBack();
    void PlayMergeFx(const engine::vec3& position);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnApplicationQuit() override;

private:
    void CollectCells();
    void Drop();
    void ClearDrag();
    void KillMove();
    /// Every collected cell is still there (not so while the scene is being torn down).
    bool GridIsWhole() const;
    bool IsStillMainCell(const CellHolder& cell) const;

    bool collected_ = false;
    bool loaded_ = false;
};

}
