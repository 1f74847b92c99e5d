/*
 * Keeps one grid cell and its block in step. The block is tied to the cell twice, by `myObj` and
 * by being its child object, and an empty `myObj` is refilled from the children. A press hands the
 * cell to the grid manager, which runs the drag and calls back here to double or reseat a block.
 */
#include "upgrade/CellHolder.h"

#include "engine/core/Time.h"
#include "upgrade/CellObjectHolder.h"
#include "upgrade/GridManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace Quarrow::MetaUpgrade {

namespace {

// The first child of `cell` that carries a live block.
CellObjectHolder* FirstChildBlock(const engine::Transform& cell) {
    for (engine::Transform* child : cell.children()) {
        // After a merge the used-up block can still be a child of its old cell; skipping it keeps
        // MyObject() from recording it again.
        if (child->gameObject().destroyRequested()) continue;
        if (auto* block = child->gameObject().GetComponent<CellObjectHolder>())
            if (!block->destroyRequested()) return block;
    }
    return nullptr;
}

}

void CellHolder::Awake() { gridManager = GetComponentInParent<GridManager>(); }

CellObjectHolder* CellHolder::MyObject() {
    if (!myObj) myObj = FirstChildBlock(transform());
    return myObj.get();
}

engine::vec3 CellHolder::SpawnPoint() const { return spawnPoint ? spawnPoint->position() : transform().position(); }

void CellHolder::OnMouseDown() {
    // Under the pause panel game time stands still and the grid takes no press.
    if (engine::Time::timeScale() <= 0.0f) return;
    CellObjectHolder* block = FirstChildBlock(transform());
    if (!block) return;  // a press on an empty cell does nothing
    // TakeCell reads `myObj` directly, so it is set first.
    myObj = block;
    if (gridManager) gridManager->TakeCell(*this);
}

void CellHolder::Spawn(const engine::Prefab<CellObjectHolder>& blockTemplate, int32_t value) {
    CellObjectHolder& block = engine::Instantiate(blockTemplate, &transform(), SpawnPoint(), engine::quat(1, 0, 0, 0));
    block.value = value;
    block.UpdateVisual();
    myObj = block;
    // With no local rotation the block takes on the tilt of the grid's holder through its cell.
    block.transform().SetLocalRotation(engine::quat(1, 0, 0, 0));
}

void CellHolder::UpgradeCurrentObj() {
    if (CellObjectHolder* block = MyObject()) block->SetValue(block->Value() * 2);
}

void CellHolder::UpdateMyObjPosition() {
    CellObjectHolder* block = MyObject();
    if (!block) return;
    block->transform().SetParent(&transform(), true);
    block->transform().SetPosition(SpawnPoint());
}

}
