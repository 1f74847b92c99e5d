/*
 * Fires preview bullets for one main cell at a pace set by the block in it. The shooter calls
 * Shoot repeatedly; the cool-down decides how many bullets are due, and the block's value is read
 * afresh for each wait.
 */
#include "upgrade/MainCellHolder.h"

#include "upgrade/CellHolder.h"
#include "upgrade/CellObjectHolder.h"
#include "upgrade/PreviewBulletHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"

void MainCellHolder::Awake() { myCell = GetComponent<Quarrow::MetaUpgrade::CellHolder>(); }

// A cell shown again is ready at once.
void MainCellHolder::OnDisable() { cd.Reset(); }

int32_t MainCellHolder::MyValue() const {
    if (!myCell) return 1;
    CellObjectHolder* block = myCell->MyObject();
    return block ? block->Value() : 1;
}

void MainCellHolder::Shoot(const engine::Prefab<PreviewBulletHolder>& bulletTemplate) {
    if (!canShoot) return;
    const engine::vec3 p = transform().position();
    cd.Take(Cd(), [&](float age) {
        float d = engine::Random::Range(-kBulletJitter, kBulletJitter);
        auto& bullet = engine::Instantiate(bulletTemplate, &transform(), engine::vec3(p.x + d, p.y - kBulletDrop, p.z),
                                           engine::quat(1, 0, 0, 0));
        // A bullet that was due earlier catches up on its flight: an age of 0.02 s moves it 15 *
        // 0.02 = 0.3 units.
        if (age > 0.0f) bullet.Advance(age);
    });
}
