/*
 * Caches the object's path follower in Start; StartMove enables it, or does nothing without one.
 */
#include "player/Character.h"

#include "engine/core/GameObject.h"
#include "engine/path/SplineFollower.h"

namespace Quarrow::Character {

void Character::Start() { splineFollower = GetComponent<engine::SplineFollower>(); }

void Character::StartMove() {
    if (splineFollower) splineFollower->SetEnabled(true);
}

}
