/*
 * Decides at start whether an editing marker stays, and fills the markers from level records. The
 * process-wide flag starts as false, so a scene counts as play until SetEditing(true) is called,
 * which has to happen before its markers start. The SetupData methods copy hp and the values of
 * their own kind, and leave coinAmount as it was.
 */
#include "authoring/EditableObject.h"

#include "authoring/BossEditable.h"
#include "authoring/CrowdEditable.h"
#include "authoring/EditMode.h"
#include "authoring/EnemyEditor.h"
#include "authoring/LevelEditor.h"
#include "engine/core/GameObject.h"
#include "engine/path/SplineComputer.h"
#include "engine/path/SplineFollower.h"
#include "engine/path/SplinePositioner.h"

namespace Quarrow::Authoring {
namespace {
bool g_editing = false;
}
bool IsEditing() { return g_editing; }
void SetEditing(bool editing) { g_editing = editing; }
}

void EditableObject::Start() {
    if (!Quarrow::Authoring::IsEditing()) {
        // Destroys the marker component, not its game object, which goes on as an ordinary
        // obstacle.
        engine::Object::Destroy(this);
        return;
    }
    _positioner = GetComponent<engine::SplinePositioner>();
    _follower = GetComponent<engine::SplineFollower>();
    // An object dropped below the level editor follows the editing road at once.
    LevelEditor* editor = GetComponentInParent<LevelEditor>();
    // Without a LevelEditor among its parents the object keeps whatever road it already had.
    if (!editor) return;
    engine::SplineComputer* road = editor->GetMainSpline();
    if (_positioner) _positioner->SetSpline(road);
    if (_follower) _follower->SetSpline(road);
}

void EnemyEditor::SetupData(const Quarrow::Data::EnemyData& data) {
    hp = data.hp;
    moveSpeed = data.moveSpeed;
}

void BossEditable::SetupData(const Quarrow::Data::BossData& data) {
    hp = data.hp;
    delayBetweenShoots = data.delayBetweenShoots;
    bulletPerShotCount = data.bulletPerShotCount;
    delayBetweenBulletSpawn = data.delayBetweenBulletSpawn;
}

void CrowdEditable::SetupData(const Quarrow::Data::CrowdData& data) {
    hp = data.hp;
    speed = data.speed;
    spawnDelay = data.spawnDelay;
    count = data.count;
}
