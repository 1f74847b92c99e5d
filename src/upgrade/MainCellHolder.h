#pragma once
// The preview muzzle of a main cell (the last row of the merge grid). It marks the cell as a
// main cell and fires preview bullets at the rate its block gives: a block of value v fires at
// most once every 2/v seconds.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/physics/Shots.h"
#include "player/ShotCadence.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Quarrow::MetaUpgrade {
class CellHolder;
}
class PreviewBulletHolder;

class MainCellHolder : public engine::Behaviour {
public:
    static constexpr float kBulletDrop = 4.5f;    // world units below the cell where a bullet starts
    static constexpr float kBulletJitter = 0.2f;  // largest sideways offset of a bullet, world units

    engine::Ref<Quarrow::MetaUpgrade::CellHolder> myCell;  // the cell on the same object
    /// The cool-down: when the muzzle is ready again. Each frame every shot due leaves.
    Quarrow::Character::Gun::ShotCadence cd;
    bool canShoot = false;                                 // set from progress, then by the grid

    /// The value of the cell's block, or 1 for an empty cell.
    int32_t MyValue() const;

    /// Fires the bullets of kind `bullet` due by now unless the muzzle is off; each waits
    /// 2 / MyValue seconds of game time after it, read as it leaves (a merge meanwhile speeds up
    /// the next wait only). Its bullets in flight stop being drawn above the kind's line.
    void Shoot(const std::shared_ptr<PreviewBulletHolder>& bullet);
    /// This muzzle's bullets in flight, oldest first.
    const std::vector<engine::Shot>& flying() const { return flying_; }
    /// Seconds between two preview shots for the present block.
    float Cd() const { return 2.0f / float(MyValue()); }

protected:
    void Awake() override;
    void OnDisable() override;

private:
    std::vector<engine::Shot> flying_;
};
