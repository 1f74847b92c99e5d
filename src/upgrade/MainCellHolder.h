#pragma once
// The preview muzzle of a main cell (the last row of the merge grid). It marks the cell as a
// main cell and fires preview bullets at the rate its block gives: a block of value v fires at
// most once every 2/v seconds.
#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"
#include "engine/routine/Routine.h"

#include <cstdint>

namespace Quarrow::MetaUpgrade {
class CellHolder;
}
class PreviewBulletHolder;

class MainCellHolder : public engine::Behaviour {
public:
    static constexpr float kBulletDrop = 4.5f;    // world units below the cell where a bullet starts
    static constexpr float kBulletJitter = 0.2f;  // largest sideways offset of a bullet, world units

    engine::Ref<Quarrow::MetaUpgrade::CellHolder> myCell;  // the cell on the same object
    engine::RoutineId cd;                                  // the running cool-down, or none
    bool canShoot = false;                                 // set from progress, then by the grid

    /// The value of the cell's block, or 1 for an empty cell.
    int32_t MyValue() const;

    /// Fires one bullet unless the muzzle is off or cooling down.
    void Shoot(const engine::Prefab<PreviewBulletHolder>& bulletTemplate);
    /// The cool-down: 2 / MyValue seconds of game time, measured from when it starts.
    engine::Routine Cd();

protected:
    void Awake() override;
    void OnDisable() override;
};
