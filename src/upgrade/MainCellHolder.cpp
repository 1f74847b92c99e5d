/*
 * Turns the value of a cell's block into a firing interval, launches the preview bullets due and
 * keeps their handles until they are gone.
 */
#include "upgrade/MainCellHolder.h"

#include "upgrade/CellHolder.h"
#include "upgrade/CellObjectHolder.h"
#include "upgrade/PreviewBulletHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"

#include <algorithm>

void MainCellHolder::Awake() { myCell = GetComponent<Quarrow::MetaUpgrade::CellHolder>(); }

// A cell shown again is ready at once.
void MainCellHolder::OnDisable() { cd.Reset(); }

int32_t MainCellHolder::MyValue() const {
    if (!myCell) return 1;
    CellObjectHolder* block = myCell->MyObject();
    // An empty cell counts as 1, so Cd gives 2 / 1 = 2 seconds; a block of 8 gives 0.25.
    return block ? block->Value() : 1;
}

void MainCellHolder::Shoot(const std::shared_ptr<PreviewBulletHolder>& bullet) {
    if (!bullet) return;
    // Comes before the canShoot test, so bullets already in flight are still watched after the
    // muzzle is switched off.
    std::erase_if(flying_, [&](engine::Shot shot) { return !bullet->Watch(shot); });
    if (!canShoot) return;
    const engine::vec3 p = transform().position();
    cd.Take(Cd(), [&](float age) {
        float d = engine::Random::Range(-kBulletJitter, kBulletJitter);
        flying_.push_back(bullet->Fire(engine::vec3(p.x + d, p.y - kBulletDrop, p.z), age, gameObject().GetInstanceID()));
    });
}
