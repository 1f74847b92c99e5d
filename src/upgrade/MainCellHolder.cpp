#include "upgrade/MainCellHolder.h"

#include "upgrade/CellHolder.h"
#include "upgrade/CellObjectHolder.h"
#include "upgrade/PreviewBulletHolder.h"

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"

void MainCellHolder::Awake() { myCell = GetComponent<Quarrow::MetaUpgrade::CellHolder>(); }

// Deactivation ends the cool-down routine without letting it finish; forget it, or the muzzle
// would stay silent for good once shown again.
void MainCellHolder::OnDisable() { cd = {}; }

int32_t MainCellHolder::MyValue() const {
    if (!myCell) return 1;
    CellObjectHolder* block = myCell->MyObject();
    return block ? block->Value() : 1;
}

void MainCellHolder::Shoot(const engine::Prefab<PreviewBulletHolder>& bulletTemplate) {
    if (!canShoot || cd) return;
    cd = StartRoutine(Cd());
    engine::vec3 p = transform().position();
    float d = engine::Random::Range(-kBulletJitter, kBulletJitter);
    engine::Instantiate(bulletTemplate, &transform(), engine::vec3(p.x + d, p.y - kBulletDrop, p.z),
                        engine::quat(1, 0, 0, 0));
}

engine::Routine MainCellHolder::Cd() {
    // The wait is fixed when the cool-down starts: a merge during it only speeds up the next one.
    float seconds = 2.0f / float(MyValue());
    co_await engine::Wait(seconds);
    cd = {};
}
