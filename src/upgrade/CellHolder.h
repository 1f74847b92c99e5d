#pragma once
// One cell of the merge grid. It holds at most one block, as a child object seated at its
// spawn point, and starts a drag when its collider is pressed.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"

#include <cstdint>

class CellObjectHolder;

namespace Quarrow::MetaUpgrade {

class GridManager;

class CellHolder : public engine::Behaviour {
public:
    engine::Ref<GridManager> gridManager;     // found on the cell's object or its parents
    engine::Ref<CellObjectHolder> myObj;      // the cell's block, or none
    engine::Ref<engine::Transform> spawnPoint;  // where the block sits; set when the template is built

    /// The cell's block. When none is recorded, the first child object that carries a block is
    /// recorded and returned (a block already on its way out does not count).
    CellObjectHolder* MyObject();
    /// World position of the spawn point (the cell's own position when it has none).
    engine::vec3 SpawnPoint() const;

    /// Creates a block of `value` from `blockTemplate`, seated in this cell.
    void Spawn(const engine::Prefab<CellObjectHolder>& blockTemplate, int32_t value);
    /// Doubles the value of the cell's block.
    void UpgradeCurrentObj();
    /// Makes the cell's block a child of the cell again and seats it at the spawn point.
    void UpdateMyObjPosition();

protected:
    void Awake() override;
    void OnMouseDown() override;
};

}
